#pragma once
// The launcher: a sheet with a picture per business window and, in its
// top-right corner, the caption of row 2 of `parametros`, read again on
// every opening. A click on a picture switches to that window; the labels
// under the pictures take no clicks. Three entries are hidden for good.

#include "runtime/ui/window.h"

namespace rt {
class Picture;
class StaticText;
} // namespace rt

class w_menu : public rt::Window {
    Q_OBJECT
public:
    w_menu();

    rt::StaticText* st_base;
    rt::StaticText* st_12;
    rt::Picture* p_8;
    rt::StaticText* st_11;
    rt::Picture* p_7;
    rt::StaticText* st_10;
    rt::Picture* p_6;
    rt::Picture* p_5;
    rt::StaticText* st_9;
    rt::StaticText* st_8;
    rt::StaticText* st_7;
    rt::Picture* p_4;
    rt::StaticText* st_6;
    rt::StaticText* st_5;
    rt::Picture* p_3;
    rt::StaticText* st_4;
    rt::Picture* p_2;
    rt::StaticText* st_3;
    rt::StaticText* st_2;
    rt::StaticText* st_1;
    rt::Picture* p_1;
    rt::Picture* p_compra;
    rt::Picture* p_nueva_venta;

protected:
    void onOpen() override;
    void onResize(int widthUnits, int heightUnits) override;
};
