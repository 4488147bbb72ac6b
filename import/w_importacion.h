#pragma once
// The customer and product spreadsheet import window: a maximized sheet of the frame with its title and the
// picture that leads back to the launcher.

#include "runtime/ui/window.h"

namespace rt {
class Picture;
}

class w_importacion : public rt::Window {
    Q_OBJECT
public:
    w_importacion();

    rt::Picture* p_menu;
};
