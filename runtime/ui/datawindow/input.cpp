/*
 * Turns keys, mouse events and focus changes on a DataWindow into row moves, cell edits and events
 * raised for its window. Keys come in through routeKey or, from the editor widget, through
 * eventFilter; both ask keyPress first and give the editor only what that leaves. A mouse press
 * records what it hit, and the release that ends a button click or a drag is judged against that
 * record. While typingHeld is set no editor is placed, so typed text has no cell to go to until
 * releaseTyping.
 */
#include "runtime/ui/datawindow/datawindow_p.h"
#include "runtime/ui/datawindow/dw_impl.h"
#include "runtime/ui/keys.h"
#include "runtime/ui/layout.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace rt {

// ---- Impl: keys, mouse, focus ------------------------------------------------------------------------

namespace {

// A key that changes a cell's text: a printable character, Backspace or Delete.
bool editsText(const QKeyEvent* e)
{
    // Tested before the modifiers, so Ctrl+Backspace counts as editing too, while Ctrl+C does not.
    if (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete) return true;
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const QString t = e->text();
    return !t.isEmpty() && t.at(0).isPrint();
}

} // namespace

void DataWindow::Impl::holdTyping()
{
    // Closing drops text not yet accepted; the flag then makes placeEditor return early, so
    // nothing brings the editor back before releaseTyping.
    closeEditor();
    typingHeld = true;
}

void DataWindow::Impl::releaseTyping()
{
    if (!typingHeld) return;
    // Cleared first: placeEditor makes no editor while the flag is set.
    typingHeld = false;
    placeEditor();
}

