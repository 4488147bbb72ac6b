#include "w_importacion.h"

#include "app/conventions.h"
#include "app/menupicture.h"
#include "app/w_barra_progreso.h"
#include "runtime/sheet/workbook.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "runtime/ui/clipboard.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/filedialog.h"
#include "runtime/ui/layout.h"
#include "runtime/ui/messagebox.h"

#include <QElapsedTimer>
#include <QScopeGuard>

using rt::Value;

namespace {

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);

const QString kFilter = QStringLiteral(
    "Archivos de Microsoft Office Excel 2003(*.xls ),*.xls, Archivos de Microsoft Office Excel 2013(*.xlsx ),*.xlsx");
const QString kErrorPlanilla = QStringLiteral("Error al importar la planilla");

rt::StaticText* label(rt::Window* w, const char* name, const QString& text)
{
    auto* st = new rt::StaticText(w, QString::fromLatin1(name), text);
    st->setFont(rt::makeFont(QStringLiteral("Tahoma"), 10, true));
    rt::setColors(st, kWhite, kBlack);
    return st;
}

rt::Picture* excelPicture(rt::Window* w, const char* name)
{
    auto* p = new rt::Picture(w, QString::fromLatin1(name), QStringLiteral("excel.jpg"));
    p->setFocusPolicy(Qt::NoFocus);
    return p;
}

// The message of a clipboard import's failure code, with its title; a code
// without one gives an empty text.
std::pair<QString, QString> importCodeMessage(long code)
{
    switch (code) {
    case -1:
        return {QStringLiteral("Atención"),
                QStringLiteral("Ninguna fila o el valor de la fila inicial suministrada es mayor que el número de filas de la cadena")};
    case -3:
        return {QStringLiteral("Error"), QStringLiteral("Argumento Inválido..!!")};
    case -4:
        return {QStringLiteral("Error"), QStringLiteral(" Entrada Inválida..!!")};
    case -13:
        return {QStringLiteral("Error"), QStringLiteral(" Datawindows no soporta importación de datos..!!")};
    case -14:
        return {QStringLiteral("Error"), QStringLiteral(" Al resolver Datawindows anidado..!!")};
    default:
        return {};
    }
}

} // namespace

w_importacion::w_importacion() : rt::Window(QStringLiteral("w_importacion"))
{
    setWindowTitle(QStringLiteral("Importar Archivos"));
    setDesignSize(3579, 2684);
    rt::setColors(this, kWhite, kBlack);

    pb_guardar = new rt::PictureButton(this, QStringLiteral("pb_guardar"), QStringLiteral("Guardar"), QStringLiteral("boton.png"));
    pb_guardar->setFont(rt::makeFont(QStringLiteral("Tahoma"), 10));
    rt::setColors(pb_guardar, kWhite);
    place(pb_guardar, 2665, 2396, 448, 128);
    st_2 = label(this, "st_2", QStringLiteral("Clientes"));
    place(st_2, 850, 360, 315, 64);
    p_1 = excelPicture(this, "p_1");
    place(p_1, 859, 80, 315, 268);
    p_menu = createMenuPicture(this, 69, 56);
    dw_importacion = new rt::DataWindow(this, QStringLiteral("dw_importacion"));
    dw_importacion->setDataObject(QStringLiteral("d_importacion_productos"));
    dw_importacion->setVScrollBar(true);
    dw_importacion->setHScrollBar(true);
    dw_importacion->setBorder(true);
    rt::setColors(dw_importacion, kBlack, kWhite);
    place(dw_importacion, 50, 500, 3195, 1848);
    st_1 = label(this, "st_1", QStringLiteral("Productos"));
    place(st_1, 306, 360, 402, 64);
    p_productos = excelPicture(this, "p_productos");
    place(p_productos, 315, 80, 315, 268);

    setTabOrder(dw_importacion, pb_guardar);
    dw_importacion->setTransObject(&rt::sqlca());

    p_1->clicked = [this] { p_1_clicked(); };
    p_productos->clicked = [this] { p_productos_clicked(); };
    pb_guardar->clicked = [this] { pb_guardar_clicked(); };
}

