/*
 * Joins a row store to a widget that shows, navigates and edits its rows. Keys and mouse events go
 * through the routing methods to the current cell, whose single editor is created on demand and
 * destroyed whenever the rows or the cell change. Typed text reaches the store through accept()
 * and changeItem(), which ask the handlers first; the store answers through the aboutToReset,
 * resetDone and itemChanged hooks, which update model, view and editor. The current row and column
 * are 1-based, with 0 for none. Code that reads the editor calls ensureEditor() first, as its
 * placement may still be waiting.
 */
#include "datawindow.h"

#include "runtime/expr/format.h"
#include "runtime/ui/clipboard.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/dberrorbox.h"
#include "runtime/ui/dw_impl.h"
#include "runtime/ui/dw_model.h"
#include "runtime/ui/dw_views.h"
#include "runtime/ui/keys.h"
#include "runtime/ui/layout.h"
#include "runtime/ui/messagebox.h"
#include "runtime/ui/report.h"
#include "runtime/ui/systemerror.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace rt {

namespace {

// Every event handler runs through runHandler: an exception ends the
// handler, reaches the system-error hook, and the event gives its default.
template <class R, class F, class... A>
R fire(const F& f, R dflt, A&&... a)
{
    // With no handler set, the default comes back at once. An exception leaves `f` before the
    // assignment to `r`, so a failing handler also yields `dflt`: a rowfocuschanging that throws
    // counts as 0 and the move goes on.
    if (!f) return dflt;
    R r = dflt;
    runHandler([&] { r = f(a...); });
    return r;
}

template <class F, class... A>
void fireVoid(const F& f, A&&... a)
{
    if (f) runHandler([&] { f(a...); });
}

// The control a drag started from, until the mouse is released.
DataWindow* g_dragSource = nullptr;

// Sets a flag for the life of a scope (exceptions from handlers included).
struct FlagScope {
    // Holds a reference to the flag, so the flag must outlive the scope. The value found on entry
    // is put back, not a fixed false, which keeps nested scopes correct.
    bool& flag;
    bool saved;
    FlagScope(bool& f, bool v) : flag(f), saved(f) { flag = v; }
    ~FlagScope() { flag = saved; }
};

// Counts how deep changeItem() is nested. While the count is above zero, accept() leaves the
// editor's text alone, so a handler that causes another accept cannot start the same change again.
struct DepthScope {
    int& depth;
    explicit DepthScope(int& d) : depth(d) { ++depth; }
    ~DepthScope() { --depth; }
};

// Gives the text field inside an editor widget. A combo box that is not editable has no line edit,
// so null is a normal result and callers test for it.
QLineEdit* lineEditOf(QWidget* w)
{
    if (auto* le = qobject_cast<QLineEdit*>(w)) return le;
    if (auto* cb = qobject_cast<QComboBox*>(w)) return cb->lineEdit();
    return nullptr;
}

} // namespace

// ---- drop-down children ------------------------------------------------------------------

namespace dw {

// The key under which a data value is looked up. Numbers are normalized first, so 5 and 5.00 give
// the same key although their scales differ. A null value gives a null string, which displayOf()
// uses to leave such rows out of its map.
QString valueKey(const Value& v)
{
    if (v.isNull()) return QString();
    if (v.isNumber()) return v.toDecimal().normalized().toString();
    return v.toString();
}

ChildStore::ChildStore(DataWindow::Impl* owner, const EditStyle& style) : owner_(owner), style_(style) {}

// Translates a stored data value to its display text. The map is built at the first lookup after a
// change and reused until invalidate(), since painting may ask for it once per cell.
std::optional<QString> ChildStore::displayOf(const Value& data) const
{
    if (!built_) {
        display_.clear();
        const int dc = columnIndex(style_.dataColumn), sc = columnIndex(style_.displayColumn);
        if (dc > 0 && sc > 0) {
            // Filtered-out rows are read too, so a value already stored in the owner still shows
            // its text when the list no longer offers it. Primary rows come first and win when a
            // key is in both buffers.
            for (Buffer b : {Buffer::Primary, Buffer::Filter}) {
                const long n = b == Buffer::Primary ? rowCount() : filteredCount();
                for (long r = 1; r <= n; ++r) {
                    const QString key = valueKey(getItem(r, dc, b));
                    // The first row with a given key decides the text; later duplicates are
                    // ignored.
                    if (!key.isNull() && !display_.contains(key))
                        display_.insert(key, formatValue(getItem(r, sc, b), QStringView()));
                }
            }
        }
        built_ = true;
    }
    auto it = display_.constFind(valueKey(data));
    // No match is reported as nullopt rather than as an empty text, so the caller can tell it from
    // a row whose display text is empty.
    if (it == display_.constEnd()) return std::nullopt;
    return it.value();
}

// The list the user can pick from, as pairs of display text and data text. Unlike displayOf() it
// reads the primary buffer alone, so a filter on the child narrows what is offered.
QList<QPair<QString, QString>> ChildStore::choices() const
{
    QList<QPair<QString, QString>> out;
    const int dc = columnIndex(style_.dataColumn), sc = columnIndex(style_.displayColumn);
    if (dc <= 0 || sc <= 0) return out;
    for (long r = 1; r <= rowCount(); ++r)
        out.append({formatValue(getItem(r, sc), QStringView()), formatValue(getItem(r, dc), QStringView())});
    return out;
}

// Marks the map stale without clearing it; the next displayOf() does that. Many changes in a row
// therefore cost one rebuild. The owner's view is repainted because its cells show texts taken
// from this list.
void ChildStore::invalidate()
{
    built_ = false;
    if (owner_->view) owner_->view->refresh();
}

void ChildStore::resetDone() { invalidate(); }
void ChildStore::itemChanged(long, int) { invalidate(); }

} // namespace dw

// ---- Impl: building ------------------------------------------------------------------------

DataWindow::Impl::Impl(DataWindow* owner)
    : q(owner), presenter(static_cast<const DataStore&>(*owner), layout)
{
    // The presenter gets a pointer to the overrides, not a copy, so what modify() writes is in
    // force at the next paint without further wiring.
    presenter.overrides = &overrides;
    presenter.dropDownText = [this](const ObjectDef& o, const Value& v) -> std::optional<QString> {
        if (const dw::ChildStore* c = child(o)) return c->displayOf(v);
        return std::nullopt;
    };
}

DataWindow::Impl::~Impl() = default;

// Ends a drag and an edit under way before the view or the layout goes. Text not yet accepted is
// dropped here.
void DataWindow::Impl::endInteraction()
{
    // The drag source is a global pointer that any control's mouseRelease() follows, so it must
    // not outlast this control's view. Restoring the cursor pairs with the override set in
    // beginDrag().
    if (g_dragSource == q) {
        g_dragSource = nullptr;
        QApplication::restoreOverrideCursor();
    }
    closeEditor();
}

// Takes things down from the outside in: the editor, then the view, then the model the view reads,
// then the drop-down lists. The editor is a child of the view's surface, so it has to be closed
// while that still exists.
void DataWindow::Impl::teardown()
{
    endInteraction();
    if (view) {
        delete view->widget();
        view = nullptr;
    }
    model.reset();
    children.clear();
}

// Starts the layout and the current cell afresh from the store's definition. The editor must be
// closed before this is called, because `editorObj` points into the layout being replaced.
void DataWindow::Impl::startLayout()
{
    overrides.clear();
    layout.build(q->definition());
    curRow = q->rowCount() > 0 ? 1 : 0;
    // With no rows the current row is 0, and isFocusable() then judges the columns as for row 1,
    // so a current column is found before the first row arrives.
    curCol = firstFocusable(curRow);
    children.clear();
    for (const ObjectDef* o : layout.detail) {
        // A child store is made for detail columns with a drop-down edit that names a data object.
        // It gets its definition here; its rows are read later by prepareChildren().
        if (o->kind != ObjectDef::Column || o->edit.kind != EditStyle::DropDown || o->edit.dddw.isEmpty()) continue;
        // Keys are in lower case, as child() and getChild() look them up. Of several objects with
        // the same name the first one makes the list.
        const QString key = o->name.toLower();
        if (children.count(key)) continue;
        auto c = std::make_unique<dw::ChildStore>(this, o->edit);
        c->setDataObject(o->edit.dddw);
        // A list that cannot be read stays empty; the column then shows its values.
        c->dberror = [](const DbError&) { return 1; };
        children.emplace(key, std::move(c));
    }
}

