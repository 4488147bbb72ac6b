/*
 * Joins the row operations of the DataStore base to what the user sees: the current cell, the
 * editor, the model and the view. An operation that changes rows first closes the editor or notes
 * its unsaved text, lets the base do the work, then settles the current row. During that work
 * aboutToReset() announces the change to the model, using the kind and row noted in rowOp and
 * opRow, and resetDone() passes on to the Impl. Rows and columns count from 1 here, with 0 for
 * none.
 */
#include "runtime/ui/datawindow/datawindow_p.h"
#include "runtime/ui/clipboard.h"
#include "runtime/ui/dberrorbox.h"
#include "runtime/ui/datawindow/dw_impl.h"
#include "runtime/ui/datawindow/dw_model.h"
#include "runtime/ui/keys.h"
#include "runtime/ui/report.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace rt {

// ---- DataWindow ---------------------------------------------------------------------------------------------

DataWindow::DataWindow(QWidget* parent, const QString& name) : QWidget(parent), d_(std::make_unique<Impl>(this))
{
    setObjectName(name);
    installKeyTracker();
    setFocusPolicy(Qt::StrongFocus);
    // The layout must exist before rebuild() runs, because rebuild() adds the view's widget to it.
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
    // The views are deleted while the store is still whole. After the reset d_ is null, which the
    // hooks and event() test for before using it.
    d_->teardown();
    d_.reset();
}

bool DataWindow::setDataObject(const QString& name)
{
    // The editor is closed while the old definition it was made for is still in place.
    d_->closeEditor();
    const bool ok = DataStore::setDataObject(name);
    // This runs whatever the result, so the view follows the definition the store holds now.
    d_->rebuild();
    return ok;
}

long DataWindow::retrieve(const QList<Value>& args)
{
    d_->closeEditor();
    d_->prepareChildren();
    const long before = d_->curRow;
    // Each call takes a new number. If this one takes 5 and a handler retrieves again, the counter
    // reads 6 on return, and this call leaves the row alone.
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
        // With row 4 current and all rows gone, now is 0 and differs from before; with the rows
        // kept it stays 4 and no move is reported.
        d_->settleAfterRowChange(now, now != before);
    }
    return n;
}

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
    // aboutToReset() closes the editor during the insert, so unsaved text is read here and handed
    // to keepText() afterwards.
    const std::optional<QString> pending = d_->dirty ? std::optional(d_->editorText()) : std::nullopt;
    d_->rowOp = Impl::RowOp::Insert;
    // Any position outside the rows means appending: with 5 rows, both 0 and 9 give 6, which
    // aboutToReset() turns into model index 5.
    d_->opRow = before > 0 && before <= rowCount() ? before : rowCount() + 1;
    const long n = DataStore::insertRow(before);
    // Cleared at once, or the next reset would be announced to the model as an insert.
    d_->rowOp = Impl::RowOp::None;
    if (n <= 0) return n;
    // With no current row before, the new row becomes current.
    if (cur == 0) {
        d_->settleAfterRowChange(n, true);
    } else {
        // A row inserted after the current one leaves it where it was: the
        // grid has been told of the new row already, and placing the current
        // cell again would lay the grid out once more at every insert.
        const long now = before > 0 && before <= cur ? cur + 1 : cur;
        // With row 3 current, an insert before row 2 makes it row 4, while one before row 5 leaves
        // it at 3. The column is compared as well, in case it changed during the insert.
        if (now != cur || col != d_->curCol) d_->setCurrent(now, col, !pending);
        d_->keepText(pending);
    }
    return n;
}

int DataWindow::deleteRow(long row)
{
    const long cur = d_->curRow;
    const int col = d_->curCol;
    // Unsaved text is kept only when another row goes; text typed in the deleted row goes with it.
    const std::optional<QString> pending = d_->dirty && row != cur ? std::optional(d_->editorText()) : std::nullopt;
    // An invalid row sets no rowOp, so no removal of a row that does not exist is announced to the
    // model.
    if (row >= 1 && row <= rowCount()) {
        d_->rowOp = Impl::RowOp::Remove;
        d_->opRow = row;
    }
    const int r = DataStore::deleteRow(row);
    d_->rowOp = Impl::RowOp::None;
    if (r != 1) return r;
    if (row == cur) {
        // The following row takes over the deleted row's number. Deleting row 5 of 5 gives row 4,
        // and deleting the only row gives 0.
        d_->settleAfterRowChange(std::min(cur, rowCount()), true);
        return r;
    }
    // Removing a row above the current one moves it up by one number; it is still the same row.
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
    // Text that is refused stops the update before anything is sent. The base gets false because
    // accepting has been dealt with here.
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

namespace {
QLabel* titleBarOf(const QWidget* dw)
{
    // The bar is found by its object name among the direct children, so no member has to follow
    // its lifetime.
    return dw->findChild<QLabel*>(QStringLiteral("titlebar"), Qt::FindDirectChildrenOnly);
}
} // namespace

void DataWindow::setTitleBar(bool on)
{
    QLabel* bar = titleBarOf(this);
    // The label is made when first switched on and only hidden later; switching off a bar that was
    // never made does nothing.
    if (on && !bar) {
        // Drawn as a window's caption: bold, in the system's highlight colours.
        bar = new QLabel(this);
        bar->setObjectName(QStringLiteral("titlebar"));
        bar->setAutoFillBackground(true);
        QPalette pal = bar->palette();
        pal.setColor(QPalette::Window, QApplication::palette().color(QPalette::Active, QPalette::Highlight));
        pal.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::Active, QPalette::HighlightedText));
        bar->setPalette(pal);
        QFont f = bar->font();
        f.setBold(true);
        bar->setFont(f);
        bar->setContentsMargins(4, 2, 4, 2);
        // Index 0 puts the bar above the view. The cast relies on the QVBoxLayout set in the
        // constructor.
        static_cast<QVBoxLayout*>(layout())->insertWidget(0, bar);
    }
    if (!bar) return;
    bar->setText(windowTitle());
    bar->setVisible(on);
}
bool DataWindow::titleBar() const
{
    const QLabel* bar = titleBarOf(this);
    // isHidden() gives the setting itself, whereas isVisible() would be false as long as the
    // window is not shown.
    return bar && !bar->isHidden();
}

