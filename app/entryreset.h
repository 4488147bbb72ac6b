#pragma once
// The entry side of a sale or purchase window back at rest after a save:
// no lines, both search boxes empty with their filters removed, an empty
// entry form, the counterpart list (customers, suppliers) read again, whose
// row change reads the products of its current row, and the form filled
// from the product list's current row, whatever the focus does afterwards.
// Each list is read once: the filters are removed before the reads, so
// that no filter change reads the products again.
//
//   reset_ = std::make_unique<app::EntryReset>(app::EntryParts{dw_items, dw_ingreso_cliente, ...});
//   reset_->run([this](long row) { fill the form from dw_productos row });
//   // the counterpart box's focus handler:
//   if (!reset_->focusReadWanted()) return;   // the reset has just read the list
//
// The window binds its lists and sets their data objects before run().

#include <functional>

namespace rt {
class DataWindow;
}

namespace app {

class SearchBox;

struct EntryParts {
    rt::DataWindow* lines;            // dw_items
    rt::DataWindow* counterpartBox;   // dw_ingreso_cliente
    rt::DataWindow* productBox;       // dw_ingreso_producto
    rt::DataWindow* form;             // dw_ingreso_precio
    rt::DataWindow* counterparts;     // dw_cliente
    rt::DataWindow* products;         // dw_productos
    SearchBox* counterpartSearch;
    SearchBox* productSearch;
};

class EntryReset {
public:
    explicit EntryReset(EntryParts parts) : p_(parts) {}

    // The reset (above); fillForm(row) writes product row `row` into the form.
    void run(const std::function<void(long)>& fillForm);
    // False once after run(): the counterpart box's focus read is skipped,
    // the reset having just read the list. Forget() drops that (the user
    // came back from elsewhere: the next focus reads as usual).
    bool focusReadWanted();
    void forget() { freshRead_ = false; }

private:
    EntryParts p_;
    bool freshRead_ = false;
};

} // namespace app
