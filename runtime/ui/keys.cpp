/*
 * Keeps one set of pressed key codes in step with the application's key events and answers
 * keyDown() from it. The tracker translates a Qt key through keyCodeOf(), adds or removes the
 * code, then lets the event go on to its receiver. Until installKeyTracker() has run, only
 * setKeyDown() and clearKeys() change the set.
 */
#include "keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QObject>
#include <set>

namespace rt {

namespace {

std::set<int>& pressed()
{
    static std::set<int> keys;
    return keys;
}

class KeyTracker : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
            auto* k = static_cast<QKeyEvent*>(e);
            const int code = keyCodeOf(k->key());
            if (code != 0) setKeyDown(code, e->type() == QEvent::KeyPress);
            // The event's modifiers have the last word on Shift and Control, so a change that was
            // missed is put right by the next key event.
            setKeyDown(key::Shift, k->modifiers() & Qt::ShiftModifier);
            setKeyDown(key::Control, k->modifiers() & Qt::ControlModifier);
        } else if (e->type() == QEvent::ApplicationDeactivate) {
            // Releases made while another application is active do not arrive here; without this,
            // keys held at the switch would stay down.
            clearKeys();
        }
        return QObject::eventFilter(o, e);
    }
};

} // namespace

void installKeyTracker()
{
    static KeyTracker* tracker = nullptr;
    // Without an application the pointer stays null, so a later call can still install the
    // tracker.
    if (tracker || !qApp) return;
    tracker = new KeyTracker(qApp);
    qApp->installEventFilter(tracker);
}

bool keyDown(int keyCode)
{
    return pressed().count(keyCode) > 0;
}

void setKeyDown(int keyCode, bool down)
{
    if (down) pressed().insert(keyCode);
    else pressed().erase(keyCode);
}

void clearKeys()
{
    pressed().clear();
}

int keyCodeOf(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Backspace: return key::Backspace;
    // Qt reports Shift+Tab as Backtab; both give 9.
    case Qt::Key_Tab: case Qt::Key_Backtab: return key::Tab;
    case Qt::Key_Return: case Qt::Key_Enter: return key::Enter;
    case Qt::Key_Shift: return key::Shift;
    case Qt::Key_Control: return key::Control;
    case Qt::Key_Escape: return key::Escape;
    case Qt::Key_PageUp: return key::PageUp;
    case Qt::Key_PageDown: return key::PageDown;
    case Qt::Key_End: return key::End;
    case Qt::Key_Home: return key::Home;
    case Qt::Key_Left: return key::Left;
    case Qt::Key_Up: return key::Up;
    case Qt::Key_Right: return key::Right;
    case Qt::Key_Down: return key::Down;
    case Qt::Key_Insert: return key::Insert;
    case Qt::Key_Delete: return key::Delete;
    default: break;
    }
    // F5 gives 112 + 4 = 116.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return key::F1 + (qtKey - Qt::Key_F1);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return qtKey;          // '0'..'9' = 48..57
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return qtKey;          // 'A'..'Z' = 65..90
    return 0;
}

int keyFlagsOf(Qt::KeyboardModifiers m)
{
    int f = 0;
    if (m & Qt::ShiftModifier) f |= 1;
    if (m & Qt::ControlModifier) f |= 2;
    return f;
}

} // namespace rt
