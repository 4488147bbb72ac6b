#pragma once
// The frame: the program's only top-level window. Its open handler places
// it and opens the first sheet by the workstation's role: the launcher for
// tipo "1", the sale window for any other value.

#include "runtime/ui/frame.h"

class m_menu_general;

class w_principal : public rt::Frame {
    Q_OBJECT
public:
    w_principal();
    m_menu_general* menu;

protected:
    void onOpen() override;
};
