#pragma once
// The import window: replaces the customer table, or the product table and
// the product-supplier links, with the rows of a spreadsheet. Each import
// empties its tables, moves the block of cells around the saved active cell
// of the workbook's active sheet through the clipboard into the grid, turns
// the names it holds into ids row by row and inserts the grid's rows, all in
// one transaction. The grid then shows what was imported, and "Guardar"
// stores the edits made in it afterwards.

#include "runtime/ui/datawindow.h"
#include "runtime/ui/window.h"

#include <QHash>
#include <optional>

namespace app {
class Save;
}
namespace rt {
class Picture;
class PictureButton;
class StaticText;
} // namespace rt

class w_importacion : public rt::Window {
    Q_OBJECT
public:
    w_importacion();

    rt::PictureButton* pb_guardar;
    rt::StaticText* st_2;
    rt::Picture* p_1;
    rt::Picture* p_menu;
    rt::DataWindow* dw_importacion;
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
    bool readBlock(app::Save& save, const QString& path, const QString& fileName);
    // A connection lost on the save's commit leaves unknown whether it was
    // stored: the grid then reads its table back on the new connection
    // before the commit's failure is told.
    void readBackOnLostCommit(app::Save& save);
    // The start of an import: sqlca connected afresh, the grid bound to it.
    void startImport();
    // After a failed import the grid is emptied (unless it shows the table
    // read back after a lost commit's answer).
    void emptyGridAfterFailure(const app::Save& save);
    bool shownStored_ = false;
    // The id of the one row of `table` whose NOMBRE equals name: null when
    // none or several match. nullopt when the read failed.
    static std::optional<rt::Value> idByName(const QString& table, const rt::Value& name);
    // idByName of one table, each distinct name read once.
    class NameIds {
    public:
        explicit NameIds(QString table) : table_(std::move(table)) {}
        std::optional<rt::Value> idOf(const rt::Value& name);

    private:
        QString table_;
        QHash<QString, rt::Value> ids_;
    };
    // Links a product to every supplier named in names (comma-separated,
    // each name taken as it stands); false when a statement failed.
    static bool linkSuppliers(qint64 product, const QString& names);
};
