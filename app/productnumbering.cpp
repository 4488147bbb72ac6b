#include "productnumbering.h"

namespace app {

long long lockProductNumbering(rt::Transaction& t)
{
    // The insert of an existing key takes that row's exclusive lock (an
    // unchanged row: nothing is written), so the lock holds also on a
    // database made before the row existed.
    t.execute(QStringLiteral("INSERT INTO parametros (PARAMETRO, VALOR, HABILITADO) VALUES (?, ?, 1) "
                             "ON DUPLICATE KEY UPDATE PARAMETRO = PARAMETRO"),
              {rt::Value(kProductNumberingParameter), rt::Value(QStringLiteral("Numeración de productos"))});
    if (t.sqlCode() < 0) return -1;
    QList<rt::Value> highest;
    t.selectInto(QStringLiteral("SELECT IFNULL(MAX(ID), 0) FROM producto"), {}, &highest);
    if (t.sqlCode() < 0) return -1;
    return highest.isEmpty() || highest.value(0).isNull() ? 0 : highest.value(0).toInt();
}

} // namespace app
