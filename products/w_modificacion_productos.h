#pragma once
// The product maintenance window: a maximized sheet of the frame with every
// active product in an editable grid (cost, the four list percentages, the
// price of the chosen list, stock as boxes and loose units, warehouse,
// category, packing data), the buttons "Lista 1" to "Lista 4" that choose
// which list price the grid shows, a search box that filters the grid (or,
// on the expiry page, the expiry list), and three detail pages for the
// current product: its supplier links, its purchase batches that expire
// within 90 days and its stock movements.
//
// Edits wait in the lists until "Guardar" stores them all in one
// transaction (w_modificacion_productos_guardar.cpp), journaling the opening
// stock of new products and every stock edit; only "Stock 0" and the removal
// of a stored supplier link ("-") write to the database by themselves, each
// committing at once.

#include "runtime/core/value.h"
#include "runtime/ui/window.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace rt {
class DataWindow;
class Picture;
class PictureButton;
class CommandButton;
class StaticText;
class Tab;
} // namespace rt

class w_modificacion_productos : public rt::Window {
    Q_OBJECT
public:
    w_modificacion_productos();

    // The controls, in the order the window creates them.
    rt::PictureButton* pb_stock;
    rt::PictureButton* pb_4;
    rt::PictureButton* pb_3;
    rt::PictureButton* pb_2;
    rt::PictureButton* pb_1;
    rt::PictureButton* pb_agregar;
    rt::PictureButton* pb_eliminar;
    rt::DataWindow* dw_ingreso_producto;
    rt::Tab* tab_1;
    rt::PictureButton* pb_guardar;
    rt::Picture* p_menu;
    QWidget* ln_lista1;
    QWidget* ln_lista2;
    QWidget* ln_lista3;
    QWidget* ln_lista4;

    // The pages of tab_1 and their controls.
    QWidget* tabpage_productos;
    rt::DataWindow* dw_productos;
    QWidget* tabpage_proveedores;
    rt::StaticText* st_producto;
    rt::CommandButton* cb_2;   // "-"
    rt::CommandButton* cb_1;   // "+"
    rt::DataWindow* dw_proveedor;
    QWidget* tabpage_vencimientos;
    rt::DataWindow* dw_vencimientos;
    QWidget* tabpage_movimientos;
    rt::StaticText* st_producto_movimiento;
    rt::DataWindow* dw_movimientos;

    // The lists by their roles; idw_activa is the one the search box filters.
    rt::DataWindow* idw_productos = nullptr;
    rt::DataWindow* idw_proveedores = nullptr;
    rt::DataWindow* idw_vencimientos = nullptr;
    rt::DataWindow* idw_activa = nullptr;
    rt::DataWindow* idw_movimientos = nullptr;

    // The price list the grid's "Precio " shows (1 to 4).
    int ii_lista = 1;

    // The stock in units of the current row from its boxes, loose units and
    // units per box (an empty cell counts 0).
    void wf_stock_actual();
    void wf_stock_maximo();
    void wf_stock_minimo();
    // Loads the list of page ai_indice (2 links, 3 expiring batches, 4 stock
    // movements) for the current product and writes its description into
    // the pages' labels.
    void wf_seleccionar(int ai_indice);

    // Runs in the save right after the locking read of a product's stored
    // stock (for a test that acts as another workstation just then).
    inline static std::function<void(long long productId)> afterStockRead;

    // The fingerprints of a block of stored products (w_modificacion_productos_releer.cpp):
    // the block's (its rows' folded, and their count) and, once a save has
    // read them, each row's by product id.
    struct StoredBlock {
        qint64 fold = 0;
        qint64 count = 0;
        bool rowsKnown = false;
        QHash<long long, qint64> rows;
    };
    // What a successful save leaves in the grid (w_modificacion_productos_guardar.cpp):
    // the products it wrote, each with its grid row's id (0 for a product
    // the grid does not hold, whose batch date only was written), and the
    // rows it did not store (new rows nobody filled in).
    struct SavedRows {
        QHash<long long, qint64> written;
        std::vector<qint64> unstored;
    };

protected:
    void onOpen() override;
    void onResize(int widthUnits, int heightUnits) override;

private:
    // --- product grid ---
    int dw_productos_itemchanged(long row, const QString& column, const QString& data);
    void dw_productos_clicked(long row);
    void dw_productos_rowfocuschanged(std::optional<long> currentRow);
    // The stock in units from its boxes and loose units columns.
    void stockFromBoxes(const char* boxes, const char* loose, const char* units);
    // Chooses the list whose price the grid shows, and marks its button.
    void chooseList(int list);
    // Gives every row the chosen list (the price column reads it); the
    // rows' change marks stay as they were.
    void showChosenList();
    // The same for the given rows of the grid (shown rows, by number).
    void showChosenList(const std::vector<long>& rows);

    // --- search box ---
    int dw_ingreso_producto_ue_tecla(int key, int keyflags);
    void dw_ingreso_producto_editchanged(const QString& data);
    void dw_ingreso_producto_clicked(const QString& object);
    void setSearchText(long row, const QString& text);
    // Puts `filter` on a list; the product grid keeps showing the chosen list.
    void filterList(rt::DataWindow* list, const QString& filter);

    // --- commands ---
    void pb_agregar_clicked();
    void pb_eliminar_clicked();
    void pb_stock_clicked();

    // --- detail pages ---
    void tab_1_selectionchanged(int newIndex);
    void cb_1_clicked();
    void cb_2_clicked();
    void pickListLine(long row);
    int dw_proveedor_itemchanged(long row, const QString& column, const QString& data);
    // The code of a supplier's list line (empty when no line has that id).
    rt::Value listLineCode(long long line);

    // --- save (w_modificacion_productos_guardar.cpp) ---
    void pb_guardar_clicked();
    // The lists read again after a commit whose outcome is unknown, so that
    // the screen shows what is stored; with the products a successful save
    // wrote (by id), only what may differ from what is stored is read
    // again (readChangedProducts), and every product when that cannot tell.
    void reloadAfterSave(const SavedRows* saved = nullptr);

    // --- reading the products (w_modificacion_productos_releer.cpp) ---
    // Every active product into the grid; a failed read connects again and
    // reads once more when `retry`. The fingerprints of the stored rows are
    // taken just before.
    void readEveryProduct(bool retry);
    // After a committed save: the products it wrote and those whose stored
    // row changed, appeared or left the active ones since the grid read them
    // (another workstation's edits) are read again, the rows it left
    // unstored go, and the grid is filtered and sorted as after reading
    // every product. False, with the grid as it was, when that cannot be
    // told (no fingerprints, a failed read, too many rows to read one by
    // one): then the caller reads every product.
    bool readChangedProducts(const SavedRows& saved);
    // The fingerprints of the stored products as the grid last read them,
    // by block of ids (StoredBlock). Not known before a read of every
    // product, nor after a failed one.
    QHash<long long, StoredBlock> stored_;
    bool storedKnown_ = false;
    // The grid row (by row id) of each stored product it holds.
    QHash<long long, qint64> productRows_;
};
