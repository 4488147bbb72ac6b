/*
 * Keeps one launcher factory for the whole program, which setLauncher stores and each menu
 * picture's click handler calls.
 */
#include "menupicture.h"

#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

namespace {
std::function<rt::Window*()>& launcher()
{
    static std::function<rt::Window*()> make;
    return make;
}
} // namespace

void app::setLauncher(std::function<rt::Window*()> make) { launcher() = std::move(make); }

rt::Picture* createMenuPicture(rt::Window* window, int x, int y)
{
    auto* p_menu = new rt::Picture(window, QStringLiteral("p_menu"), QStringLiteral("menu.png"), true);
    rt::Window::place(p_menu, x, y);
    p_menu->clicked = [window] {
        // Looked up at click time, so a launcher set after the picture was made still works.
        if (launcher()) rt::switchSheet(window, launcher()());
    };
    return p_menu;
}