void w_importacion::onResize(int widthUnits, int)
{
    const QRect g = dw_importacion->geometry();
    const int x = rt::layoutToPixels(50, Qt::Horizontal);
    const int width = rt::layoutToPixels(widthUnits - 50, Qt::Horizontal);
    dw_importacion->setGeometry(x, g.y(), std::max(0, width), g.height());
}

bool w_importacion::chooseFile(QString& path, QString& fileName)
{
    return rt::getFileOpenName(QStringLiteral("Abrir Archivo"), path, fileName, QStringLiteral("XLS"), kFilter) >= 1;
}

bool w_importacion::readBlock(app::Save& save, const QString& path, const QString& fileName)
{
    const rt::sheet::Workbook book = rt::sheet::Workbook::open(path);
    if (!book.isOpen()) {
        save.fail(QStringLiteral("Atención"), QStringLiteral("No se puede leer el archivo ") + fileName + book.error());
        return false;
    }
    // The block of filled cells around the active cell of the active sheet,
    // as the workbook was saved.
    const rt::sheet::Sheet sheet = book.sheet(book.activeSheet());
    const rt::sheet::CellAddress at = sheet.activeCell();
    const QString block = sheet.isValid() && at.row > 0 ? sheet.currentRegionText(at.row, at.column) : QString();
    if (block.isNull()) {
        save.fail(kErrorPlanilla);
        return false;
    }
    rt::setClipboardText(block);
    const long r = dw_importacion->importClipboard(2);
    const auto [title, text] = importCodeMessage(r);
    if (!text.isEmpty()) {
        rt::setClipboardText(QString());
        // Held by the save: shown after its rollback, before its own message.
        app::showMessage(title, text);
        save.fail(kErrorPlanilla);
        return false;
    }
    if (auto* w = w_barra_progreso::instance())
        w->estatus->setText(QStringLiteral("Artículo(s) ingresados satisfactoriamente "));
    rt::setClipboardText(QString());
    if (r < 0) {
        save.fail();
        return false;
    }
    return true;
}

void w_importacion::readBackOnLostCommit(app::Save& save)
{
    // Whether the commit whose answer was lost stored the rows cannot be
    // known here: on the new connection the grid reads its table back, so
    // that it shows what is stored (the unsaved rows and edits are dropped),
    // and the save then reports its failure.
    save.setReloadOnLostCommit([this] {
        dw_importacion->setTransObject(&rt::sqlca());
        dw_importacion->retrieve();
        shownStored_ = true;
    });
}

void w_importacion::startImport()
{
    // A connection the server closed since the last action is made again.
    app::freshConnection();
    dw_importacion->setTransObject(&rt::sqlca());
    shownStored_ = false;
}

void w_importacion::emptyGridAfterFailure(const app::Save& save)
{
    // A failed import leaves nothing that "Guardar" could write: the sheet's
    // rows go, so that the file can be imported again. (After a commit
    // whose answer was lost the grid shows the stored table instead.)
    if (save.failed() && !shownStored_) dw_importacion->reset();
}

std::optional<Value> w_importacion::NameIds::idOf(const Value& name)
{
    // A name given (even an empty one) and no name at all are told apart.
    const QString key = name.isNull() ? QString() : QStringLiteral("=") + name.toString();
    if (auto it = ids_.constFind(key); it != ids_.constEnd()) return it.value();
    const std::optional<Value> id = idByName(table_, name);
    if (id) ids_.insert(key, *id);   // a failed read is not kept
    return id;
}

std::optional<Value> w_importacion::idByName(const QString& table, const Value& name)
{
    QList<Value> row{Value()};
    rt::sqlca().selectInto(QStringLiteral("SELECT MIN(ID) FROM ") + table
                               + QStringLiteral(" WHERE NOMBRE = ? HAVING COUNT(*) = 1"),
                           {name}, &row);
    if (rt::sqlca().sqlCode() < 0) return std::nullopt;
    return row.value(0);
}

