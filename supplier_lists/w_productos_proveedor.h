#pragma once
// The suppliers' price-list window: a maximized sheet of the frame with its title and the
// picture that leads back to the launcher.

#include "runtime/ui/window.h"

namespace rt {
class Picture;
}

class w_productos_proveedor : public rt::Window {
    Q_OBJECT
public:
    w_productos_proveedor();

    rt::Picture* p_menu;
};
