#include "runtime/ui/datawindow/datawindow_p.h"
#include "runtime/ui/datawindow/dw_impl.h"
#include "runtime/ui/datawindow/dw_model.h"

namespace rt {

// ---- Impl: rows -------------------------------------------------------------------------------

int DataWindow::Impl::raiseRowFocusChanging(long from, long to)
{
    return fire<int>(q->rowfocuschanging, 0, from, to);
}

void DataWindow::Impl::raiseRowFocusChanged(std::optional<long> row)
{
    fireVoid(q->rowfocuschanged, row);
}

void DataWindow::Impl::setCurrent(long row, int col, bool later)
{
    curRow = row;
    curCol = col;
    if (view) {
        view->setCurrentCell(row, currentObject());
        if (row > 0) view->ensureVisible(row);
    }
    if (later) placeEditorLater();
    else placeEditor();
    if (view) view->redraw();
}

void DataWindow::Impl::settleAfterRowChange(long newCurrent, bool raiseEvent)
{
    int col = curCol;
    if (col == 0 || !layout.columnObject(col)) col = firstFocusable(newCurrent);
    setCurrent(newCurrent, col, true);
    if (raiseEvent) raiseRowFocusChanged(newCurrent);
}

bool DataWindow::Impl::userMove(long row, int col)
{
    if (row < 1 || row > q->rowCount()) return false;
    if (accept() != 1) return false;
    if (row != curRow) {
        if (raiseRowFocusChanging(curRow, row) == 1) return false;
        if (row > q->rowCount()) return false;       // the handler removed rows
        setCurrent(row, col);
        raiseRowFocusChanged(row);
    } else if (col != curCol) {
        setCurrent(row, col);
    }
    return true;
}

int DataWindow::Impl::rearrange(const std::function<int()>& op)
{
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
    releaseTyping();
    const long n = q->rowCount();
    if (n == 0) return;
    const long target = std::clamp(curRow + delta, 1L, n);
    if (target != curRow) userMove(target, curCol);
    else if (curRow == 0) userMove(1, curCol);
}

void DataWindow::Impl::rowsChanged()
{
    if (model) {
        switch (rowOp) {
        case RowOp::Insert: model->endInsert(); break;
        case RowOp::Remove: model->endRemove(); break;
        case RowOp::None: model->endReset(); break;
        }
    }
    rowOp = RowOp::None;
    const long n = q->rowCount();
    if (curRow > n) curRow = n;
    if (curRow == 0 && n > 0) curRow = 1;
    if (!view) return;
    view->setCurrentCell(curRow, currentObject());
    placeEditorLater();
    view->refresh();
}

} // namespace rt
