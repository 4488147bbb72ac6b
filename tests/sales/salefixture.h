#pragma once
// The sale window on the real server, opened as the shell opens it: the
// frame, and the sale window as its first sheet. A small business: towns,
// customers at the four price lists, products with and without offers,
// boxes and warehouses, two sellers.

#include "app/connection.h"
#include "app/globals.h"
#include "app/w_barra_progreso.h"
#include "shell/w_principal.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/frame.h"
#include "runtime/ui/messagebox.h"
#include "sales/w_nueva_venta.h"
#include "tests/support/testdb.h"
#include "tests/support/windowtest.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

namespace salefixture {

// The window tests' shared helpers (settle, clickObject, connectionId, ...).
using namespace testsupport;

inline const char* kRows = R"sql(
DELETE FROM localidad; DELETE FROM cliente; DELETE FROM producto; DELETE FROM deposito;
DELETE FROM productosfavoritos; DELETE FROM compra; DELETE FROM productocompra; DELETE FROM pagos;
DELETE FROM caja; DELETE FROM operaciones; DELETE FROM movimiento_stock; DELETE FROM vendedor;
UPDATE parametros SET VALOR = '41' WHERE PARAMETRO = 5;
INSERT INTO localidad (ID, NOMBRE) VALUES (1, 'Centro'), (2, 'Villa Sur');
INSERT INTO deposito (ID, NOMBRE, ABREVIADA) VALUES (1, 'Central', 'CEN'), (2, 'Anexo', 'ANX');
INSERT INTO vendedor (ID, NOMBRE, HABILITADO, VENTAS) VALUES (1, 'Mostrador', 1, 1000), (3, 'Ruta Norte', 1, 0), (4, 'Baja', 2, 0);
INSERT INTO cliente (ID, NOMBRE, DIRECCION, TELEFONO, LOCALIDAD, LISTAPRECIO, GANANCIA, SALDOCUENTA, ORDEN_REPARTO, ESTADO) VALUES
  (1, 'ANA PEREZ', 'Mitre 100', '4211111', 1, 1, 10, 100, 'A1', 1),
  (2, 'Mariana Sosa', 'Belgrano 20', '4222222', 2, 2, 15.5, 0, 'B2', 1),
  (3, 'KIOSCO SUR 24/7', 'Ruta 3 km 5', '4233333', 2, 3, 0, 50, 'C3', 1),
  (4, 'O''HARA', 'Roca 7', '4244444', 1, 4, 0, 0, 'D4', 1),
  (5, 'DADO DE BAJA', 'x', 'x', 1, 1, 0, 0, 'E5', 2),
  (6, 'SIN LOCALIDAD', 'x', 'x', 99, 1, 0, 0, 'F6', 1);
INSERT INTO producto (ID, DESCRIPCION, COSTO, PRECIOUNO, PRECIODOS, PRECIOTRES, PRECIOCUATRO, STOCKACTUAL,
                      STOCKMINIMO, STOCKMAXIMO, UNIDADPORCAJA, CANTIDAD_VENTA, OFERTA, PRECIO_OFERTA, DEPOSITOUNO, ESTADO, HABILITADO) VALUES
  (1, 'Aceite 1L', 8, 10.25, 20, 30, 40, 100, 30, 250, 12, 2, 0, NULL, 1, 1, 1),
  (2, 'Banana kg', 3, 6, 7, 8, 9, 5, 0, 0, 12, 1, 1, 4.5, 2, 1, 1),
  (3, 'Cafe molido', 5, 12.5, 13, 14, 15, -2, 0, 0, 0, 1, 0, NULL, NULL, 1, 1),
  (4, 'Dulce de leche', 4, 9, 9, 9, 9, 20, 0, 0, 12, 1, 0, NULL, 1, 2, 1),
  (5, 'Especias', 1, 2, 2, 2, 2, 12, 0, 0, 12, 1, 0, NULL, 1, 1, 2),
  (6, 'Fideos', 2, 3.33, 4, 5, 6, 20, 0, 0, 12, 3, 0, NULL, 1, 1, 1);
INSERT INTO productosfavoritos (IDPRODUCTO, IDCLIENTE) VALUES (1, 1), (4, 1);
INSERT INTO operaciones (NRO_OPERACION) VALUES (3), (7);
)sql";