void DataWindow::Impl::rebuild()
{
    // The same grid data object again: its layout, run-time changes and
    // drop-down lists start afresh as for any other, but the grid's widgets
    // (the costly part of a change of data object) are kept and put back as
    // the definition draws them.
    if (auto* grid = dynamic_cast<dw::GridPane*>(view); grid && model && layout.def && layout.def == q->definition()) {
        endInteraction();
        // The layout changes between beginReset() and endReset(), so whatever listens to the model
        // does not read rows through a half-built layout.
        model->beginReset();
        startLayout();
        model->endReset();
        grid->restart();
        view->setCurrentCell(curRow, currentObject());
        applyLook();
        placeEditorLater();
        return;
    }
    // The focus stays on the control while its view is replaced.
    const bool hadFocus = inside(QApplication::focusWidget());
    // The proxy points into the view about to be deleted. It is removed first, since setFocus()
    // would otherwise pass the focus straight on to that view instead of keeping it on the
    // control.
    if (hadFocus) {
        q->setFocusProxy(nullptr);
        q->setFocus(Qt::OtherFocusReason);
    }
    // The old view goes before the layout is rebuilt, and the new model and view are made after
    // it, as both are built from the finished layout.
    teardown();
    startLayout();
    model = std::make_unique<dw::Model>(*this);
    if (layout.def && layout.def->style == DataObjectDef::Grid) view = new dw::GridPane(*this, q);
    else view = new dw::BandView(*this, q);
    q->QWidget::layout()->addWidget(view->widget());
    // From here on, focus given to the control lands on the view, and from there on the editor
    // once placeEditor() has set the second proxy.
    q->setFocusProxy(view->widget());
    view->widget()->show();
    view->setCurrentCell(curRow, currentObject());
    applyLook();
    if (hadFocus) q->setFocus(Qt::OtherFocusReason);
    placeEditorLater();
}

