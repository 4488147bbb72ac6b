#pragma once
// The keyboard's state as the windows ask for it: key codes of the
// workstation keyboard (13 Enter, 9 Tab, 8 Backspace, 16 Shift, 17 Ctrl,
// 38 Up, 40 Down, 46 Delete, 112 F1 ...) and whether a key is down now.
//
// Qt has no query of the physical keyboard, so the layer follows the key
// events the application receives: installKeyTracker() puts an event filter
// on the application that records presses and releases, and a handler
// raised for a key press sees that key as down.

#include <Qt>

class QKeyEvent;

namespace rt {

namespace key {
constexpr int Backspace = 8;
constexpr int Tab = 9;
constexpr int Enter = 13;
constexpr int Shift = 16;
constexpr int Control = 17;
constexpr int Escape = 27;
constexpr int PageUp = 33;
constexpr int PageDown = 34;
constexpr int End = 35;
constexpr int Home = 36;
constexpr int Left = 37;
constexpr int Up = 38;
constexpr int Right = 39;
constexpr int Down = 40;
constexpr int Insert = 45;
constexpr int Delete = 46;
constexpr int F1 = 112;
} // namespace key

// Installs the application-wide tracker (idempotent; needs a QApplication).
void installKeyTracker();
// True while the key with that code is held down (or is the key whose press
// is being handled right now).
bool keyDown(int keyCode);
// The workstation key code of a Qt key (0 when it has none).
int keyCodeOf(int qtKey);
// The modifier flags as the handlers receive them: 1 Shift, 2 Ctrl.
int keyFlagsOf(Qt::KeyboardModifiers m);
// For tests and for the layer's own dispatch: marks a key down or up.
void setKeyDown(int keyCode, bool down);
void clearKeys();

} // namespace rt