// True means the key is used up; false leaves it to the caller, which passes it to the editor if
// there is one.
bool DataWindow::Impl::keyPress(QKeyEvent* e)
{
    // Rows changed by code may have left the editor waiting to be placed; the tests of editorW
    // below need it in place.
    ensureEditor();
    // While typing is held the keys that would change a cell reach neither a
    // cell nor the window's key handler (which acts on the current column).
    if (typingHeld && editsText(e)) return true;
    const int code = keyCodeOf(e->key());
    const int flags = keyFlagsOf(e->modifiers());
    // The handler sees the key before any built-in meaning and stops it by returning 1.
    if (fire<int>(q->ue_tecla, 0, code, flags) == 1) return true;
    switch (e->key()) {
    case Qt::Key_Tab: tab(!(e->modifiers() & Qt::ShiftModifier), true); return true;
    case Qt::Key_Backtab: tab(false, true); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (fire<long>(q->ue_enter, 0L) == 1) return true;
        // accept also gives 1 when nothing was edited, so Enter moves down then too; a refused
        // text gives -1 and keeps the row. In a free-form layout Enter only accepts.
        if (accept() == 1 && layout.def && layout.def->style != DataObjectDef::FreeForm) moveRows(1);
        return true;
    case Qt::Key_Down: moveRows(1); return true;
    case Qt::Key_Up: moveRows(-1); return true;
    case Qt::Key_PageDown: moveRows(view ? view->visibleRows() : 1); return true;
    case Qt::Key_PageUp: moveRows(-(view ? view->visibleRows() : 1)); return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        // Without Ctrl these keys move the caret in the editor, and do nothing to the rows while
        // typing is held.
        if ((editorW || typingHeld) && !(e->modifiers() & Qt::ControlModifier)) return false;
        moveRows(e->key() == Qt::Key_Home ? -q->rowCount() : q->rowCount());
        return true;
    case Qt::Key_Space:
        // A check box cell gets no editor, so Space is handled here; in other cells it falls
        // through as a typed character.
        if (const ObjectDef* o = currentObject(); o && o->edit.kind == EditStyle::CheckBox && isFocusable(o, curRow)) {
            toggleCheck(o, curRow);
            return true;
        }
        return false;
    case Qt::Key_Escape:
        // Reloading clears dirty, so a second Escape finds nothing to undo and returns false.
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

bool DataWindow::Impl::routeKey(QEvent* e)
{
    // Every key, Tab included: Tab moves between the control's columns.
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (!keyPress(k)) forwardToEditor(k);
        // Accepted even when nothing used it, so that the key does not travel on to the parent
        // widgets.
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

void DataWindow::Impl::forwardToEditor(QKeyEvent* e)
{
    // Straight to the editor's own handling: no filter, no travel to its parents.
    if (editorKeys) static_cast<QObject*>(editorKeys)->event(e);
}

bool DataWindow::Impl::eventFilter(QObject* watched, QEvent* e)
{
    if (!editorKeys || watched != editorKeys) return false;
    if (e->type() == QEvent::KeyPress) {
        // A handler or a move in keyPress may have closed or replaced the editor; the key then
        // must not reach the old one, which is only waiting for deletion.
        if (!keyPress(static_cast<QKeyEvent*>(e)) && watched == editorKeys) static_cast<QObject*>(watched)->event(e);
        return true;
    }
    if (e->type() == QEvent::KeyRelease) keyRelease(static_cast<QKeyEvent*>(e));
    return false;
}

bool DataWindow::Impl::inside(const QWidget* w) const
{
    // The control itself counts as inside, and so does a popup parented to the editor, since
    // parentWidget crosses window borders; null is outside.
    for (; w; w = w->parentWidget())
        if (w == q) return true;
    return false;
}

void DataWindow::Impl::focusChanged(QWidget* old, QWidget* now)
{
    const bool wasIn = inside(old), isIn = inside(now);
    if (wasIn == isIn) {
        // The focus went to another widget of the same window instead of coming back, so the next
        // entry is a real getfocus.
        if (!isIn && now && now->window() == q->window()) awayToModal = false;
        return;
    }
    if (isIn) {
        ensureEditor();
        // Back from a dialog or popup: no getfocus, no selecting of the text, and held typing
        // stays held.
        if (awayToModal) {
            awayToModal = false;
            return;
        }
        releaseTyping();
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
        // A null widget, as when another application becomes active, counts as lent as well:
        // nothing is accepted and losefocus is not raised.
        awayToModal = true;
        return;
    }
    // The result is not used, as the focus has already gone; a refused text stays in the editor.
    accept();
    releaseTyping();
    fireVoid(q->losefocus);
}

QString DataWindow::Impl::objectName(const ObjectDef* o) const
{
    return o ? o->name : QString();
}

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
    // Kept for finishDrag, which measures the drag's length from globalPos.
    press.row = hit.row;
    press.object = hit.object;
    press.globalPos = e->globalPosition().toPoint();
    press.active = true;
    if (hit.object && hit.object->kind == ObjectDef::Button) {
        // A button acts on its own row; the current row stays.
        pressedButton = hit.object;
        pressedButtonRow = hit.row;
        view->redraw();
    } else if (hit.row > 0 && !(e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) {
        // With Ctrl or Shift held the click only selects (the window's
        // clicked handler); the current row stays.
        const bool focusable = isFocusable(hit.object, hit.row);
        // A cell that takes no focus changes only the row: with column 3 current, a click on such
        // a cell in row 5 asks for row 5, column 3.
        const int col = focusable ? layout.columnOf(*hit.object) : curCol;
        if (focusable) releaseTyping();
        const bool moved = userMove(hit.row, col);
        if (moved && focusable && hit.object->edit.kind == EditStyle::CheckBox) {
            toggleCheck(hit.object, hit.row);
        } else if (moved && !focusable && hit.object && hit.object->kind == ObjectDef::Column && editorW) {
            // A cell that takes no typing (a protected price): the current
            // column stays, and what is typed next goes into no cell.
            holdTyping();
        }
    }
    // Raised last, so the handler finds the current row already moved; it comes for buttons and
    // Ctrl or Shift clicks too.
    raiseClicked(pos, hit.row, hit.object, false);
}

void DataWindow::Impl::headerPress(QMouseEvent* e, const ObjectDef* column)
{
    if (e->button() != Qt::LeftButton) return;
    if (!inside(QApplication::focusWidget())) q->setFocus(Qt::MouseFocusReason);
    // Row 0 stands for the heading; without a heading object the name is empty.
    raiseClicked(e->position().toPoint(), 0, column ? layout.headingObject(*column) : nullptr, false);
}

void DataWindow::Impl::mouseRelease(QMouseEvent* e)
{
    e->accept();
    // The drag may belong to another DataWindow, so it is finished by its source, whose press
    // record holds the start.
    if (g_dragSource) {
        g_dragSource->d_->finishDrag(e->globalPosition().toPoint());
        return;
    }
    press.active = false;
    if (!pressedButton || !view) return;
    const ObjectDef* b = pressedButton;
    const long row = pressedButtonRow;
    // Cleared before the redraw and the click, so the button is no longer held as pressed while
    // handlers run.
    pressedButton = nullptr;
    pressedButtonRow = 0;
    view->redraw();
    const dw::View::Hit hit = view->hitTest(e->position().toPoint());
    // Sliding off the button, or onto the same button of another row, before letting go cancels
    // the click.
    if (hit.object == b && hit.row == row) clickButton(row, b);
}

void DataWindow::Impl::mouseDoubleClick(QMouseEvent* e)
{
    e->accept();
    if (e->button() != Qt::LeftButton || !view) return;
    const dw::View::Hit hit = view->hitTest(e->position().toPoint());
    raiseClicked(e->position().toPoint(), hit.row, hit.object, true);
}

void DataWindow::Impl::clickButton(long row, const ObjectDef* o)
{
    // A handler returning 1 here keeps buttonclicked from being raised.
    if (fire<int>(q->buttonclicking, 0, row, o->name) == 1) return;
    fireVoid(q->buttonclicked, row, 0L, o->name);
}

static DataWindow* dataWindowAt(QWidget* from, const QPoint& global)
{
    QWidget* top = from->window();
    // The source's own window is searched first, whatever other window lies over that point;
    // widgetAt then finds controls in other windows.
    QWidget* w = top->childAt(top->mapFromGlobal(global));
    if (!w) w = QApplication::widgetAt(global);
    for (; w; w = w->parentWidget())
        if (auto* dw = qobject_cast<DataWindow*>(w)) return dw;
    return nullptr;
}

void DataWindow::Impl::finishDrag(const QPoint& globalPos)
{
    // The drag state ends before the early returns below, so a drag that drops nowhere leaves
    // neither the flag nor the cursor behind.
    dragging = false;
    press.active = false;
    if (g_dragSource == q) {
        g_dragSource = nullptr;
        QApplication::restoreOverrideCursor();
    }
    // Too short to be a drag: from (100, 100) to (104, 103) is 7, which drops nothing when the
    // start distance is 10.
    if ((globalPos - press.globalPos).manhattanLength() < QApplication::startDragDistance()) return;
    DataWindow* target = dataWindowAt(q, globalPos);
    if (!target || !target->d_->view) return;
    // hitTest wants the target's surface coordinates. The target, which may be the source itself,
    // raises dragdrop with the source as its argument.
    const QPoint pos = target->d_->view->surface()->mapFromGlobal(globalPos);
    const dw::View::Hit hit = target->d_->view->hitTest(pos);
    fireVoid(target->dragdrop, q, hit.row, target->d_->objectName(hit.object));
}

} // namespace rt
