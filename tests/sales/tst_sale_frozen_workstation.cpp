// A workstation frozen in the middle of a sale while it holds the voucher
// counter (a separate process of this program, stopped with SIGSTOP): the
// other workstations' saves fail within the lock wait with their message
// instead of waiting for it, the server ends the frozen session within its
// save's idle limit, nothing of the frozen sale is stored, and the next save
// of another workstation goes through.
#include "runtime/ui/controls.h"
#include "salefixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <signal.h>

using namespace salefixture;

namespace {

// The frozen workstation's part: the sale window, a sale of Aceite, "Guardar".
int workstation(int argc, char** argv)
{
    QApplication app(argc, argv);
    gs_dbms = QStringLiteral("ODBC");
    gs_database = QStringLiteral("molvek_test");
    gs_userid = QString::fromLocal8Bit(qgetenv("MOLVEK_TEST_USER"));
    gs_pass = QString::fromLocal8Bit(qgetenv("MOLVEK_TEST_PASS"));
    Harness h;
    w_nueva_venta* w = h.open();
    if (!w) return 2;
    addLine(w, 1, 3);
    if (w->dw_items->rowCount() != 1) return 3;
    std::fputs("guardando\n", stdout);
    std::fflush(stdout);
    click(w->pb_2);
    return 0;
}

} // namespace

class TestSaleFrozenWorkstation : public QObject {
    Q_OBJECT
private:
    Harness h_;

    QString q(const QString& sql) { return h_.db->scalar(sql); }
    // The session waiting for a product row's lock, 0 while there is none.
    qint64 waitingSession()
    {
        return q("SELECT trx_mysql_thread_id FROM information_schema.innodb_trx WHERE trx_state = 'LOCK WAIT' "
                 "AND trx_query LIKE '%producto%' LIMIT 1").toLongLong();
    }
    bool sessionListed(qint64 id)
    {
        return q(QStringLiteral("SELECT COUNT(*) FROM information_schema.processlist WHERE ID = %1").arg(id)) != "0";
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!testsupport::databaseAvailable()) QFAIL("the test database server is not running");
        QVERIFY(h_.start("sale_frozen_workstation"));
        QVERIFY(h_.loadRows());
    }

    void frozenWorkstationHoldingTheCounter()
    {
        // Another session holds Aceite's row, so the workstation stops in
        // its save after taking the counter, at the line's stock update.
        rt::Transaction holder;
        QVERIFY(h_.db->connect(holder));
        QCOMPARE(holder.execute("UPDATE producto SET STOCKMINIMO = STOCKMINIMO WHERE ID = 1"), 0);

        QProcess frozen;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("MOLVEK_TEST_WORKSTATION", "1");
        frozen.setProcessEnvironment(env);
        frozen.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        frozen.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(frozen.waitForStarted(10000));
        struct Reap {
            QProcess& p;
            ~Reap()
            {
                if (p.state() != QProcess::NotRunning) {
                    ::kill(pid_t(p.processId()), SIGCONT);
                    p.kill();
                    p.waitForFinished(10000);
                }
            }
        } reap{frozen};
        QByteArray said;
        for (int i = 0; i < 300 && !said.contains("guardando"); ++i) {
            frozen.waitForReadyRead(100);
            said += frozen.readAllStandardOutput();
        }
        QVERIFY2(said.contains("guardando"), "the workstation never clicked \"Guardar\"");
        qint64 session = 0;
        for (int i = 0; i < 150 && !session; ++i) {
            QTest::qWait(100);
            session = waitingSession();
        }
        QVERIFY2(session > 0, "the workstation never reached its stock update");
        QCOMPARE(::kill(pid_t(frozen.processId()), SIGSTOP), 0);
        // Its update now goes through on the server; the session then sits
        // idle in the middle of the save, holding the counter.
        holder.rollback();
        QElapsedTimer idle;
        idle.start();

        // This workstation's sale fails within the lock wait, with its message.
        w_nueva_venta* w = h_.open();
        QVERIFY(w);
        addLine(w, 4, 1);   // Fideos
        QElapsedTimer clock;
        clock.start();
        click(w->pb_2);
        const qint64 waited = clock.elapsed();
        qInfo("the other workstation's save failed after %lld ms", waited);
        QVERIFY2(waited < 16000, qPrintable(QString::number(waited)));
        const auto boxes = rt::test::shownBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("Error"));
        QVERIFY2(boxes[0].text.startsWith(u"Error al recuperar el último nro de comprobante. ") && boxes[0].text.size() > 50,
                 qPrintable(boxes[0].text));
        QCOMPARE(w->dw_items->rowCount(), 1L);

        // The server ends the frozen session within the save's idle limit.
        while (sessionListed(session) && idle.elapsed() < 40000) QTest::qWait(250);
        const qint64 gone = idle.elapsed();
        qInfo("the frozen session left the process list after %lld ms", gone);
        QVERIFY2(!sessionListed(session), "the frozen session is still there");
        QVERIFY2(gone < 31000, qPrintable(QString::number(gone)));
        QCOMPARE(q("SELECT CONCAT((SELECT COUNT(*) FROM compra), '/', (SELECT COUNT(*) FROM productocompra), '/', "
                   "(SELECT VALOR FROM parametros WHERE PARAMETRO = 5), '/', (SELECT STOCKACTUAL FROM producto WHERE ID = 1))"),
                 QStringLiteral("0/0/41/100"));

        // The counter is free again: the same sale, saved once more, is stored.
        rt::test::clearShownBoxes();
        click(w->pb_2);
        QCOMPARE(rt::test::shownBoxes().size(), 1);
        QCOMPARE(rt::test::shownBoxes().first().text, QStringLiteral("Compra guardada exitosamente"));
        QCOMPARE(q("SELECT GROUP_CONCAT(ID) FROM compra"), QStringLiteral("42"));
        h_.close();
    }
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet("MOLVEK_TEST_WORKSTATION")) return workstation(argc, argv);
    QApplication app(argc, argv);
    TestSaleFrozenWorkstation test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sale_frozen_workstation.moc"