// Brings the view in line with the scroll bar and border settings. They are kept in this object
// and not in the view, so they survive a rebuild; the setters call this again after each change.
void DataWindow::Impl::applyLook()
{
    if (!view) return;
    QAbstractScrollArea* area = view->scrollArea();
    area->setVerticalScrollBarPolicy(vScroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(hScroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    area->setFrameShape(border ? QFrame::Panel : QFrame::NoFrame);
    area->setFrameShadow(QFrame::Sunken);
    area->setLineWidth(border ? 2 : 0);
    // The bars in the system's colours, not in those of the rows.
    useSystemColors(area->verticalScrollBar());
    useSystemColors(area->horizontalScrollBar());
}

// ---- Impl: rows -------------------------------------------------------------------------------

int DataWindow::Impl::raiseRowFocusChanging(long from, long to)
{
    // A result of 1 refuses the move. Without a handler the result is 0 and the move goes on.
    return fire<int>(q->rowfocuschanging, 0, from, to);
}

void DataWindow::Impl::raiseRowFocusChanged(std::optional<long> row)
{
    fireVoid(q->rowfocuschanged, row);
}

// Makes a cell current without asking anyone and without raising row events; userMove() is the way
// that asks. Any text in the editor is lost unless it was accepted before. With `later` the editor
// is placed when events are next processed, otherwise at once.
void DataWindow::Impl::setCurrent(long row, int col, bool later)
{
    // Both fields are set before the view is told, because currentObject() and the placing of the
    // editor read them.
    curRow = row;
    curCol = col;
    if (view) {
        view->setCurrentCell(row, currentObject());
        if (row > 0) view->ensureVisible(row);
    }
    if (later) placeEditorLater();
    else placeEditor();
    if (view) view->refresh();
}

// Sets the current row after the store itself has changed its rows. The column is kept when the
// layout still has an object for it, else the first column that can take the focus in the new row
// is used.
void DataWindow::Impl::settleAfterRowChange(long newCurrent, bool raiseEvent)
{
    int col = curCol;
    if (col == 0 || !layout.columnObject(col)) col = firstFocusable(newCurrent);
    setCurrent(newCurrent, col, true);
    if (raiseEvent) raiseRowFocusChanged(newCurrent);
}

// The move a user or a script asks for. It returns false when the target row does not exist, when
// the typed text is refused, or when rowfocuschanging answers 1; the current cell then stays.
// Moving to the cell that is already current still accepts the text and returns true.
bool DataWindow::Impl::userMove(long row, int col)
{
    if (row < 1 || row > q->rowCount()) return false;
    // The text is settled first, while the editor still stands on the old row.
    if (accept() != 1) return false;
    if (row != curRow) {
        if (raiseRowFocusChanging(curRow, row) == 1) return false;
        if (row > q->rowCount()) return false;       // the handler removed rows
        // The new row is current before rowfocuschanged runs, so a handler calling getRow() gets
        // the new number.
        setCurrent(row, col);
        raiseRowFocusChanged(row);
    } else if (col != curCol) {
        // A change of column within the row raises no row events.
        setCurrent(row, col);
    }
    return true;
}

// Runs a sort or filter and finds the current row again afterwards. The operation must return 1
// for success; with another result the current row is not touched.
int DataWindow::Impl::rearrange(const std::function<int()>& op)
{
    // Typed text is offered to the row before the rows move, since its row number may mean another
    // row afterwards. A refusal does not stop the operation.
    accept();
    const qint64 current = q->rowId(curRow);
    const int r = op();
    if (r != 1) return r;
    // The current row, known by its id (rows alike in every item stay
    // apart), stays current at its new number when it is still shown: a
    // sort never moves it. A filter that hides it makes the first row shown
    // current, and the handlers hear of it.
    if (const long at = q->rowOfId(current)) setCurrent(at, curCol, true);
    else settleAfterRowChange(q->rowCount() > 0 ? 1 : 0, true);
    return r;
}

void DataWindow::Impl::moveRows(long delta)
{
    const long n = q->rowCount();
    if (n == 0) return;
    // The target is clamped to the existing rows: from row 18 of 20, a page of 10 gives 28 and
    // ends on row 20. Home and End use this too, by asking for a move of a whole row count.
    const long target = std::clamp(curRow + delta, 1L, n);
    if (target != curRow) userMove(target, curCol);
    else if (curRow == 0) userMove(1, curCol);
}

// Closes what aboutToReset() opened on the model. Both choose by `rowOp`, so that field must not
// change between the two calls, or the model would get an end call that does not match its begin.
void DataWindow::Impl::rowsChanged()
{
    if (model) {
        switch (rowOp) {
        case RowOp::Insert: model->endInsert(); break;
        case RowOp::Remove: model->endRemove(); break;
        case RowOp::None: model->endReset(); break;
        }
    }
    // Back to the general case, so that a later change of rows that is no single insert or delete
    // is reported as a full reset.
    rowOp = RowOp::None;
    const long n = q->rowCount();
    // Keeps the current row within the rows: the last row when it was beyond the end, and row 1
    // when there was none but rows have come. No row event is raised here; the callers do that
    // once the store is finished.
    if (curRow > n) curRow = n;
    if (curRow == 0 && n > 0) curRow = 1;
    if (!view) return;
    view->setCurrentCell(curRow, currentObject());
    placeEditorLater();
    view->refresh();
}

// ---- Impl: columns and editing --------------------------------------------------------------------

bool DataWindow::Impl::isFocusable(const ObjectDef* o, long row) const
{
    // A tab order of 0 or less keeps a column out of navigation and editing altogether.
    if (!o || o->kind != ObjectDef::Column || o->tabOrder <= 0 || layout.columnOf(*o) <= 0) return false;
    // A plain "0" hides the column in every row, so no row is looked at. Any other value may be an
    // expression and is judged for the row below.
    if (presenter.visibleProp(*o).trimmed() == u"0") return false;
    // Visibility and protection can differ from row to row, so an answer for one row does not hold
    // for the next. Row 0 is judged as row 1.
    const long r = row > 0 ? row : 1;
    return presenter.visible(*o, r) && !presenter.isProtected(*o, r);
}

// Goes by tab order, not by position on the screen. 0 means that no column can take the focus in
// this row.
int DataWindow::Impl::firstFocusable(long row) const
{
    for (const ObjectDef* o : layout.tabOrder)
        if (isFocusable(o, row)) return layout.columnOf(*o);
    return 0;
}

const ObjectDef* DataWindow::Impl::currentObject() const
{
    return curCol > 0 ? layout.columnObject(curCol) : nullptr;
}

// Removes the editor and throws its text away; whoever wants to keep the text accepts it or copies
// it first, as insertRow() does.
void DataWindow::Impl::closeEditor()
{
    // The fields are cleared before the focus moves and the widget is hidden, so anything that
    // runs during those steps finds no editor and cannot accept its text a second time.
    QWidget* w = editorW;
    editorW = nullptr;
    editorKeys = nullptr;
    editorObj = nullptr;
    editorRow = 0;
    dirty = false;
    if (!w) return;
    QWidget* target = view ? dw::focusTargetOf(view) : nullptr;
    const QWidget* focus = QApplication::focusWidget();
    const bool hadFocus = focus && (focus == w || w->isAncestorOf(focus));
    // Without this the next setFocus() would be passed on to the editor that is going away.
    if (target) target->setFocusProxy(nullptr);
    // The focus stays inside the control while the editor changes.
    if (hadFocus && target) target->setFocus(Qt::OtherFocusReason);
    // The editor lives on until the event loop runs again. Its signals are cut now so that it
    // cannot mark the next editor dirty or raise editchanged for it.
    QObject::disconnect(w, nullptr, this, nullptr);
    if (auto* le = lineEditOf(w)) QObject::disconnect(le, nullptr, this, nullptr);
    w->hide();
    // Not deleted directly: this may run inside one of the editor's own signals or key events, for
    // example when a chosen list entry leads to a change of the current row.
    w->deleteLater();
}

void DataWindow::Impl::placeEditorLater()
{
    // Rows changed by code (a fill of many rows) place the editor once, when
    // the events are next processed or as soon as anything needs it.
    closeEditor();
    // Set after closeEditor(), and read by ensureEditor(). The flag says an editor is due;
    // `placementQueued` says a timer is already under way, so a thousand inserts start one timer.
    editorPending = true;
    if (placementQueued) return;
    placementQueued = true;
    // `this` is the timer's context object, so the call is dropped when the control is destroyed
    // first. If something needed the editor earlier, editorPending is false by then and the timer
    // does nothing.
    QTimer::singleShot(0, this, [this] {
        placementQueued = false;
        ensureEditor();
    });
}

void DataWindow::Impl::ensureEditor()
{
    if (editorPending) placeEditor();
}

// Makes the editor for the current cell, or leaves none when the cell cannot be typed in.
// Check-box columns have no editor: keyPress() and mousePress() toggle them directly.
void DataWindow::Impl::placeEditor()
{
    editorPending = false;
    closeEditor();
    const ObjectDef* o = currentObject();
    if (!view || !layout.def || curRow <= 0 || curRow > q->rowCount() || !o || !isFocusable(o, curRow)
        || o->edit.kind == EditStyle::CheckBox)
        return;
    QWidget* surface = view->surface();
    // Column numbers count from 1, the definition's list from 0.
    const ColumnDef& cd = layout.def->columns[layout.columnOf(*o) - 1];
    QWidget* w = nullptr;
    QLineEdit* le = nullptr;
    if (o->edit.kind == EditStyle::DropDown) {
        auto* cb = new QComboBox(surface);
        cb->setEditable(o->edit.allowEdit);
        if (const dw::ChildStore* c = child(*o)) {
            // Each entry carries its data text as item data; editorText() and setEditorText()
            // depend on it to translate between what is shown and what is stored.
            for (const auto& [display, data] : c->choices()) cb->addItem(display, data);
            // The opened list in the font of the child's display column.
            const DataObjectDef* cd = c->definition();
            if (const ObjectDef* shown = cd ? cd->object(o->edit.displayColumn) : nullptr) {
                const QFont listFont = dw::fontOf(shown->font);
                for (int i = 0; i < cb->count(); ++i) cb->setItemData(i, listFont, Qt::FontRole);
            }
        }
        if (o->edit.dddwWidth > 0) {
            // The list's width is a percentage of the column's: a column 80 pixels wide with a
            // value of 150 gives 120 pixels.
            const int width = layoutToPixels(o->width, Qt::Horizontal) * o->edit.dddwWidth / 100;
            cb->view()->setMinimumWidth(width);
        }
        // `activated` comes from a choice by the user and not from setCurrentIndex(), so loading
        // the cell's value stores nothing. A choice is stored at once, without waiting for Enter
        // or a change of cell.
        QObject::connect(cb, &QComboBox::activated, this, [this](int) {
            dirty = true;
            accept();
        });
        w = cb;
        le = cb->lineEdit();
    } else {
        le = new QLineEdit(surface);
        le->setFrame(false);
        if (o->edit.kind == EditStyle::Password) le->setEchoMode(QLineEdit::Password);
        if (o->edit.kind == EditStyle::Mask && !o->edit.mask.isEmpty()) le->setInputMask(dw::inputMaskFor(o->edit.mask, cd));
        if (o->edit.limit > 0) le->setMaxLength(o->edit.limit);
        le->setAlignment(presenter.alignment(*o));
        w = le;
    }
    if (le) {
        // `textEdited` reports typing but not setText(), so loading the editor neither marks it
        // dirty nor raises editchanged.
        QObject::connect(le, &QLineEdit::textEdited, this, [this](const QString& text) {
            dirty = true;
            if (editorObj) fireVoid(q->editchanged, editorRow, editorObj->name, text);
        });
    }
    w->setObjectName(o->name);
    w->setFont(presenter.font(*o));
    QPalette pal = w->palette();
    if (auto c = presenter.textColor(*o, curRow)) pal.setColor(QPalette::Text, *c);
    if (auto c = presenter.background(*o, curRow)) pal.setColor(QPalette::Base, *c);
    w->setPalette(pal);
    // These fields come before the filter and the loading of the text, as eventFilter(),
    // loadEditorText() and repositionEditor() work through them.
    editorW = w;
    // In an editable combo box the keys arrive at its inner line edit, so the filter has to sit
    // there and not on the box.
    editorKeys = le ? static_cast<QWidget*>(le) : w;
    editorObj = o;
    editorRow = curRow;
    editorKeys->installEventFilter(this);
    loadEditorText();
    repositionEditor();
    QWidget* target = dw::focusTargetOf(view);
    target->setFocusProxy(w);
    // The editor takes the focus only if the control already has it; placing an editor after a
    // retrieve must not pull the focus away from another control.
    if (inside(QApplication::focusWidget())) w->setFocus(Qt::OtherFocusReason);
    if (o->edit.autoSelect && le) le->selectAll();
}

// Puts the editor over its cell. A cell with no visible area hides the editor instead of closing
// it, so the typed text is still there when the cell comes back.
void DataWindow::Impl::repositionEditor()
{
    if (!editorW || !view) return;
    const QRect r = view->cellRect(editorRow, editorObj);
    if (r.isEmpty()) {
        editorW->hide();
        return;
    }
    editorW->setGeometry(r);
    editorW->show();
}

// The text as data, not as shown: a list entry gives its data text. Text typed into an editable
// list counts as an entry when it matches one, and otherwise stands for itself.
QString DataWindow::Impl::editorText() const
{
    if (auto* cb = qobject_cast<QComboBox*>(editorW.data())) {
        if (cb->isEditable()) {
            const int i = cb->findText(cb->currentText());
            return i >= 0 ? cb->itemData(i).toString() : cb->currentText();
        }
        const QVariant data = cb->currentData();
        // With nothing selected there is no item data, and the text of the box is used.
        return data.isValid() ? data.toString() : cb->currentText();
    }
    if (auto* le = qobject_cast<QLineEdit*>(editorW.data())) return le->text();
    return QString();
}

// The reverse of editorText(): `text` is data, and the matching entry is selected. It does not
// touch `dirty`; the callers decide whether the text counts as a change.
void DataWindow::Impl::setEditorText(const QString& text)
{
    if (auto* cb = qobject_cast<QComboBox*>(editorW.data())) {
        // An empty value selects no entry, so the box shows blank.
        int i = text.isEmpty() ? -1 : cb->findData(text);
        if (i < 0 && !text.isEmpty()) {
            // A value the list does not hold shows as itself.
            if (cb->isEditable()) {
                cb->setEditText(text);
                return;
            }
            const std::optional<QString> shown = presenter.dropDownText ? presenter.dropDownText(*editorObj, Value(text)) : std::nullopt;
            // A list that cannot be typed in shows nothing but its entries, so one is added on top
            // for this value. It carries the value as its data, so accepting it gives the same
            // value back. The text comes from the child's map when that knows the value, for
            // example from a filtered-out row.
            cb->insertItem(0, shown.value_or(text), text);
            i = 0;
        }
        cb->setCurrentIndex(i);
        return;
    }
    if (auto* le = qobject_cast<QLineEdit*>(editorW.data())) le->setText(text);
}

// Puts the stored value back into the editor and drops what was typed. This is also how Escape and
// a refused change restore the cell.
void DataWindow::Impl::loadEditorText()
{
    if (!editorW || !editorObj) return;
    setEditorText(presenter.editText(*editorObj, editorRow));
    dirty = false;
}

void DataWindow::Impl::keepText(const std::optional<QString>& text)
{
    // The text being typed survives rows inserted or deleted elsewhere.
    if (!text) return;
    // The row change has closed the old editor and perhaps only queued the new one, so it is
    // placed now to receive the text.
    ensureEditor();
    if (!editorW) return;
    setEditorText(*text);
    // Text set by code does not mark itself as changed, and accept() would otherwise skip it.
    dirty = true;
}

// Every write of an edit goes through here. The flag tells itemChanged() whether the value came
// from the editor, in which case the text must not be reloaded over what the user typed.
void DataWindow::Impl::store(long row, int column, const Value& v, bool fromEditor)
{
    FlagScope scope(storingFromEditor, fromEditor);
    q->setItem(row, column, v);
}

// Stores the typed text if there is any. 1 means that nothing stands in the way, also when there
// was nothing to store; -1 means that the text was refused and stays in the editor, and callers
// then give up their move.
int DataWindow::Impl::accept()
{
    if (changing) {
        // Inside itemchanged: the handler wants the row to hold the value
        // being changed, without a second itemchanged.
        if (!changing->stored && changing->row <= q->rowCount()) {
            store(changing->row, changing->column, changing->value, true);
            // Tells changeItem() that the value is already in the row, so that a later refusal by
            // the handler can take it out again.
            changing->stored = true;
        }
        return 1;
    }
    // acceptDepth is above zero while a change is being settled, for instance in an itemerror
    // handler. Accepting again from there would start the same change over.
    if (!editorW || !editorObj || !dirty || acceptDepth > 0) return 1;
    return changeItem(editorRow, editorObj, editorText(), true);
}

// Carries one change from text to store: convert, ask itemchanged, write. It serves the editor and
// the check boxes alike. Returns 1 when work may go on and -1 when the user has to correct the
// text.
int DataWindow::Impl::changeItem(long row, const ObjectDef* o, const QString& text, bool fromEditor)
{
    const int col = layout.columnOf(*o);
    if (col <= 0 || row < 1 || row > q->rowCount()) return 1;
    DepthScope depth(acceptDepth);
    const ColumnDef& cd = layout.def->columns[col - 1];
    const std::optional<Value> v = dw::valueFromEditText(text, cd, o->edit);
    // A text that cannot be converted goes to itemerror, and itemchanged is not raised for it.
    if (!v) return itemError(row, o, text);
    Pending p;
    p.row = row;
    p.column = col;
    p.value = *v;
    // Kept to undo an early store, in case the handler accepts the value and then refuses it.
    p.before = q->getItem(row, col);
    Pending* outer = changing;
    // While the handler runs, accept() works on this record instead of the editor. The outer
    // record is put back afterwards because a handler may itself change another item.
    changing = &p;
    const int r = fire<int>(q->itemchanged, 0, row, o->name, text);
    changing = outer;
    // Looked at after the handler, which may have moved the current cell. Reloading or clearing
    // the editor then would touch a different cell's text.
    const bool sameEditor = fromEditor && editorObj == o && editorRow == row;
    if (r == 1 || r == 2) {
        // The row gets its old value back. With result 1 the write is marked as the editor's own,
        // so the refused text stays on view; with 2 the editor may be reloaded.
        if (p.stored) store(row, col, p.before, r == 1);
        if (r == 1) return -1;               // refused; the text stays for the user to correct
        if (sameEditor) loadEditorText();    // refused; the old value comes back
        return 1;
    }
    // The handler may have removed rows, so the row number is checked again before the write.
    if (row <= q->rowCount()) store(row, col, p.value, fromEditor);
    if (sameEditor) dirty = false;
    return 1;
}

// Settles a text that is no value of the column, by the handler's answer: 1 refuses silently, 2
// empties the item, 3 puts the old value back, and the rest, including no handler, shows a message
// and refuses.
int DataWindow::Impl::itemError(long row, const ObjectDef* o, const QString& text)
{
    const int r = fire<int>(q->itemerror, 0, row, o->name, text);
    switch (r) {
    case 1: return -1;
    case 2:
        // Accepted as it stands: a text that is no value of the column empties the item.
        store(row, layout.columnOf(*o), Value(), true);
        dirty = false;
        return 1;
    case 3: loadEditorText(); return 1;
    default: {
        const QString heading = layout.heading(*o);
        messageBox(QStringLiteral("Atención"),
                   QStringLiteral("El valor ingresado no es válido para la columna ")
                       + (heading.isEmpty() ? o->name : heading) + u'.',
                   Icon::Exclamation);
        return -1;
    }
    }
}

// Switches between the on and off values. The new value travels as text through changeItem(), so
// itemchanged can refuse a click just as it can refuse typing.
void DataWindow::Impl::toggleCheck(const ObjectDef* o, long row)
{
    const int col = layout.columnOf(*o);
    if (col <= 0) return;
    const Type t = layout.def->columns[col - 1].type;
    const Value next = presenter.checked(*o, row) ? o->edit.offValue.convertedTo(t) : o->edit.onValue.convertedTo(t);
    changeItem(row, o, next.toString(), false);
}

// Moves to the next or previous column that can take the focus, then to the neighbouring row,
// then, for a real key, to another control. It returns true on all paths: the key is used up even
// if the text or the move was refused.
bool DataWindow::Impl::tab(bool forward, bool realKey)
{
    if (accept() != 1) return true;
    const auto& order = layout.tabOrder;
    const int step = forward ? 1 : -1;
    if (curRow > 0 && !order.isEmpty()) {
        int i = int(order.indexOf(currentObject()));
        // When the current column is not in the tab order, the search starts just outside the
        // list: going back over 3 columns, `i` starts at 3 and the first one tried is 2.
        if (i < 0) i = forward ? -1 : int(order.size());
        for (i += step; i >= 0 && i < order.size(); i += step) {
            if (isFocusable(order[i], curRow)) {
                setCurrent(curRow, layout.columnOf(*order[i]));
                return true;
            }
        }
        const long next = curRow + step;
        if (next >= 1 && next <= q->rowCount()) {
            // The new row is searched from its near end: first column going forward, last column
            // going back. Its columns are judged again, since protection may depend on the row.
            for (int j = forward ? 0 : int(order.size()) - 1; j >= 0 && j < order.size(); j += step) {
                if (isFocusable(order[j], next)) {
                    userMove(next, layout.columnOf(*order[j]));
                    return true;
                }
            }
        }
    }
    if (!realKey) return true;
    // A Tab key that has nowhere to go inside the control moves the focus on.
    QWidget* w = q;
    // The focus chain is a ring and normally ends back at this control; the counter bounds the
    // walk if it does not.
    for (int guard = 0; guard < 10000; ++guard) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == q) break;
        // The control's own view and editor are part of the chain and would catch the focus again,
        // so they are passed over.
        if (inside(w) || w->window() != q->window()) continue;
        // A control whose focus goes to a proxy inside it (another
        // DataWindow: to its view and editor, made after the tab order was
        // set) takes the focus in its own place in the order.
        QWidget* proxy = w;
        while (proxy->focusProxy() && proxy->focusProxy() != proxy) proxy = proxy->focusProxy();
        // A widget that hands its focus to something outside itself is skipped, because the focus
        // would land somewhere other than its place in the order.
        if (proxy != w && (inside(proxy) || !w->isAncestorOf(proxy))) continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) {
            w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            break;
        }
    }
    return true;
}