// The text a DataWindow draws for an object of a row.
inline QString cell(rt::DataWindow* dw, long row, const QString& object)
{
    QAbstractItemModel* m = dw->model();
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal, Qt::UserRole).toString() == object)
            return m->data(m->index(int(row - 1), c)).toString();
    return QStringLiteral("<no column>");
}

inline QStringList column(rt::DataWindow* dw, const QString& name)
{
    QStringList out;
    for (long r = 1; r <= dw->rowCount(); ++r) out << dw->getItemString(r, name);
    return out;
}

// The program's test set-up for one test program: its database, the
// settings f_reconectar connects with, and the orderly end turned into a
// record of exit codes.
class Harness {
public:
    std::unique_ptr<testsupport::TestDatabase> db;
    QList<int> exits;

    bool start(const QString& name)
    {
        db = std::make_unique<testsupport::TestDatabase>(name);
        if (!db->isValid()) return false;
        useForReconnection(*db);
        return true;
    }
    bool loadRows() { return db->exec(QString::fromUtf8(kRows)); }

    // Opens the frame with the sale window as its first sheet.
    w_nueva_venta* open(const QString& tipo = QStringLiteral("0"))
    {
        rt::test::resetHalt();
        exits.clear();
        rt::setExitFunction([this](int code) { exits << code; });
        rt::test::clearShownBoxes();
        rt::test::clearQueuedAnswers();
        gs_tipo = tipo;
        f_reconectar();
        rt::Frame* f = openProgramFrame();
        if (!f) return nullptr;
        const auto sheets = f->sheets();
        return sheets.size() == 1 ? qobject_cast<w_nueva_venta*>(sheets.constFirst()) : nullptr;
    }
    void close()
    {
        closeProgramFrame();
        rt::test::resetHalt();
        rt::setExitFunction(nullptr);
    }
    // The server closes the program's connection.
    bool killConnection() const
    {
        const qint64 id = connectionId();
        return id > 0 && db->exec(QStringLiteral("KILL %1").arg(id));
    }
    // The user leaves for another program and comes back to the frame.
    static void activateProgram()
    {
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        settle();
    }
};

// Types text into a DataWindow's current editor as a user does.
inline void type(rt::DataWindow* dw, const QString& text)
{
    QWidget* ed = dw->editor();
    QVERIFY2(ed, qPrintable(dw->objectName() + " has no editor"));
    for (const QChar ch : text) {
        if (ch.unicode() < 128) QTest::keyClicks(ed, QString(ch));
        else QTest::sendKeyEvent(QTest::Click, ed, Qt::Key(ch.toUpper().unicode()), QString(ch), Qt::NoModifier);
    }
}

// Makes `row` of the product list current and adds a line of `quantity`
// (and a comment, and free of charge) through the entry form and Enter.
inline void addLine(w_nueva_venta* w, long productRow, qint64 quantity, const QString& comment = QString(),
                    bool free = false)
{
    QVERIFY(w->dw_productos->setRow(productRow) == 1 || w->dw_productos->getRow() == productRow);
    if (productRow == 1) w->dw_productos->triggerRowFocusChanged(1L);
    w->dw_ingreso_precio->setItem(1, QStringLiteral("cantidad"), rt::Value(quantity));
    if (!comment.isNull()) w->dw_ingreso_precio->setItem(1, QStringLiteral("comentario"), comment);
    if (free) w->dw_ingreso_precio->setItem(1, QStringLiteral("sin_cargo"), rt::Value(1));
    w->dw_ingreso_precio->setFocus();
    settle();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
}

} // namespace salefixture
