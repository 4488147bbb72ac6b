#pragma once
// The cost-correction window: a maximized sheet of the frame with its title and the
// picture that leads back to the launcher.

#include "runtime/ui/window.h"

namespace rt {
class Picture;
}

class w_arreglo_costos : public rt::Window {
    Q_OBJECT
public:
    w_arreglo_costos();

    rt::Picture* p_menu;
};
