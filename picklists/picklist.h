#pragma once
// The frame both pick lists are built on: a modal dialog with a search box
// (d_ingreso_cliente) over a one-column list, and the buttons "Cancelar" and
// "Aceptar". The list is read once when the dialog opens; typing filters the
// rows held in memory ("lower (descripcion) like '%<text>%'", the text going
// in only through the quoting helper, % and _ staying wildcards) and sorts
// them by description; after every filter the first row shown is current.
//
// Enter in the list, a double click in it and "Aceptar" accept the current
// row: the dialog closes giving back that row's `id`, or 0 when no row is
// shown. "Cancelar" and the close box give back 0.

#include "runtime/core/value.h"
#include "runtime/ui/window.h"

#include <QList>
#include <memory>

namespace rt {
class DataWindow;
class PictureButton;
} // namespace rt

namespace app {
class SearchBox;
}

namespace picklists {

// Positions of one pick list, in layout units.
struct PickListLayout {
    QString name;          // the window's name
    QString title;
    QString dataObject;    // the list's data object
    int width = 0;         // the dialog's design width (its height is 1780)
    int buttonsX = 0;      // x of both buttons
    int searchX = 0;       // x of the search box
    int listWidth = 0;     // width of the list
};

class PickList : public rt::Window {
    Q_OBJECT
public:
    ~PickList() override;

    // The controls, in the order the dialog creates them.
    rt::PictureButton* pb_cancelar;
    rt::PictureButton* pb_2;                // "Aceptar"
    rt::DataWindow* dw_ingreso_cliente;     // the search box
    rt::DataWindow* dw_producto;            // the list

    // The id of the accepted row: the dialog's result (0 until a row is accepted).
    qint32 il_producto = 0;

    // Accepts the list's current row and closes (0 when no row is shown).
    void ue_aceptar();

protected:
    explicit PickList(const PickListLayout& layout);
    // Reads the list (reconnecting once when the first read fails).
    void load(const QList<rt::Value>& args, bool disconnectFirst);

private:
    std::unique_ptr<app::SearchBox> search_;
};

} // namespace picklists
