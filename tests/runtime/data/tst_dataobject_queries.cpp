// Every data object of the program (dataobjects/*.json) loads without
// errors, and its query prepares against the real schema with as many
// result columns as it declares; the columns it saves exist in its update
// table.
#include "runtime/data/dataobject.h"
#include "runtime/data/dataobject_p.h"
#include "runtime/sql/transaction.h"
#include "tests/support/testdb.h"

#include <QTest>

using rt::DataObjects;

// Loads the program's data objects, then holds each against a test database built for the run. The
// second slot reads the registry and does not load it, so it relies on the first, which Qt Test
// runs earlier because slots run in the order of declaration.
class TestDataObjectQueries : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyDefinitionLoads()
    {
        // Called without a path, loadAll() takes the program's own definitions.
        const QStringList errors = DataObjects::loadAll();
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    }

    void everyQueryPreparesAgainstTheSchema()
    {
        // A missing server fails the test instead of skipping it, so a run without the database
        // cannot pass unnoticed.
        if (!testsupport::databaseAvailable()) QFAIL("the test database server is not running");
        testsupport::TestDatabase db(QStringLiteral("dataobject_queries"));
        QVERIFY(db.isValid());
        rt::Transaction t;
        QVERIFY(db.connect(t));

        // Problems are collected and reported together at the end, so one run lists every faulty
        // definition.
        QStringList failures;
        for (const QString& name : DataObjects::names()) {
            const rt::DataObjectDef* def = DataObjects::find(name);
            // An object without a query skips this part but still has its update table checked
            // below.
            if (!def->query.trimmed().isEmpty()) {
                // The server knows only "?" markers, so the :name arguments are replaced before
                // the query is prepared.
                const auto bound = rt::detail::bindNamedArguments(def->query);
                QList<rt::ColumnInfo> columns;
                // Preparing is enough to get the result columns, so no argument values are needed.
                // A negative result means the server refused the SQL.
                if (t.prepare(bound.sql, &columns) < 0)
                    failures << name + ": " + t.sqlErrText();
                else if (columns.size() != def->columns.size())
                    failures << QStringLiteral("%1: la consulta devuelve %2 columnas y el objeto declara %3")
                                    .arg(name)
                                    .arg(columns.size())
                                    .arg(def->columns.size());
            }
            if (def->updateTable.isEmpty()) continue;
            QStringList tableColumns;
            // Names are lowered here and again in the comparison below, so a difference in case is
            // no failure.
            for (const QStringList& r : db.rows(QStringLiteral("SELECT LOWER(column_name) FROM information_schema.columns "
                                                               "WHERE table_schema = '%1' AND LOWER(table_name) = LOWER('%2')")
                                                    .arg(db.name(), def->updateTable)))
                tableColumns << r.value(0);
            // No columns means the table does not exist. Going on to the next object avoids a
            // further message for each of its columns.
            if (tableColumns.isEmpty()) {
                failures << name + ": no existe la tabla de actualización " + def->updateTable;
                continue;
            }
            // Only columns that are written or serve as key must be in the update table; the
            // others may come from joined tables or expressions.
            for (const rt::ColumnDef& c : def->columns)
                if ((c.updatable || c.key) && !tableColumns.contains(rt::detail::dbColumn(c).toLower()))
                    failures << QStringLiteral("%1: la columna %2 no existe en %3").arg(name, rt::detail::dbColumn(c), def->updateTable);
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
    }
};

QTEST_GUILESS_MAIN(TestDataObjectQueries)
#include "tst_dataobject_queries.moc"
