#pragma once
// The repair window: a maximized sheet of the frame with its title and the
// picture that leads back to the launcher.

#include "runtime/ui/window.h"

namespace rt {
class Picture;
}

class w_configuracion : public rt::Window {
    Q_OBJECT
public:
    w_configuracion();

    rt::Picture* p_menu;
};
