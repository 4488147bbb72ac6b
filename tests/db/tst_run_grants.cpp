// The workstation user of the run command: scripts/dbserver.sh grants
// (which scripts/run.sh runs at every start) leaves it exactly what a
// workstation needs on the program's database, also when an earlier set-up
// gave it more.
#include "runtime/sql/transaction.h"
#include "tests/support/testdb.h"

#include <QFileInfo>
#include <QProcess>
#include <QTest>

using rt::Transaction;
using rt::Value;
using testsupport::TestDatabase;

namespace {
const QString kUser = QStringLiteral("molvek_ws_grants");
const QString kPass = QStringLiteral("puesto-de-trabajo");
} // namespace

// One database and one pair of accounts serve the whole run: initTestCase() gives them too much
// and runs the script twice, and the two data-driven tests then look at what is left.
class TestRunGrants : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> db;

    // True only when the script ends within 60 seconds with exit code 0. A script that cannot be
    // started counts as failed too; what it wrote to stderr goes to the log.
    bool runGrants()
    {
        // The script is told the directory that holds the server's socket, not the socket itself:
        // /tmp/db/s.sock becomes /tmp/db.
        const QString dir = QFileInfo(QString::fromLocal8Bit(qgetenv("MOLVEK_TEST_SOCKET"))).absolutePath();
        QProcess p;
        p.start(QStringLiteral("bash"), {testsupport::sourcePath(QStringLiteral("scripts/dbserver.sh")),
                                         QStringLiteral("grants"), dir, db->name(), kUser});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            qWarning().noquote() << p.readAllStandardError();
            return false;
        }
        return true;
    }
    QStringList grants(const QString& host)
    {
        QStringList out;
        // SHOW GRANTS answers with one column, one statement a row. The password clause is cut off
        // because it is no privilege; a row without that clause comes back whole.
        for (const QStringList& r : db->rows(QStringLiteral("SHOW GRANTS FOR '%1'@'%2'").arg(kUser, host)))
            out << r.first().section(QStringLiteral(" IDENTIFIED BY"), 0, 0);
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!testsupport::databaseAvailable()) QFAIL("the test database server is not running");
        db = std::make_unique<TestDatabase>(QStringLiteral("run_grants"));
        QVERIFY(db->isValid());
        // A user as an earlier set-up left it: every privilege on the
        // program's database, and some on the whole server.
        QVERIFY(TestDatabase::execServer(QStringLiteral(
            "DROP USER IF EXISTS '%1'@'localhost', '%1'@'127.0.0.1';"
            "CREATE USER '%1'@'localhost' IDENTIFIED BY '%2';"
            "CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY '%2';"
            "GRANT ALL PRIVILEGES ON `%3`.* TO '%1'@'localhost' WITH GRANT OPTION;"
            "GRANT ALL PRIVILEGES ON `%3`.* TO '%1'@'127.0.0.1' WITH GRANT OPTION;"
            "GRANT PROCESS, CREATE USER ON *.* TO '%1'@'127.0.0.1';").arg(kUser, kPass, db->name())));
        QVERIFY(runGrants());
        QVERIFY(runGrants());   // every start: the same result
    }
    void cleanupTestCase()
    {
        // Runs even when initTestCase() stopped early, so db may still be null.
        if (db) TestDatabase::execServer(QStringLiteral("DROP USER IF EXISTS '%1'@'localhost', '%1'@'127.0.0.1';").arg(kUser));
    }

    void exactlyTheWorkstationsPrivileges_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("socket") << QString("localhost");
        QTest::newRow("loopback") << QString("127.0.0.1");
    }
    void exactlyTheWorkstationsPrivileges()
    {
        QFETCH(QString, host);
        const QString to = QStringLiteral(" TO `%1`@`%2`").arg(kUser, host);
        // The whole list is compared, so one privilege too many, a leftover WITH GRANT OPTION or a
        // missing row fails alike. USAGE on *.* is how the server writes "no global privilege".
        QCOMPARE(grants(host),
                 (QStringList{QStringLiteral("GRANT USAGE ON *.*") + to,
                              QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON `%1`.*").arg(db->name()) + to,
                              QStringLiteral("GRANT EXECUTE ON PROCEDURE `%1`.`restante_pendiente`").arg(db->name()) + to}));
    }

    // Each row runs in its own transaction that is rolled back, so update and delete do not find
    // the row 901 of the insert; a statement that touches no row still counts as allowed.
    void workstationMayReadWriteAndCallButNotChangeTheSchema_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("select") << QString("SELECT COUNT(*) FROM producto") << true;
        QTest::newRow("insert") << QString("INSERT INTO localidad (ID, NOMBRE) VALUES (901, 'Prueba')") << true;
        QTest::newRow("update") << QString("UPDATE localidad SET NOMBRE = 'Otra' WHERE ID = 901") << true;
        QTest::newRow("delete") << QString("DELETE FROM localidad WHERE ID = 901") << true;
        QTest::newRow("the stock procedure") << QString("CALL restante_pendiente(0, 0)") << true;
        // The server commits implicitly at schema statements like this one, so one let through
        // would outlast the rollback and change the schema for the rows after it.
        QTest::newRow("create table") << QString("CREATE TABLE intrusa (id INT)") << false;
        QTest::newRow("drop table") << QString("DROP TABLE localidad") << false;
        QTest::newRow("alter table") << QString("ALTER TABLE localidad ADD COLUMN x INT") << false;
        QTest::newRow("create trigger") << QString("CREATE TRIGGER tr BEFORE INSERT ON localidad FOR EACH ROW SET NEW.ID = 1") << false;
        QTest::newRow("another database") << QString("SELECT COUNT(*) FROM mysql.user") << false;
        QTest::newRow("grant") << QString("GRANT SELECT ON *.* TO CURRENT_USER") << false;
        QTest::newRow("server setting") << QString("SET GLOBAL innodb_lock_wait_timeout = 1") << false;
    }
    void workstationMayReadWriteAndCallButNotChangeTheSchema()
    {
        QFETCH(QString, sql);
        QFETCH(bool, allowed);
        Transaction t;
        db->configure(t);
        // Set after configure(), so that the workstation's login wins over whatever configure()
        // put there.
        t.userId = kUser;
        t.dbPass = kPass;
        QCOMPARE(t.connect(), 0);
        const int code = t.execute(sql);
        // Any negative code passes for a refusal, so the SQL of a forbidden row must be valid in
        // itself.
        QVERIFY2(allowed ? code >= 0 : code < 0, qPrintable(QString::number(t.sqlDbCode()) + ' ' + t.sqlErrText()));
        t.rollback();
        t.disconnect();
    }
};

QTEST_GUILESS_MAIN(TestRunGrants)
#include "tst_run_grants.moc"
