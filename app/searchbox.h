#pragma once
// The search box: a one-row strip (data object d_ingreso_cliente: the
// magnifier p_1, the text column `cliente`, the clear mark t_x "X") over a
// list, whose text filters the list's loaded rows at every keystroke.
//
//   Enter or Down   the focus moves into the list (its current row stays)
//   Delete          empties the text and removes the filter
//   a click on "X"  the same as Delete
//   typing          filter "lower (<column>) like '%<text>%'", the text
//                   entering the expression only through rt::quote (an
//                   apostrophe is a character like any other; % and _ stay
//                   wildcards); then, where the window asks for it, the list
//                   is sorted and its rowfocuschanged is raised without a row
//
// A window keeps one SearchBox per box. Where it adds nothing of its own to
// the box's key, edit and click handlers, attach() sets them; otherwise it
// calls the search box from its own handlers:
//
//   searchCliente_ = std::make_unique<app::SearchBox>(dw_ingreso_cliente, dw_cliente, opts);
//   searchCliente_->attach();
//   // or: dw_ingreso_cliente->ue_tecla = [this](int k, int f) { return dw_ingreso_cliente_ue_tecla(k, f); };
//   //     int w::dw_ingreso_cliente_ue_tecla(int, int) { searchCliente_->ue_tecla(); return 0; }
//
// Document in progress (a sale or purchase with lines): the counterpart list
// keeps the counterpart of the lines. While options.documentInProgress()
// is true, a new filter that still shows the list's current row leaves that
// row current without any row event (no question, no reload); a filter that
// would hide it first calls options.confirmDrop() (the window asks its
// question and, on Yes, drops its lines): true goes on as without lines,
// false puts the previous text and filter back.

#include <QString>
#include <functional>

namespace rt {
class DataWindow;
}

namespace app {

struct SearchBoxOptions {
    // The list's column the text is looked for in (lower-cased in the filter):
    // "nombre", "descripcion".
    QString column;
    // After each change of the text: sort the list by its own criteria and
    // raise its rowfocuschanged without a row (the sale and purchase windows).
    bool sortAndRaise = true;
    // Counterpart lists only: a document is on screen (see above).
    std::function<bool()> documentInProgress;
    // Asked before a filter hides the current row of a document's
    // counterpart; true lets the filter go on.
    std::function<bool()> confirmDrop;
    // The list's key column, by which the current row is found again.
    QString keyColumn = QStringLiteral("id");
};

class SearchBox {
public:
    SearchBox(rt::DataWindow* box, rt::DataWindow* list, SearchBoxOptions options);

    // Sets the box's ue_tecla (returning 0), editchanged and clicked handlers
    // to the three below.
    void attach();
    // The three events of the box, to be called from the window's handlers.
    void ue_tecla();
    void editchanged(const QString& data);
    void clicked(const QString& object);

    // Empties the text and removes the filter (Delete, "X").
    void clear();
    // The text in force (the one the filter was made from).
    QString text() const { return applied_; }

    // The filter expression for a text: "" for an empty text, else
    // "lower (<column>) like '%<text>%'" with the text quoted.
    static QString filterFor(const QString& column, const QString& text);

    rt::DataWindow* box() const { return box_; }
    rt::DataWindow* list() const { return list_; }

private:
    // Puts the filter into force for `text`; false when the document guard
    // refused it (the previous text is back in the box).
    bool apply(const QString& text, bool sortAndRaise);
    void setBoxText(const QString& text);

    rt::DataWindow* box_;
    rt::DataWindow* list_;
    SearchBoxOptions options_;
    QString applied_;
};

} // namespace app