void w_importacion::p_1_clicked()
{
    dw_importacion->reset();
    QString path, fileName;
    if (!chooseFile(path, fileName)) return;
    // Whatever happens from here on, the clipboard does not keep the block.
    const auto emptyClipboard = qScopeGuard([] { rt::setClipboardText(QString()); });
    dw_importacion->setDataObject(QStringLiteral("d_importacion_clientes"));
    startImport();
    app::Save save;
    readBackOnLostCommit(save);
    const auto emptyOnFailure = qScopeGuard([this, &save] { emptyGridAfterFailure(save); });

    w_barra_progreso* bar = w_barra_progreso::open();
    bar->estatus->setText(QStringLiteral("Guardando Clientes "));

    rt::sqlca().execute(QStringLiteral("delete from cliente"));
    if (!save.checkCode(QStringLiteral("Error al eliminar clientes"))) return;
    rt::yield();
    if (!readBlock(save, path, fileName)) return;

    const long n = dw_importacion->rowCount();
    if (auto* w = w_barra_progreso::instance()) w->cantidad_total = n;
    rt::yield();
    // Each distinct town and price-list name is looked up once for the
    // whole import; the progress shows (and the events are handled) at most
    // every 10 ms, and at the last row.
    NameIds towns(QStringLiteral("localidad")), lists(QStringLiteral("listaprecio"));
    QElapsedTimer sinceYield;
    sinceYield.start();
    for (long i = 1; i <= n; ++i) {
        if (i == n || sinceYield.elapsed() >= 10) {
            if (auto* w = w_barra_progreso::instance()) {
                w->estatus->setText(QStringLiteral("Cliente %1 de %2").arg(i).arg(n));
                w->wf_cambiar_cantidad(i);
            }
            rt::yield();
            sinceYield.start();
        }
        const Value town = dw_importacion->getItem(i, QStringLiteral("localidad_cliente"));
        const Value list = dw_importacion->getItem(i, QStringLiteral("lista_cliente"));
        const Value enabled = dw_importacion->getItem(i, QStringLiteral("habilitado_cliente"));
        const long flag = !enabled.isNull() && enabled.toString() == u"Habilitada" ? 1 : 0;
        const std::optional<Value> townId = towns.idOf(town);
        const std::optional<Value> listId = townId ? lists.idOf(list) : std::nullopt;
        if (!townId || !listId) {
            save.fail(kErrorPlanilla + QStringLiteral(". ") + rt::sqlca().sqlErrText());
            return;
        }
        dw_importacion->setItem(i, QStringLiteral("habilitado"), Value(flag));
        dw_importacion->setItem(i, QStringLiteral("listaprecio"), *listId);
        dw_importacion->setItem(i, QStringLiteral("localidad"), *townId);
        // The import gives no customer a seller.
        dw_importacion->setItem(i, QStringLiteral("vendedor"), Value());
    }

    if (!save.check(dw_importacion->update() >= 1, kErrorPlanilla)) return;
    rt::yield();
    // The imported rows are now what is stored: "Guardar" writes only later edits.
    save.finish(QStringLiteral("Importacion Ok"), [this] { dw_importacion->resetUpdate(); });
}

void w_importacion::pb_guardar_clicked()
{
    // The text being typed is taken (or refused, with its box) before the
    // first write.
    if (dw_importacion->acceptText() < 0) return;
    // A connection the server closed since the last action is made again.
    app::freshConnection();
    dw_importacion->setTransObject(&rt::sqlca());
    app::Save save;
    readBackOnLostCommit(save);
    // The edits stay in the grid for another try.
    if (!save.check(dw_importacion->update(false) >= 1, QStringLiteral("Error al guardar"))) return;
    save.finish(QStringLiteral("Grabación Ok"), [this] { dw_importacion->resetUpdate(); });
}