// ---- Impl: keys, mouse, focus ------------------------------------------------------------------------

bool DataWindow::Impl::keyPress(QKeyEvent* e)
{
    // The common path for keys from the control and from its editor. True means the key is used
    // up; false lets the editor handle it as ordinary typing.
    ensureEditor();
    const int code = keyCodeOf(e->key());
    const int flags = keyFlagsOf(e->modifiers());
    // The window's handler sees each key first and can take it by returning 1, before even Tab or
    // Enter has its usual effect.
    if (fire<int>(q->ue_tecla, 0, code, flags) == 1) return true;
    switch (e->key()) {
    case Qt::Key_Tab: tab(!(e->modifiers() & Qt::ShiftModifier), true); return true;
    case Qt::Key_Backtab: tab(false, true); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (fire<long>(q->ue_enter, 0L) == 1) return true;
        // In a free-form layout Enter stores the text but stays on the row; in the others it goes
        // one row down. A refused text keeps the row as well.
        if (accept() == 1 && layout.def && layout.def->style != DataObjectDef::FreeForm) moveRows(1);
        return true;
    case Qt::Key_Down: moveRows(1); return true;
    case Qt::Key_Up: moveRows(-1); return true;
    case Qt::Key_PageDown: moveRows(view ? view->visibleRows() : 1); return true;
    case Qt::Key_PageUp: moveRows(-(view ? view->visibleRows() : 1)); return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        // While an editor is open, plain Home and End move its caret; with Ctrl they go to the
        // first or last row.
        if (editorW && !(e->modifiers() & Qt::ControlModifier)) return false;
        moveRows(e->key() == Qt::Key_Home ? -q->rowCount() : q->rowCount());
        return true;
    case Qt::Key_Space:
        if (const ObjectDef* o = currentObject(); o && o->edit.kind == EditStyle::CheckBox && isFocusable(o, curRow)) {
            toggleCheck(o, curRow);
            return true;
        }
        return false;
    case Qt::Key_Escape:
        // The first Escape takes back what was typed. After that the text is no longer dirty, so a
        // second one is left to the usual handling.
        if (editorW && dirty) {
            loadEditorText();
            return true;
        }
        return false;
    default: return false;
    }
}

