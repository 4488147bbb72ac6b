// The pick lists against the real server, driven as the user drives them:
// which lines each lists, the typed search text, the ways of accepting a
// row and of leaving without one, and a list read after the server closed
// the connection.
#include "app/globals.h"
#include "picklists/w_buscar_producto_proveedor.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/frame.h"
#include "runtime/ui/keys.h"
#include "runtime/ui/messagebox.h"
#include "tests/support/testdb.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

using rt::Value;

namespace {

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Suppliers 1, 2 and 40000 (an id beyond a short number) with their lines;
// line 16 is deleted.
const QString kSql = QStringLiteral(R"sql(
INSERT INTO proveedor (ID, NOMBRE, HABILITADO) VALUES (1, 'Alfa', 1), (2, 'Beta', 1), (3, 'Gama', 1), (40000, 'Lejano', 1);
INSERT INTO productosdelproveedor (ID, IDPROVEEDOR, DESCRIPCION, CODIGO, ESTADO) VALUES
  (11, 1, 'Arroz fino', 'A1', 1), (12, 1, 'ABC', 'A2', 1), (13, 1, 'Azúcar', 'A3', 1),
  (14, 1, 'Pan d''agua', 'A4', 1), (15, 1, 'Fideos', 'A5', 1), (16, 1, 'Arroz viejo', 'A6', 2),
  (21, 2, 'Arroz integral', 'B1', 1), (41, 40000, 'Yerba', 'L1', 1);
)sql");

const QStringList kAll{"ABC", "Arroz fino", "Arroz integral", "Azúcar", "Fideos", "Pan d'agua", "Yerba"};

QStringList shown(rt::DataWindow* dw)
{
    QStringList out;
    for (long r = 1; r <= dw->rowCount(); ++r) out << dw->getItemString(r, "descripcion");
    return out;
}

void typeSearch(picklists::PickList* dlg, const QString& text)
{
    rt::DataWindow* box = dlg->dw_ingreso_cliente;
    box->setFocus();
    box->setColumn("cliente");
    auto* le = qobject_cast<QLineEdit*>(box->editor());
    if (!le) return;
    le->selectAll();
    if (text.isEmpty()) QTest::keyClick(le, Qt::Key_Backspace);
    else QTest::keyClicks(le, text);
}

} // namespace

