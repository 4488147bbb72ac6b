#pragma once
// The cost-correction window: the sale lines of a chosen month whose stored
// unit cost differs, at 2 decimal places, from the cost their price without
// margin gives back through the product's markup for the customer's price
// list; "Corregir" writes that expected cost into every listed line, in one
// transaction.

#include "runtime/ui/window.h"

namespace rt {
class CommandButton;
class DataWindow;
class Picture;
} // namespace rt

class w_arreglo_costos : public rt::Window {
    Q_OBJECT
public:
    w_arreglo_costos();

    rt::Picture* p_menu;
    rt::CommandButton* cb_corregir;
    rt::DataWindow* dw_renglones;
    rt::DataWindow* dw_meses;

protected:
    void onOpen() override;

private:
    int dw_meses_itemchanged(long row, const QString& column, const QString& data);
    void cb_corregir_clicked();
    // The lines of the month chosen whose cost is to be corrected.
    void readLines();
    QString month_;
};