void DataWindow::Impl::keyRelease(QKeyEvent* e)
{
    fire<int>(q->ue_keyup, 0, keyCodeOf(e->key()), keyFlagsOf(e->modifiers()));
}

// Handles key events that reach the control or its view instead of the editor. Keys are accepted
// in any case, so they do not travel on to the parent window.
bool DataWindow::Impl::routeKey(QEvent* e)
{
    // Every key, Tab included: Tab moves between the control's columns.
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (!keyPress(k)) forwardToEditor(k);
        k->accept();
        return true;
    }
    if (e->type() == QEvent::KeyRelease) {
        keyRelease(static_cast<QKeyEvent*>(e));
        e->accept();
        return true;
    }
    return false;
}

bool DataWindow::Impl::routeMouse(QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress: mousePress(static_cast<QMouseEvent*>(e)); return true;
    case QEvent::MouseButtonRelease: mouseRelease(static_cast<QMouseEvent*>(e)); return true;
    case QEvent::MouseButtonDblClick: mouseDoubleClick(static_cast<QMouseEvent*>(e)); return true;
    case QEvent::MouseMove: e->accept(); return true;
    default: return false;
    }
}

// The cast to QObject is needed because event() is public there and protected in QWidget; the call
// still reaches the editor's own override.
void DataWindow::Impl::forwardToEditor(QKeyEvent* e)
{
    // Straight to the editor's own handling: no filter, no travel to its parents.
    if (editorKeys) static_cast<QObject*>(editorKeys)->event(e);
}

bool DataWindow::Impl::eventFilter(QObject* watched, QEvent* e)
{
    if (!editorKeys || watched != editorKeys) return false;
    if (e->type() == QEvent::KeyPress) {
        // keyPress() may have closed or replaced the editor, so it is compared again before the
        // key is passed on; otherwise a key could be typed into an editor already discarded.
        if (!keyPress(static_cast<QKeyEvent*>(e)) && watched == editorKeys) static_cast<QObject*>(watched)->event(e);
        return true;
    }
    // The release is reported but not held back, so the editor gets it too.
    if (e->type() == QEvent::KeyRelease) keyRelease(static_cast<QKeyEvent*>(e));
    return false;
}

// True for the control itself and for everything in it. The focus code relies on this to treat
// moves between view and editor as no change of focus.
bool DataWindow::Impl::inside(const QWidget* w) const
{
    for (; w; w = w->parentWidget())
        if (w == q) return true;
    return false;
}

void DataWindow::Impl::focusChanged(QWidget* old, QWidget* now)
{
    const bool wasIn = inside(old), isIn = inside(now);
    if (wasIn == isIn) {
        // The focus went to another control of this window instead of coming back from the dialog.
        // The loan is over, and the next entry raises getfocus again.
        if (!isIn && now && now->window() == q->window()) awayToModal = false;
        return;
    }
    if (isIn) {
        ensureEditor();
        // Coming back from a dialog raises no getfocus, as no losefocus was raised on leaving, and
        // the selection in the editor is left alone.
        if (awayToModal) {
            awayToModal = false;
            return;
        }
        // The focus coming in (also by code, setFocus) selects the editor's
        // text as a Tab does, so that typing replaces it; a click then puts
        // the caret where it points.
        if (QLineEdit* le = lineEditOf(editorW); le && editorObj && editorObj->edit.autoSelect) le->selectAll();
        fireVoid(q->getfocus);
        return;
    }
    // Focus lent to a message box, a dialog or a popup comes back: not a loss.
    if (!now || (now->window() != q->window()
                 && (now->window()->isModal() || now->window()->windowType() == Qt::Popup
                     || QApplication::activeModalWidget()))) {
        awayToModal = true;
        return;
    }
    // The typed text is offered to the row before losefocus is raised, so that its handler reads
    // the new value. losefocus follows even if the text was refused.
    accept();
    fireVoid(q->losefocus);
}

QString DataWindow::Impl::objectName(const ObjectDef* o) const
{
    return o ? o->name : QString();
}

// Handlers get the position in layout units, not pixels, and an empty name when the click met no
// object.
void DataWindow::Impl::raiseClicked(const QPoint& pos, long row, const ObjectDef* o, bool dbl)
{
    const int x = pixelsToLayout(pos.x(), Qt::Horizontal), y = pixelsToLayout(pos.y(), Qt::Vertical);
    fireVoid(dbl ? q->doubleclicked : q->clicked, x, y, row, objectName(o));
}