class TestPickLists : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<testsupport::TestDatabase> db_;
    QPointer<rt::Frame> frame_;

    // Opens the line pick list for a supplier and lets `act` drive it while
    // it is open; returns what the caller receives. A dialog that `act`
    // leaves open is cancelled (and the test fails).
    qint32 pickLine(qint64 proveedor, const std::function<void(w_buscar_producto_proveedor*)>& act, bool* leftOpen)
    {
        *leftOpen = false;
        // The opening may let events run (a reconnection yields): `act`
        // waits until the dialog has opened.
        std::function<void()> drive = [&] {
            QWidget* m = QApplication::activeModalWidget();
            auto* dlg = m ? m->findChild<w_buscar_producto_proveedor*>() : nullptr;
            if (!dlg || !dlg->isOpen()) {
                QTimer::singleShot(0, this, drive);
                return;
            }
            QPointer<w_buscar_producto_proveedor> guard(dlg);
            act(dlg);
            if (guard && guard->isOpen()) {
                *leftOpen = true;
                QTest::mouseClick(guard->pb_cancelar, Qt::LeftButton);
            }
        };
        QTimer::singleShot(0, this, drive);
        const qint32 result = w_buscar_producto_proveedor::pick(proveedor, frame_);
        settle();
        return result;
    }

    qlonglong connectionId()
    {
        QList<Value> row;
        if (rt::sqlca().selectInto("SELECT CONNECTION_ID()", {}, &row) != 0 || row.isEmpty()) return -1;
        return row.constFirst().toInt();
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!testsupport::databaseAvailable()) QSKIP("needs the test server (scripts/test.sh)");
        db_ = std::make_unique<testsupport::TestDatabase>("picklists");
        QVERIFY(db_->isValid());
        QVERIFY(db_->exec(kSql));
        gs_dbms = QStringLiteral("ODBC");
        gs_database = db_->dsn();
        gs_userid = db_->user();
        gs_pass = db_->password();
        QVERIFY(db_->connect(rt::sqlca()));
        rt::test::setUnattended(true);
        rt::installKeyTracker();
        frame_ = new rt::Frame(QStringLiteral("w_principal"));
        rt::openFrame(frame_);
        frame_->resize(1200, 800);
        QVERIFY(QTest::qWaitForWindowActive(frame_));
    }

    void init()
    {
        rt::test::clearShownBoxes();
        rt::clearKeys();
    }

    void cleanupTestCase()
    {
        if (frame_) delete frame_;
        rt::sqlca().disconnect();
    }

    // ---- the line pick list ----------------------------------------------------------

    void lineListShowsTheSuppliersActiveLines_data()
    {
        QTest::addColumn<qlonglong>("proveedor");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("0: every supplier") << 0LL << kAll;
        QTest::newRow("one supplier") << 1LL << QStringList{"ABC", "Arroz fino", "Azúcar", "Fideos", "Pan d'agua"};
        QTest::newRow("id above 32767") << 40000LL << QStringList{"Yerba"};
        QTest::newRow("no active line") << 3LL << QStringList{};
        QTest::newRow("negative id") << -1LL << QStringList{};
    }
    void lineListShowsTheSuppliersActiveLines()
    {
        QFETCH(qlonglong, proveedor);
        QFETCH(QStringList, lines);
        QStringList seen;
        QString title;
        bool leftOpen = false;
        const qint32 r = pickLine(proveedor, [&](w_buscar_producto_proveedor* dlg) {
            seen = shown(dlg->dw_producto);
            title = dlg->windowTitle();
            QTest::mouseClick(dlg->pb_cancelar, Qt::LeftButton);
        }, &leftOpen);
        QCOMPARE(seen, lines);
        QCOMPARE(title, QStringLiteral("Búsqueda de productos del proveedor"));
        QCOMPARE(r, 0);
        QVERIFY(!leftOpen);
        QVERIFY(rt::test::shownBoxes().isEmpty());
    }

    void typedTextFiltersTheLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("lower case matches any case") << "arroz" << QStringList{"Arroz fino", "Arroz integral"};
        QTest::newRow("a capital matches nothing") << "Arroz" << QStringList{};
        QTest::newRow("percent is any run") << "a%c" << QStringList{"ABC", "Azúcar"};
        QTest::newRow("underscore is one character") << "a_c" << QStringList{"ABC"};
        QTest::newRow("an apostrophe is a character") << "d'a" << QStringList{"Pan d'agua"};
        QTest::newRow("emptied again") << "" << kAll;
    }
    void typedTextFiltersTheLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QStringList seen;
        long current = -1;
        bool leftOpen = false;
        pickLine(0, [&](w_buscar_producto_proveedor* dlg) {
            typeSearch(dlg, "zz");
            typeSearch(dlg, text);
            seen = shown(dlg->dw_producto);
            current = dlg->dw_producto->getRow();
            QTest::mouseClick(dlg->pb_cancelar, Qt::LeftButton);
        }, &leftOpen);
        QCOMPARE(seen, lines);
        // After every filter the first row shown is current.
        QCOMPARE(current, lines.isEmpty() ? 0L : 1L);
        QVERIFY(rt::test::shownBoxes().isEmpty());
    }

    void acceptingGivesTheCurrentLinesId_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Enter in the list") << "enter";
        QTest::newRow("double click on the row") << "double";
        QTest::newRow("Aceptar") << "aceptar";
        QTest::newRow("Enter in the box, then in the list") << "enter twice";
    }
    void acceptingGivesTheCurrentLinesId()
    {
        QFETCH(QString, how);
        bool leftOpen = false;
        const qint32 r = pickLine(0, [&](w_buscar_producto_proveedor* dlg) {
            typeSearch(dlg, "arroz");
            rt::DataWindow* list = dlg->dw_producto;
            if (how == "double") {
                // A double click starts with a click, which makes the row current.
                const QRect rect = list->objectRect(2, "descripcion");
                QTest::mouseClick(list->surface(), Qt::LeftButton, {}, rect.center());
                QTest::mouseDClick(list->surface(), Qt::LeftButton, {}, rect.center());
                return;
            }
            list->setRow(2);   // "Arroz integral", line 21
            if (how == "enter") {
                list->setFocus();
                QTest::keyClick(list, Qt::Key_Return);
            } else if (how == "enter twice") {
                QWidget* box = dlg->dw_ingreso_cliente->editor() ? dlg->dw_ingreso_cliente->editor()
                                                                   : static_cast<QWidget*>(dlg->dw_ingreso_cliente);
                QTest::keyClick(box, Qt::Key_Return);
                QCOMPARE(list->getRow(), 2L);   // the box's Enter moves no row
                QTest::keyClick(list, Qt::Key_Return);
            } else {
                QTest::mouseClick(dlg->pb_2, Qt::LeftButton);
            }
        }, &leftOpen);
        QVERIFY(!leftOpen);
        QCOMPARE(r, 21);
    }

    void leavingWithoutALineGivesZero_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancelar") << "cancelar";
        QTest::newRow("the close box") << "close";
        QTest::newRow("Aceptar with no line shown") << "empty";
    }
    void leavingWithoutALineGivesZero()
    {
        QFETCH(QString, how);
        bool leftOpen = false;
        const qint32 r = pickLine(1, [&](w_buscar_producto_proveedor* dlg) {
            dlg->dw_producto->setRow(2);
            if (how == "cancelar") QTest::mouseClick(dlg->pb_cancelar, Qt::LeftButton);
            else if (how == "close") dlg->host()->close();
            else {
                typeSearch(dlg, "nada");
                QTest::mouseClick(dlg->pb_2, Qt::LeftButton);
            }
        }, &leftOpen);
        QVERIFY(!leftOpen);
        QCOMPARE(r, 0);
    }

    void linesAreReadAfterTheServerClosedTheConnection()
    {
        const qlonglong before = connectionId();
        QVERIFY(before > 0);
        QVERIFY(db_->exec(QStringLiteral("KILL %1").arg(before)));
        QStringList seen;
        bool leftOpen = false;
        const qint32 r = pickLine(1, [&](w_buscar_producto_proveedor* dlg) {
            seen = shown(dlg->dw_producto);
            QTest::mouseClick(dlg->pb_2, Qt::LeftButton);
        }, &leftOpen);
        QCOMPARE(seen, (QStringList{"ABC", "Arroz fino", "Azúcar", "Fideos", "Pan d'agua"}));
        QCOMPARE(r, 12);
        QVERIFY(connectionId() > 0 && connectionId() != before);
        QVERIFY(rt::test::shownBoxes().isEmpty());
    }
};

QTEST_MAIN(TestPickLists)
#include "tst_picklists.moc"