long DataWindow::getRow() const { return d_->curRow; }

long DataWindow::expressionCurrentRow() const { return d_->curRow; }

int DataWindow::setRow(long row)
{
    if (row < 1 || row > rowCount()) return -1;
    return d_->userMove(row, d_->curCol) ? 1 : -1;
}

int DataWindow::scrollToRow(long row)
{
    const long n = rowCount();
    if (n == 0) return -1;
    // Out-of-range rows go to the nearest end: with 10 rows, 0 becomes 1 and 99 becomes 10.
    // setRow() refuses them instead.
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
    d_->releaseTyping();
    // Choosing the current column again succeeds without accepting the text, so an edit in
    // progress goes on.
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
    // An editor still due is made first, so the text comes from it when the cell has one;
    // otherwise the presenter gives the stored value's edit text.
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
    // Marked like typed text, so that insertRow() and deleteRow() keep it as unsaved.
    d_->dirty = true;
    return 1;
}

int DataWindow::selectText(int start, int length)
{
    d_->ensureEditor();
    QLineEdit* le = lineEditOf(d_->editorW);
    if (!le || start < 1) return -1;
    // Start counts from 1 and the selection is cut at the end of the text: for "Hello", start 4
    // and length 10 give from 3 and n 2. A start past the end selects nothing and returns 0.
    const int from = std::min(start - 1, int(le->text().size()));
    const int n = std::clamp(length, 0, int(le->text().size()) - from);
    le->setSelection(from, n);
    return n;
}

int DataWindow::acceptText() { return d_->accept(); }

int DataWindow::selectRow(long row, bool select)
{
    const int r = DataStore::selectRow(row, select);
    if (d_->view) d_->view->redraw();
    return r;
}

DataStore* DataWindow::getChild(const QString& column)
{
    // The control owns the child. It is destroyed when the layout starts afresh, as in
    // setDataObject(), so the pointer must not be kept beyond that.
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
    // The event is passed on without a row if it came without one, even though the control has
    // moved to row 1.
    d_->raiseRowFocusChanged(row);
}

void DataWindow::sendTab() { d_->tab(true, false); }

void DataWindow::beginDrag()
{
    // A drag needs a press on a row. Ignoring a second call keeps override cursors balanced, as
    // endInteraction() restores just one.
    if (!d_->press.active || d_->press.row <= 0 || d_->dragging) return;
    d_->dragging = true;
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
    // Visibility is tested only for real rows; row 0 or below goes straight to the view.
    if (row > 0 && !d_->presenter.visible(*o, row)) return QRect();
    return d_->view->cellRect(row, o);
}

QString DataWindow::objectText(long row, const QString& object) const
{
    const ObjectDef* o = d_->layout.object(object);
    if (!o) return QString();
    // Without a positive row the text is worked out for the last row.
    return d_->presenter.text(*o, row > 0 ? row : rowCount());
}

QWidget* DataWindow::editor() const
{
    d_->ensureEditor();
    return d_->editorW;
}

// ---- notification hooks and widget events ------------------------------------------------------------------------

void DataWindow::aboutToReset()
{
    if (!d_) return;
    d_->closeEditor();
    if (!d_->model) return;
    // The model counts rows from 0. The value is unused when no insert or removal is under way.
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
    // A value set from elsewhere for the cell being edited replaces the editor's text. A store
    // made by the editor itself is excluded, so it does not reload the text it came from.
    if (d_->editorW && d_->editorObj && row == d_->editorRow && column == d_->layout.columnOf(*d_->editorObj)
        && !d_->storingFromEditor)
        d_->loadEditorText();
    d_->itemRefresh(row, column);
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
    if (e->type() == QEvent::WindowTitleChange) {
        if (QLabel* bar = titleBarOf(this)) bar->setText(windowTitle());
    }
    // Keys are offered to the Impl first; an event it takes does not reach QWidget.
    return (d_ && d_->routeKey(e)) || QWidget::event(e);
}

void DataWindow::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    d_->repositionEditor();
}

} // namespace rt
