#pragma once
// The sale window: a maximized sheet without a title, with the picture that
// leads back to the launcher, hidden on a workstation whose role is "2".

#include "runtime/ui/window.h"

namespace rt {
class Picture;
}

class w_nueva_venta : public rt::Window {
    Q_OBJECT
public:
    w_nueva_venta();

    rt::Picture* p_menu;

protected:
    void onOpen() override;
};