void DataWindow::Impl::mousePress(QMouseEvent* e)
{
    e->accept();
    if (e->button() != Qt::LeftButton || !view) return;
    ensureEditor();
    if (!inside(QApplication::focusWidget())) q->setFocus(Qt::MouseFocusReason);
    const QPoint pos = e->position().toPoint();
    const dw::View::Hit hit = view->hitTest(pos);
    // Recorded before any handler runs: beginDrag(), when called from the clicked handler, checks
    // this record for a pressed button on a row.
    press.row = hit.row;
    press.object = hit.object;
    press.globalPos = e->globalPosition().toPoint();
    press.active = true;
    if (hit.object && hit.object->kind == ObjectDef::Button) {
        // A button acts on its own row; the current row stays.
        pressedButton = hit.object;
        pressedButtonRow = hit.row;
        view->refresh();
    } else if (hit.row > 0 && !(e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) {
        // With Ctrl or Shift held the click only selects (the window's
        // clicked handler); the current row stays.
        const bool focusable = isFocusable(hit.object, hit.row);
        // A click on something that cannot take the focus still changes the row, but the column
        // stays.
        const int col = focusable ? layout.columnOf(*hit.object) : curCol;
        if (userMove(hit.row, col) && focusable && hit.object->edit.kind == EditStyle::CheckBox)
            toggleCheck(hit.object, hit.row);
    }
    // Raised after the move, so the handler finds the clicked row current. If the move was refused
    // the event comes all the same, with the row that was hit.
    raiseClicked(pos, hit.row, hit.object, false);
}

// A click on a grid heading is reported with row 0 and the heading's own object. The current cell
// and the typed text are not touched.
void DataWindow::Impl::headerPress(QMouseEvent* e, const ObjectDef* column)
{
    if (e->button() != Qt::LeftButton) return;
    if (!inside(QApplication::focusWidget())) q->setFocus(Qt::MouseFocusReason);
    raiseClicked(e->position().toPoint(), 0, column ? layout.headingObject(*column) : nullptr, false);
}

void DataWindow::Impl::mouseRelease(QMouseEvent* e)
{
    e->accept();
    // The release may arrive at another control than the one the drag began in. Whichever gets it
    // lets the source finish, since the source holds the starting point.
    if (g_dragSource) {
        g_dragSource->d_->finishDrag(e->globalPosition().toPoint());
        return;
    }
    press.active = false;
    if (!pressedButton || !view) return;
    const ObjectDef* b = pressedButton;
    const long row = pressedButtonRow;
    // Cleared before the repaint, so the button is drawn released, and before the handlers run, so
    // they find no press under way.
    pressedButton = nullptr;
    pressedButtonRow = 0;
    view->refresh();
    const dw::View::Hit hit = view->hitTest(e->position().toPoint());
    // Counts as a click when the mouse is let go over the same button in the same row; sliding off
    // first cancels it.
    if (hit.object == b && hit.row == row) clickButton(row, b);
}

void DataWindow::Impl::mouseDoubleClick(QMouseEvent* e)
{
    e->accept();
    if (e->button() != Qt::LeftButton || !view) return;
    const dw::View::Hit hit = view->hitTest(e->position().toPoint());
    raiseClicked(e->position().toPoint(), hit.row, hit.object, true);
}

// The handler of buttonclicking can stop the click by returning 1; otherwise buttonclicked
// follows.
void DataWindow::Impl::clickButton(long row, const ObjectDef* o)
{
    if (fire<int>(q->buttonclicking, 0, row, o->name) == 1) return;
    fireVoid(q->buttonclicked, row, 0L, o->name);
}

// Finds the control under a screen point. The source's own window is searched first, then whatever
// widget of the program is at that point. The hit is usually an inner view or cell, so its parents
// are climbed.
static DataWindow* dataWindowAt(QWidget* from, const QPoint& global)
{
    QWidget* top = from->window();
    QWidget* w = top->childAt(top->mapFromGlobal(global));
    if (!w) w = QApplication::widgetAt(global);
    for (; w; w = w->parentWidget())
        if (auto* dw = qobject_cast<DataWindow*>(w)) return dw;
    return nullptr;
}

// Ends the drag in the source and raises dragdrop on the target, with the source as argument.
// Source and target may be the same control.
void DataWindow::Impl::finishDrag(const QPoint& globalPos)
{
    dragging = false;
    press.active = false;
    // State and cursor are restored before the early returns below, so a drop on nothing also ends
    // the drag.
    if (g_dragSource == q) {
        g_dragSource = nullptr;
        QApplication::restoreOverrideCursor();
    }
    // A movement shorter than the system's drag distance counts as a click, and no drop is raised.
    if ((globalPos - press.globalPos).manhattanLength() < QApplication::startDragDistance()) return;
    DataWindow* target = dataWindowAt(q, globalPos);
    if (!target || !target->d_->view) return;
    const QPoint pos = target->d_->view->surface()->mapFromGlobal(globalPos);
    const dw::View::Hit hit = target->d_->view->hitTest(pos);
    fireVoid(target->dragdrop, q, hit.row, target->d_->objectName(hit.object));
}

// ---- Impl: children and repaint -------------------------------------------------------------------------

dw::ChildStore* DataWindow::Impl::child(const ObjectDef& o) const
{
    auto it = children.find(o.name.toLower());
    return it == children.end() ? nullptr : it->second.get();
}

// Fills the drop-down lists that have not been read yet. It is called before rows are retrieved or
// inserted, as the owner's connection is often not set when the layout is built.
void DataWindow::Impl::prepareChildren()
{
    for (auto& [name, c] : children) {
        // A child given its own connection keeps it; the others take the owner's.
        if (!c->transObject() && q->transObject()) c->setTransObject(q->transObject());
        const DataObjectDef* def = c->definition();
        // A query with arguments cannot be run from here, as their values are not known; such a
        // list is left for the window to retrieve.
        if (!c->transObject() || !def || def->query.isEmpty() || !def->arguments.isEmpty()) continue;
        // Both buffers are counted, so a list whose rows are all filtered out is not taken for an
        // unread one. A list that came back empty is read again next time.
        if (c->rowCount() + c->filteredCount() == 0) c->retrieve();
    }
}

// Repaints after a change in a row. It leaves an open editor in place unless the column's ability
// to take typing has changed, for example through a protect expression that depends on another
// item.
void DataWindow::Impl::itemRefresh(long row)
{
    if (model) model->rowChanged(row);
    if (view) view->refresh();
    if (!view || row != curRow || editorPending) return;
    // A change of the row may make the current column take typing or not.
    const ObjectDef* o = currentObject();
    const bool wants = o && isFocusable(o, curRow) && o->edit.kind != EditStyle::CheckBox;
    if (wants != bool(editorW)) placeEditor();
}

// ---- DataWindow ---------------------------------------------------------------------------------------------

DataWindow::DataWindow(QWidget* parent, const QString& name) : QWidget(parent), d_(std::make_unique<Impl>(this))
{
    setObjectName(name);
    installKeyTracker();
    setFocusPolicy(Qt::StrongFocus);
    // The layout has to exist before rebuild(), which adds the view to it.
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    d_->rebuild();
    // The focus events run on their own: a move of the focus made by a
    // handler's code goes on whatever they do.
    connect(qApp, &QApplication::focusChanged, d_.get(),
            [d = d_.get()](QWidget* old, QWidget* now) { runEvent([&] { d->focusChanged(old, now); }); });
}

DataWindow::~DataWindow()
{
    // A control being destroyed raises no more events; its views go before
    // the store they read.
    disconnect(qApp, nullptr, d_.get(), nullptr);
    // Done while d_ is still set, as closing the editor and the view works through it. Once d_ is
    // empty, the store's notification hooks return at once.
    d_->teardown();
    d_.reset();
}

// The view is rebuilt even when the name could not be set, so it matches whatever definition the
// store then has.
bool DataWindow::setDataObject(const QString& name)
{
    d_->closeEditor();
    const bool ok = DataStore::setDataObject(name);
    d_->rebuild();
    return ok;
}

long DataWindow::retrieve(const QList<Value>& args)
{
    d_->closeEditor();
    d_->prepareChildren();
    const long before = d_->curRow;
    // Each retrieve takes a number. If a handler retrieves again, the counter has moved on when
    // the outer call returns: it took 1, finds 2, and leaves the rows as the inner call settled
    // them.
    const unsigned serial = ++d_->retrieves;
    const long n = DataStore::retrieve(args);
    // A handler of this retrieve (dberror, retrieveend) that retrieved again
    // has settled the rows and raised their row change already.
    if (serial != d_->retrieves) return n;
    if (n >= 0) {
        d_->settleAfterRowChange(rowCount() > 0 ? 1 : 0, true);
    } else {
        // A failed retrieve moves the current row only if the rows went.
        const long now = std::min(d_->curRow, rowCount());
        d_->settleAfterRowChange(now, now != before);
    }
    return n;
}

// After the reset the current row is 0, and rowfocuschanged is raised with that number.
int DataWindow::reset()
{
    d_->closeEditor();
    const int r = DataStore::reset();
    d_->settleAfterRowChange(0, true);
    return r;
}

long DataWindow::insertRow(long before)
{
    d_->prepareChildren();
    const long cur = d_->curRow;
    const int col = d_->curCol;
    // Copied now because the store's notification closes the editor during the insert, which would
    // lose the text.
    const std::optional<QString> pending = d_->dirty ? std::optional(d_->editorText()) : std::nullopt;
    d_->rowOp = Impl::RowOp::Insert;
    // The row the model is told about, which must be where the store puts the new one: a `before`
    // outside 1 to rowCount() appends, so with 4 rows and a `before` of 0 it is 5.
    d_->opRow = before > 0 && before <= rowCount() ? before : rowCount() + 1;
    const long n = DataStore::insertRow(before);
    // rowsChanged() clears this as well, but an insert that fails may not get that far, and the
    // next change would be announced as an insert.
    d_->rowOp = Impl::RowOp::None;
    if (n <= 0) return n;
    // The first row of an empty control becomes current and raises the row event. Later inserts
    // keep the current row and raise none.
    if (cur == 0) {
        d_->settleAfterRowChange(n, true);
    } else {
        // A row inserted after the current one leaves it where it was: the
        // grid has been told of the new row already, and placing the current
        // cell again would lay the grid out once more at every insert.
        const long now = before > 0 && before <= cur ? cur + 1 : cur;
        // With text to put back, the editor is placed at once rather than queued. Inserting before
        // row 2 while row 3 is current makes the current row 4.
        if (now != cur || col != d_->curCol) d_->setCurrent(now, col, !pending);
        d_->keepText(pending);
    }
    return n;
}

int DataWindow::deleteRow(long row)
{
    const long cur = d_->curRow;
    const int col = d_->curCol;
    // Typed text is kept when another row goes, and dropped with its own row.
    const std::optional<QString> pending = d_->dirty && row != cur ? std::optional(d_->editorText()) : std::nullopt;
    if (row >= 1 && row <= rowCount()) {
        d_->rowOp = Impl::RowOp::Remove;
        d_->opRow = row;
    }
    const int r = DataStore::deleteRow(row);
    d_->rowOp = Impl::RowOp::None;
    if (r != 1) return r;
    if (row == cur) {
        // The row that moves up takes the number of the deleted one, so the number stays the same,
        // except at the end: deleting row 5 of 5 makes row 4 current. Deleting the last remaining
        // row gives 0.
        d_->settleAfterRowChange(std::min(cur, rowCount()), true);
        return r;
    }
    // The same row stays current under its new number: deleting row 2 while row 5 is current gives
    // 4. No row event is raised.
    d_->setCurrent(row < cur ? cur - 1 : cur, col, !pending);
    d_->keepText(pending);
    return r;
}

int DataWindow::filter()
{
    return d_->rearrange([this] { return DataStore::filter(); });
}

int DataWindow::sort()
{
    return d_->rearrange([this] { return DataStore::sort(); });
}

int DataWindow::update(bool acceptText, bool resetFlags)
{
    // The text is accepted here, where a refusal can stop the update before anything is written.
    // The store is then told not to accept again.
    if (acceptText && d_->accept() != 1) return -1;
    return DataStore::update(false, resetFlags);
}

void DataWindow::setVScrollBar(bool on)
{
    d_->vScroll = on;
    d_->applyLook();
}
bool DataWindow::vScrollBar() const { return d_->vScroll; }
void DataWindow::setHScrollBar(bool on)
{
    d_->hScroll = on;
    d_->applyLook();
}
bool DataWindow::hScrollBar() const { return d_->hScroll; }
void DataWindow::setBorder(bool on)
{
    d_->border = on;
    d_->applyLook();
}
bool DataWindow::border() const { return d_->border; }

long DataWindow::getRow() const { return d_->curRow; }

long DataWindow::expressionCurrentRow() const { return d_->curRow; }

// Goes through userMove(), so the typed text is accepted and handlers can refuse. Asking for the
// row that is already current returns 1 if the text is accepted.
int DataWindow::setRow(long row)
{
    if (row < 1 || row > rowCount()) return -1;
    return d_->userMove(row, d_->curCol) ? 1 : -1;
}

int DataWindow::scrollToRow(long row)
{
    const long n = rowCount();
    if (n == 0) return -1;
    // A number out of range is brought to the nearest row, where setRow() would return -1. The row
    // is made current as well as visible.
    row = std::clamp(row, 1L, n);
    if (!d_->userMove(row, d_->curCol)) return -1;
    if (d_->view) d_->view->ensureVisible(row);
    return 1;
}

int DataWindow::getColumn() const { return d_->curCol; }

QString DataWindow::getColumnName() const
{
    return d_->curCol > 0 ? columnName(d_->curCol) : QString();
}

int DataWindow::setColumn(int column)
{
    const ObjectDef* o = d_->layout.columnObject(column);
    if (!o || !d_->isFocusable(o, d_->curRow)) return -1;
    // The column that is already current needs no move, and text being typed there is not
    // accepted.
    if (column == d_->curCol) return 1;
    if (d_->accept() != 1) return -1;
    d_->setCurrent(d_->curRow, column);
    return 1;
}

int DataWindow::setColumn(const QString& column)
{
    return setColumn(columnIndex(column));
}

QString DataWindow::getText() const
{
    // A queued editor is placed first, so the caller reads the text of the current cell. Columns
    // without an editor give the text they would be edited with.
    d_->ensureEditor();
    if (d_->editorW) return d_->editorText();
    if (const ObjectDef* o = d_->currentObject(); o && d_->curRow > 0) return d_->presenter.editText(*o, d_->curRow);
    return QString();
}

int DataWindow::setText(const QString& text)
{
    d_->ensureEditor();
    if (!d_->editorW) return -1;
    d_->setEditorText(text);
    // Marked as changed, so the next acceptText() or move stores the text just as if it had been
    // typed.
    d_->dirty = true;
    return 1;
}

int DataWindow::selectText(int start, int length)
{
    d_->ensureEditor();
    QLineEdit* le = lineEditOf(d_->editorW);
    if (!le || start < 1) return -1;
    // `start` counts from 1. In "Hola", start 3 and length 10 give from = 2 and n = 2, which
    // selects "la"; a start beyond the end selects nothing and returns 0.
    const int from = std::min(start - 1, int(le->text().size()));
    const int n = std::clamp(length, 0, int(le->text().size()) - from);
    le->setSelection(from, n);
    return n;
}

int DataWindow::acceptText() { return d_->accept(); }

int DataWindow::selectRow(long row, bool select)
{
    const int r = DataStore::selectRow(row, select);
    if (d_->view) d_->view->refresh();
    return r;
}

// The store belongs to this control and is replaced whenever the data object is set, so a pointer
// from here must be fetched again after setDataObject(). Null when the column has no drop-down
// list.
DataStore* DataWindow::getChild(const QString& column)
{
    auto it = d_->children.find(column.trimmed().toLower());
    return it == d_->children.end() ? nullptr : it->second.get();
}

bool DataWindow::saveAsPdf(const QString& path, const QString& documentName)
{
    return saveReportAsPdf(*this, path, documentName);
}

long DataWindow::importClipboard(long startRow)
{
    return importString(clipboardText(), startRow);
}

void DataWindow::triggerRowFocusChanged(std::optional<long> row)
{
    // Raised without a row, the event stands for "the first row shown": the
    // handlers take row 1, and so does the control.
    if (!row && rowCount() > 0 && d_->curRow != 1) d_->setCurrent(1, d_->curCol, true);
    d_->raiseRowFocusChanged(row);
}

// Moves between columns and rows as the Tab key does, but at the last cell the focus stays in the
// control.
void DataWindow::sendTab() { d_->tab(true, false); }

void DataWindow::beginDrag()
{
    // A drag can start while the left button is held down on a row, which in practice means from
    // the clicked handler.
    if (!d_->press.active || d_->press.row <= 0 || d_->dragging) return;
    d_->dragging = true;
    // Known to all controls, because the one that receives the mouse release may not be this one.
    g_dragSource = this;
    QApplication::setOverrideCursor(Qt::DragMoveCursor);
}

bool DataWindow::isDragging() const { return d_->dragging; }

QAbstractItemModel* DataWindow::model() const { return d_->model.get(); }

QWidget* DataWindow::surface() const { return d_->view ? d_->view->surface() : nullptr; }

QRect DataWindow::objectRect(long row, const QString& object) const
{
    const ObjectDef* o = d_->layout.object(object);
    if (!o || !d_->view) return QRect();
    // Visibility is judged for real rows. For row 0, as used for objects outside the rows, the
    // view alone decides.
    if (row > 0 && !d_->presenter.visible(*o, row)) return QRect();
    return d_->view->cellRect(row, o);
}

QString DataWindow::objectText(long row, const QString& object) const
{
    const ObjectDef* o = d_->layout.object(object);
    if (!o) return QString();
    // Without a row the text is worked out for the last row.
    return d_->presenter.text(*o, row > 0 ? row : rowCount());
}

QWidget* DataWindow::editor() const
{
    d_->ensureEditor();
    return d_->editorW;
}

// ---- describe and modify -----------------------------------------------------------------------------------------

namespace {

// Reads name=value pairs; a value may be quoted with ' or " (~ escapes the
// next character, ~t is a tab).
QList<QPair<QString, QString>> parseAssignments(const QString& text, QString* error)
{
    // For a.text='x y' b.visible=0 the result is the pairs (a.text, x y) and (b.visible, 0). The
    // first mistake empties the result and fills `error`, so the caller can reject the whole text
    // before changing anything.
    QList<QPair<QString, QString>> out;
    int i = 0;
    const int n = int(text.size());
    while (true) {
        while (i < n && text[i].isSpace()) ++i;
        if (i >= n) break;
        const int eq = int(text.indexOf(u'=', i));
        if (eq < 0) {
            *error = QStringLiteral("Falta '=' en: ") + text.mid(i);
            return {};
        }
        const QString name = text.mid(i, eq - i).trimmed();
        i = eq + 1;
        while (i < n && text[i] == u' ') ++i;
        QString value;
        if (i < n && (text[i] == u'\'' || text[i] == u'"')) {
            const QChar quote = text[i++];
            bool closed = false;
            while (i < n) {
                const QChar ch = text[i++];
                // The escape is handled before the test for the closing quote, so ~' puts a quote
                // into the value instead of ending it.
                if (ch == u'~' && i < n) {
                    const QChar next = text[i++];
                    value += next == u't' ? QChar(u'\t') : next;
                } else if (ch == quote) {
                    closed = true;
                    break;
                } else {
                    value += ch;
                }
            }
            if (!closed) {
                *error = QStringLiteral("Falta cerrar el texto de ") + name;
                return {};
            }
        } else {
            while (i < n && !text[i].isSpace()) value += text[i++];
        }
        out.append({name, value});
    }
    return out;
}

} // namespace

// Answers a property question as text, and "!" for whatever is unknown or cannot be worked out.
// Values that modify() can change are read through the presenter, the rest straight from the
// definition.
QString DataWindow::describe(const QString& property) const
{
    const QString unknown = QStringLiteral("!");
    const DataObjectDef* def = definition();
    if (!def) return unknown;
    const QString p = property.trimmed();
    const QString lower = p.toLower();
    if (lower == u"datawindow.column.count") return QString::number(columnCount());
    // Handled before the name is split at its dot, since an expression may contain dots. The
    // prefix has 9 characters and the closing bracket 1, hence the 10 taken off the length.
    if (lower.startsWith(u"evaluate(") && lower.endsWith(u')')) {
        // evaluate('<expression>', <row>)
        const QString inner = p.mid(9, p.size() - 10).trimmed();
        if (inner.isEmpty() || (inner[0] != u'\'' && inner[0] != u'"')) return unknown;
        const QChar quote = inner[0];
        QString expr;
        int i = 1;
        for (; i < inner.size(); ++i) {
            if (inner[i] == u'~' && i + 1 < inner.size()) expr += inner[++i];
            else if (inner[i] == quote) break;
            else expr += inner[i];
        }
        const QString rest = inner.mid(i + 1).trimmed();
        if (!rest.startsWith(u',')) return unknown;
        bool ok = false;
        const long row = rest.mid(1).trimmed().toLong(&ok);
        // The expression is checked first, so a faulty one gives "!" instead of being evaluated.
        if (!ok || !checkExpression(expr).isEmpty()) return unknown;
        return evaluate(expr, row).toString();
    }
    const int dot = int(p.indexOf(u'.'));
    if (dot <= 0) return unknown;
    QString name = p.left(dot).trimmed();
    const QString prop = lower.mid(dot + 1).trimmed();
    int column = 0;
    // "#3" names the third column by number; it is turned into the column's name here.
    if (name.startsWith(u'#')) {
        bool ok = false;
        column = name.mid(1).toInt(&ok);
        if (!ok || column < 1 || column > columnCount()) return unknown;
        name = columnName(column);
    } else {
        column = columnIndex(name);
    }
    if (prop == u"coltype") return column > 0 ? def->columns[column - 1].typeText : unknown;
    // A column may have no object in the layout. Its type and names are still answered from the
    // definition; questions about position or colour then give "!".
    const ObjectDef* o = column > 0 ? d_->layout.columnObject(column) : d_->layout.object(name);
    if (!o) o = d_->layout.object(name);
    if (prop == u"name") return column > 0 ? columnName(column) : (o ? o->name : unknown);
    if (prop == u"dbname") return column > 0 ? def->columns[column - 1].dbName : unknown;
    if (!o) return unknown;
    const dw::Presenter& pr = d_->presenter;
    if (prop == u"x") return QString::number(o->x);
    if (prop == u"y") return QString::number(o->y);
    if (prop == u"width") return QString::number(o->width);
    if (prop == u"height") return QString::number(o->height);
    if (prop == u"band") return o->band;
    if (prop == u"tabsequence") return QString::number(o->tabOrder);
    if (prop == u"protect") return pr.protect(*o);
    if (prop == u"visible") return pr.visibleProp(*o);
    if (prop == u"color") return pr.colorProp(*o);
    if (prop == u"background.color") return pr.backgroundProp(*o);
    if (prop == u"text") return pr.textProp(*o);
    if (prop == u"format") return o->format;
    return unknown;
}

// Changes object properties at run time. The values go into the overrides and leave the definition
// as it is; they last until the layout is started afresh. An empty result means success, otherwise
// it is the error text.
QString DataWindow::modify(const QString& modification)
{
    QString error;
    const auto assignments = parseAssignments(modification, &error);
    if (!error.isEmpty()) return error;
    for (const auto& [lhs, rawValue] : assignments) {
        const int dot = int(lhs.indexOf(u'.'));
        if (dot <= 0) return QStringLiteral("Propiedad desconocida: ") + lhs;
        const QString objName = lhs.left(dot);
        const QString prop = lhs.mid(dot + 1).toLower();
        const ObjectDef* o = d_->layout.object(objName);
        if (!o) return QStringLiteral("Objeto desconocido: ") + objName;
        // "default<tab>expression": the expression decides.
        QString value = rawValue;
        // In "1<tab>if(x > 0, 1, 0)" the part after the tab is kept and the default before it is
        // dropped.
        if (const int tab = int(value.indexOf(u'\t')); tab >= 0) value = value.mid(tab + 1);
        dw::Overrides& ov = d_->overrides[o->name.toLower()];
        if (prop == u"protect") ov.protect = value;
        else if (prop == u"visible") ov.visible = value;
        else if (prop == u"color") ov.color = value;
        else if (prop == u"background.color") ov.background = value;
        else if (prop == u"text") ov.text = value;
        else return QStringLiteral("Propiedad desconocida: ") + lhs;
    }
    if (d_->view) {
        d_->view->columnsChanged();
        d_->view->refresh();
    }
    // A changed protect or visible value may give the current cell an editor or take it away.
    d_->itemRefresh(d_->curRow);
    if (d_->editorW && d_->editorObj) {
        // New colours reach the open editor too.
        d_->placeEditor();
    }
    return QString();
}

// ---- notification hooks and widget events ------------------------------------------------------------------------

void DataWindow::aboutToReset()
{
    // The store can call its hooks when the widget's own part does not exist, as in construction
    // and destruction.
    if (!d_) return;
    d_->closeEditor();
    if (!d_->model) return;
    // The store counts rows from 1, the item model from 0. The value is used for a single insert
    // or delete; a full reset ignores it.
    const int at = int(d_->opRow - 1);
    switch (d_->rowOp) {
    case Impl::RowOp::Insert: d_->model->beginInsert(at); break;
    case Impl::RowOp::Remove: d_->model->beginRemove(at); break;
    case Impl::RowOp::None: d_->model->beginReset(); break;
    }
}

void DataWindow::resetDone()
{
    if (!d_) return;
    d_->rowsChanged();
}

void DataWindow::itemChanged(long row, int column)
{
    if (!d_) return;
    // A value set by code in the cell being edited replaces the text on view. A value coming from
    // the editor itself does not, or the user's text would be reformatted in the middle of the
    // change.
    if (d_->editorW && d_->editorObj && row == d_->editorRow && column == d_->layout.columnOf(*d_->editorObj)
        && !d_->storingFromEditor)
        d_->loadEditorText();
    d_->itemRefresh(row);
}

void DataWindow::groupsChanged()
{
    // The view lays its group bands out again; the rows, the current row and
    // an edit in progress stay as they are.
    if (d_ && d_->view) d_->view->refresh();
}

void DataWindow::showDbError(const DbError& e)
{
    dbErrorBox(e);
}

bool DataWindow::event(QEvent* e)
{
    // Keys are taken before QWidget sees them, because QWidget::event() would use Tab to move the
    // focus to the next control.
    return (d_ && d_->routeKey(e)) || QWidget::event(e);
}

void DataWindow::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    d_->repositionEditor();
}

} // namespace rt
