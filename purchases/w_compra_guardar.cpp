// The purchase recording: the save button "Guardar" of the purchase window.
#include "w_compra.h"

void w_compra::pb_2_clicked()
{
}
