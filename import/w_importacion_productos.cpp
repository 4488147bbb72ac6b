// The product import of the import window: replaces every product and every
// product-supplier link with the rows of a product sheet. Each row names its
// category, its warehouse and its suppliers (comma-separated in one cell);
// the names become ids on the row, and each named supplier a link.
#include "w_importacion.h"

#include "app/conventions.h"
#include "app/supplierlinks.h"
#include "app/w_barra_progreso.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "runtime/ui/clipboard.h"
#include "runtime/ui/controls.h"

#include <QScopeGuard>

using rt::Value;

bool w_importacion::linkSuppliers(qint64 product, const QString& names)
{
    // Every name between two commas, as it stands (a blank after a comma
    // belongs to the next name); a comma at the end adds an empty name.
    const QStringList parts = names.split(u',');
    for (const QString& name : parts) {
        const std::optional<Value> supplier = idByName(QStringLiteral("proveedor"), Value(name));
        if (!supplier) return false;
        // A name that matches no supplier, or several, makes no link.
        if (supplier->isNull()) continue;
        if (!app::supplierlinks::addIfMissing(Value(product), *supplier)) return false;
    }
    return true;
}

void w_importacion::p_productos_clicked()
{
    dw_importacion->reset();
    dw_importacion->setDataObject(QStringLiteral("d_importacion_productos"));
    dw_importacion->setTransObject(&rt::sqlca());
    QString path, fileName;
    if (!chooseFile(path, fileName)) return;
    // Whatever happens from here on, the clipboard does not keep the block.
    const auto emptyClipboard = qScopeGuard([] { rt::setClipboardText(QString()); });
    startImport();
    app::Save save;
    readBackOnLostCommit(save);
    const auto emptyOnFailure = qScopeGuard([this, &save] { emptyGridAfterFailure(save); });

    w_barra_progreso* bar = w_barra_progreso::open();
    bar->estatus->setText(QStringLiteral("Guardando Productos "));
    rt::sqlca().execute(QStringLiteral("delete from producto"));
    if (!save.checkCode(QStringLiteral("Error al eliminar productos"))) return;
    rt::yield();
    rt::sqlca().execute(QStringLiteral("delete from productosproveedor"));
    if (!save.checkCode(QStringLiteral("Error al eliminar productos proveedor"))) return;
    rt::yield();
    if (!readBlock(save, path, fileName)) return;

    const long n = dw_importacion->rowCount();
    if (auto* w = w_barra_progreso::instance()) w->cantidad_total = n;
    rt::yield();
    for (long i = 1; i <= n; ++i) {
        if (auto* w = w_barra_progreso::instance()) w->step(i, n, QStringLiteral("Producto"));
        else rt::yield();
        const qint64 product = dw_importacion->getItemLong(i, QStringLiteral("id"));
        const std::optional<Value> category =
            idByName(QStringLiteral("categoria"), dw_importacion->getItem(i, QStringLiteral("categoria_producto")));
        const std::optional<Value> warehouse = category
            ? idByName(QStringLiteral("deposito"), dw_importacion->getItem(i, QStringLiteral("deposito_producto")))
            : std::nullopt;
        if (!category || !warehouse) {
            save.fail(QStringLiteral("Error al importar la planilla. ") + rt::sqlca().sqlErrText());
            return;
        }
        dw_importacion->setItem(i, QStringLiteral("categoria"), *category);
        dw_importacion->setItem(i, QStringLiteral("depositouno"), *warehouse);
        const Value suppliers = dw_importacion->getItem(i, QStringLiteral("proveedor"));
        if (!save.check(suppliers.isNull() || linkSuppliers(product, suppliers.toString()),
                        QStringLiteral("Error al guardar producto")))
            return;
    }
    rt::yield();
    if (!save.check(dw_importacion->update() >= 1, QStringLiteral("Error al importar la planilla"))) return;
    // The imported rows are now what is stored: "Guardar" writes only later edits.
    save.finish(QStringLiteral("Importacion Ok"), [this] { dw_importacion->resetUpdate(); });
}
