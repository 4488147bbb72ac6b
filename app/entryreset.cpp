#include "entryreset.h"

#include "app/listhelpers.h"
#include "app/searchbox.h"
#include "runtime/ui/datawindow.h"

namespace app {

void EntryReset::run(const std::function<void(long)>& fillForm)
{
    p_.lines->reset();
    for (rt::DataWindow* dw : {p_.counterpartBox, p_.productBox, p_.form}) {
        dw->reset();
        dw->insertRow(0);
    }
    {
        // Before the reads: a filter removed afterwards would move the
        // current customer and read its products a second time.
        QuietRowEvents quietCounterparts(*p_.counterparts);
        QuietRowEvents quietProducts(*p_.products);
        p_.counterpartSearch->clear();
        p_.productSearch->clear();
    }
    // Its row change reads the products of the current row, whose own row
    // change fills the form; the form is filled here as well in case no row
    // change came (no counterpart, or the same current row as before).
    p_.counterparts->retrieve();
    const long row = p_.products->getRow();
    if (row > 0 && row <= p_.products->rowCount()) fillForm(row);
    freshRead_ = true;
}

bool EntryReset::focusReadWanted()
{
    if (!freshRead_) return true;
    freshRead_ = false;
    return false;
}

} // namespace app
