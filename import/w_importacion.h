#pragma once
// The import window: replaces the customer table, or the product table and
// the product-supplier links, with the rows of a spreadsheet. Each import
// empties its tables, moves the block of cells around the saved active cell
// of the workbook's active sheet through the clipboard into the grid, turns
// the names it holds into ids row by row and inserts the grid's rows, all in
// one transaction. The grid then shows what was imported, and "Guardar"
// stores the edits made in it afterwards.

#include "runtime/data/datastore.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/window.h"

#include <optional>

namespace rt {
class Picture;
class PictureButton;
class StaticText;
} // namespace rt

// The window's grid. A statement of its update that fails is told with the
// layer's own database-error box, which the window shows only once its
// transaction has been rolled back.
class ImportGrid : public rt::DataWindow {
    Q_OBJECT
public:
    ImportGrid(QWidget* parent, const QString& name);
    using rt::DataWindow::showDbError;
};

class w_importacion : public rt::Window {
    Q_OBJECT
public:
    w_importacion();

    rt::PictureButton* pb_guardar;
    rt::StaticText* st_2;
    rt::Picture* p_1;
    rt::Picture* p_menu;
    ImportGrid* dw_importacion;
    rt::StaticText* st_1;
    rt::Picture* p_productos;

protected:
    void onResize(int widthUnits, int heightUnits) override;

private:
    void p_1_clicked();
    void p_productos_clicked();
    void pb_guardar_clicked();

    // The file dialog of both imports; false when no file was chosen.
    static bool chooseFile(QString& path, QString& fileName);
    // Reads the workbook and imports the block around its active cell into
    // the grid (its heading row skipped). On failure it has rolled back,
    // closed the progress window and told the user; false then.
    bool readBlock(const QString& path, const QString& fileName);
    // A failure of an import: rollback, progress window closed, then the
    // boxes under title (the layer's database-error box held during the
    // update first).
    void fail(const QStringList& boxes, const QString& title = QStringLiteral("Error"));
    // The tested commit of an import or a save. On failure: rollback,
    // progress window closed and "Error al confirmar los cambios. " with the
    // database's text. When the connection was lost on the commit, whether
    // it was stored cannot be known here: the window connects again and reads
    // the grid's table back before that message, so that the grid shows what
    // is stored (the unsaved rows and edits are dropped).
    bool commitOrReload();
    // The id of the one row of `table` whose NOMBRE equals name: null when
    // none or several match. nullopt when the read failed.
    static std::optional<rt::Value> idByName(const QString& table, const rt::Value& name);
    // Links a product to every supplier named in names (comma-separated,
    // each name taken as it stands); false when a statement failed.
    static bool linkSuppliers(qint64 product, const QString& names);

    // The database error of the grid's last failed update, held until the
    // transaction has been rolled back.
    std::optional<rt::DbError> heldError_;
};
