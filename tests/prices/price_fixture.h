#pragma once
// A small shop for the price-change window's tests, and the helpers that
// drive the window as a user does.
//
// Products (active ones listed by description):
//   1 Arroz largo      cost 10.00, prices 13.00 12.50 12.00 13.50 at 30 25 20 35 %
//   2 Azúcar común     cost 0, prices 1.00 1.00 1.00 and none, at 10 10 10 and none
//   3 Fideos O'Brien   cost 5.00, prices 5.50 6.00 6.50 7.00 at 10 20 30 40 %
//   4 Yerba mate       cost 100.00, prices 115 120 130 135 at 15 20 30 35 %
//   5 Sal fina         deleted: not listed
// One pending change of Yerba mate (100.00 to 110.00) stored unticked.
// Suppliers: Alfa (1, code in column 1, price in column 3, from row 2),
// Beta (2, code in 2, price in 4, from row 3), and O'Higgins (3, disabled).

#include "app/globals.h"
#include "app/w_barra_progreso.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/keys.h"
#include "tests/support/testdb.h"
#include "tests/support/windowtest.h"

#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>

namespace pricefixture {

// The window tests' shared helpers (settle, typeInto, clickObject, ...).
using namespace testsupport;

inline QString fixture(const QString& name)
{
    return testsupport::sourcePath(QStringLiteral("tests/fixtures/") + name);
}

inline const QString kSql = QStringLiteral(R"sql(
INSERT INTO producto (ID, DESCRIPCION, COSTO, PRECIOUNO, PRECIODOS, PRECIOTRES, PRECIOCUATRO,
                      PORCENTAJEUNO, PORCENTAJEDOS, PORCENTAJETRES, PORCENTAJECUATRO, UNIDADPORCAJA, ESTADO, HABILITADO) VALUES
  (1, 'Arroz largo', 10.00, 13.00, 12.50, 12.00, 13.50, 30, 25, 20, 35, 10, 1, 1),
  (2, 'Azúcar común', 0, 1.00, 1.00, 1.00, NULL, 10, 10, 10, NULL, 1, 1, 1),
  (3, 'Fideos O''Brien', 5.00, 5.50, 6.00, 6.50, 7.00, 10, 20, 30, 40, 20, 1, 1),
  (4, 'Yerba mate', 100.00, 115.00, 120.00, 130.00, 135.00, 15, 20, 30, 35, 12, 1, 1),
  (5, 'Sal fina', 1.00, 1.10, 1.20, 1.30, 1.40, 10, 20, 30, 40, 1, 2, 1);
INSERT INTO cambioprecio (ID, PRODUCTOID, FECHA, PRECIO1ANT, PRECIO1ACTUAL, PRECIO2ANT, PRECIO2ACTUAL, PRECIO3ANT,
                          PRECIO3ACTUAL, PRECIO4ANT, PRECIO4ACTUAL, COSTOANT, COSTOACTUAL, APLICADO, INFORMADO) VALUES
  (10, 4, '2025-01-10', 115.00, 126.50, 120.00, 132.00, 130.00, 143.00, 135.00, 148.50, 100.00, 110.00, 0, 0);
INSERT INTO proveedor (ID, NOMBRE, HABILITADO, COLUMNA_CODIGO, COLUMNA_PRECIO, FILA_DESDE) VALUES
  (1, 'Alfa', 1, 1, 3, 2), (2, 'Beta', 1, 2, 4, 3), (3, 'O''Higgins', 2, 1, 2, 1);
)sql");

// The given columns of every row shown, joined by "|" (empty items as "-").
inline QStringList columns(const rt::DataWindow* dw, const QStringList& names)
{
    QStringList out;
    for (long r = 1; r <= dw->rowCount(); ++r) {
        QStringList row;
        for (const QString& c : names) {
            const rt::Value v = dw->getItem(r, c);
            if (v.isNull()) row << QStringLiteral("-");
            else if (v.isNumber()) row << v.toDecimal().normalized().toString();
            else row << v.toString();
        }
        out << row.join(u'|');
    }
    return out;
}

// Clicks a button and gathers the distinct status texts the progress window
// showed while the click ran (the window's own first text included).
inline QStringList clickWatchingStatus(QWidget* button)
{
    QStringList seen;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&seen] {
        if (w_barra_progreso* p = w_barra_progreso::instance()) {
            const QString t = p->estatus->text();
            if (!t.isEmpty() && (seen.isEmpty() || seen.last() != t)) seen << t;
        }
    });
    watch.start();
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    watch.stop();
    return seen;
}

} // namespace pricefixture
