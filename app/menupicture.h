#pragma once
// The back-to-launcher picture `p_menu` that every business window carries.

#include <functional>

namespace rt {
class Picture;
class Window;
} // namespace rt

namespace app {

// Who makes the launcher: the shell says so when it opens the frame, so that
// the business windows need not know the launcher.
void setLauncher(std::function<rt::Window*()> make);

} // namespace app

// `p_menu` at (x, y): "menu.png" at its own size; a click opens the launcher
// and closes the window, without any question. Does nothing while no
// launcher is set (a window opened on its own, as the tests do).
rt::Picture* createMenuPicture(rt::Window* window, int x, int y);
