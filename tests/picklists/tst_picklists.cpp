// The pick lists against the real server, driven as the user drives them:
// which lines each lists, the typed search text, the ways of accepting a
// row and of leaving without one, and a list read after the server closed
// the connection.
#include "picklists/w_buscar_producto.h"
#include "picklists/w_buscar_producto_proveedor.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/frame.h"
#include "runtime/ui/keys.h"
#include "runtime/ui/messagebox.h"
#include "tests/support/testdb.h"
#include "tests/support/windowtest.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

using namespace testsupport;
using rt::Value;

namespace {

// Suppliers 1, 2 and 40000 (an id beyond a short number) with their lines,
// and products of the same descriptions; line 16 and product 106 are
// deleted.
const QString kSql = QStringLiteral(R"sql(
INSERT INTO proveedor (ID, NOMBRE, HABILITADO) VALUES (1, 'Alfa', 1), (2, 'Beta', 1), (3, 'Gama', 1), (40000, 'Lejano', 1);
INSERT INTO productosdelproveedor (ID, IDPROVEEDOR, DESCRIPCION, CODIGO, ESTADO) VALUES
  (11, 1, 'Arroz fino', 'A1', 1), (12, 1, 'ABC', 'A2', 1), (13, 1, 'Azúcar', 'A3', 1),
  (14, 1, 'Pan d''agua', 'A4', 1), (15, 1, 'Fideos', 'A5', 1), (16, 1, 'Arroz viejo', 'A6', 2),
  (21, 2, 'Arroz integral', 'B1', 1), (41, 40000, 'Yerba', 'L1', 1);
INSERT INTO producto (ID, DESCRIPCION, ESTADO) VALUES
  (101, 'Arroz fino', 1), (102, 'ABC', 1), (103, 'Azúcar', 1), (104, 'Pan d''agua', 1), (105, 'Fideos', 1),
  (106, 'Arroz viejo', 2), (107, 'Arroz integral', 1), (108, 'Yerba', 1);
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

    // Opens a pick list through `open` and lets `act` drive it while it is
    // open; returns what the caller receives. A dialog that `act` leaves
    // open is cancelled (and the test fails).
    qint32 pickWith(const std::function<qint32()>& open, const std::function<void(picklists::PickList*)>& act,
                    bool* leftOpen)
    {
        *leftOpen = false;
        // The opening may let events run (a reconnection yields): `act`
        // waits until the dialog has opened.
        std::function<void()> drive = [&] {
            QWidget* m = QApplication::activeModalWidget();
            auto* dlg = m ? m->findChild<picklists::PickList*>() : nullptr;
            if (!dlg || !dlg->isOpen()) {
                QTimer::singleShot(0, this, drive);
                return;
            }
            QPointer<picklists::PickList> guard(dlg);
            act(dlg);
            if (guard && guard->isOpen()) {
                *leftOpen = true;
                QTest::mouseClick(guard->pb_cancelar, Qt::LeftButton);
            }
        };
        QTimer::singleShot(0, this, drive);
        const qint32 result = open();
        settle();
        return result;
    }
    qint32 pickLine(qint64 proveedor, const std::function<void(picklists::PickList*)>& act, bool* leftOpen)
    {
        return pickWith([&] { return w_buscar_producto_proveedor::pick(proveedor, frame_); }, act, leftOpen);
    }
    // "lines": the line pick list of every supplier; "products": the product pick list.
    qint32 pickFrom(const QString& dialog, const std::function<void(picklists::PickList*)>& act, bool* leftOpen)
    {
        if (dialog == "products") return pickWith([&] { return w_buscar_producto::pick(frame_); }, act, leftOpen);
        return pickLine(0, act, leftOpen);
    }

private Q_SLOTS:
    void initTestCase()
    {
        db_ = startWindowTests("picklists", {kSql}, Connect::Now);
        QVERIFY(db_);
        frame_ = openTestFrame({1200, 800});
        QVERIFY(frame_);
    }

    void init()
    {
        resetSeams();
    }

    void cleanupTestCase()
    {
        closeFrame(frame_);
        rt::sqlca().disconnect();
    }

    // ---- what each list holds ---------------------------------------------------------

    void productListShowsTheActiveProducts()
    {
        QStringList seen;
        QString title;
        bool leftOpen = false;
        pickFrom("products", [&](picklists::PickList* dlg) {
            seen = shown(dlg->dw_producto);
            title = dlg->windowTitle();
            QTest::mouseClick(dlg->pb_cancelar, Qt::LeftButton);
        }, &leftOpen);
        QCOMPARE(seen, kAll);
        QCOMPARE(title, QStringLiteral("Búsqueda de productos"));
    }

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
        const qint32 r = pickLine(proveedor, [&](picklists::PickList* dlg) {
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

    void typedTextFiltersTheList_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        for (const char* d : {"lines", "products"}) {
            const QString dialog = QString::fromLatin1(d);
            auto row = [&](const char* name) -> QTestData& { return QTest::addRow("%s: %s", d, name) << dialog; };
            row("lower case matches any case") << "arroz" << QStringList{"Arroz fino", "Arroz integral"};
            row("a capital matches nothing") << "Arroz" << QStringList{};
            row("percent is any run") << "a%c" << QStringList{"ABC", "Azúcar"};
            row("underscore is one character") << "a_c" << QStringList{"ABC"};
            row("an apostrophe is a character") << "d'a" << QStringList{"Pan d'agua"};
            row("emptied again") << "" << kAll;
        }
    }
    void typedTextFiltersTheList()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QStringList seen;
        long current = -1;
        bool leftOpen = false;
        pickFrom(dialog, [&](picklists::PickList* dlg) {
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

    void acceptingGivesTheCurrentRowsId_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("id");   // of "Arroz integral"
        for (const char* d : {"lines", "products"}) {
            const QString dialog = QString::fromLatin1(d);
            const int id = dialog == "lines" ? 21 : 107;
            QTest::addRow("%s: Enter in the list", d) << dialog << "enter" << id;
            QTest::addRow("%s: double click on the row", d) << dialog << "double" << id;
            QTest::addRow("%s: Aceptar", d) << dialog << "aceptar" << id;
            QTest::addRow("%s: Enter in the box, then in the list", d) << dialog << "enter twice" << id;
        }
    }
    void acceptingGivesTheCurrentRowsId()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, how);
        QFETCH(int, id);
        bool leftOpen = false;
        const qint32 r = pickFrom(dialog, [&](picklists::PickList* dlg) {
            typeSearch(dlg, "arroz");
            rt::DataWindow* list = dlg->dw_producto;
            if (how == "double") {
                // A double click starts with a click, which makes the row current.
                const QRect rect = list->objectRect(2, "descripcion");
                QTest::mouseClick(list->surface(), Qt::LeftButton, {}, rect.center());
                QTest::mouseDClick(list->surface(), Qt::LeftButton, {}, rect.center());
                return;
            }
            list->setRow(2);   // "Arroz integral"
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
        QCOMPARE(r, id);
    }

    void leavingWithoutARowGivesZero_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("how");
        for (const char* d : {"lines", "products"}) {
            const QString dialog = QString::fromLatin1(d);
            QTest::addRow("%s: Cancelar", d) << dialog << "cancelar";
            QTest::addRow("%s: the close box", d) << dialog << "close";
            QTest::addRow("%s: Aceptar with no row shown", d) << dialog << "empty";
        }
    }
    void leavingWithoutARowGivesZero()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, how);
        bool leftOpen = false;
        const qint32 r = pickFrom(dialog, [&](picklists::PickList* dlg) {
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

    // ---- a connection the server closed ----------------------------------------------

    void listsAreReadAfterTheServerClosedTheConnection_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("id");   // of "ABC"
        QTest::newRow("one supplier's lines") << "supplier 1" << QStringList{"ABC", "Arroz fino", "Azúcar", "Fideos", "Pan d'agua"} << 12;
        QTest::newRow("products") << "products" << kAll << 102;
    }
    void listsAreReadAfterTheServerClosedTheConnection()
    {
        QFETCH(QString, dialog);
        QFETCH(QStringList, lines);
        QFETCH(int, id);
        const qlonglong before = connectionId();
        QVERIFY(before > 0);
        QVERIFY(db_->exec(QStringLiteral("KILL %1").arg(before)));
        QStringList seen;
        bool leftOpen = false;
        const auto act = [&](picklists::PickList* dlg) {
            seen = shown(dlg->dw_producto);
            QTest::mouseClick(dlg->pb_2, Qt::LeftButton);
        };
        const qint32 r = dialog == "products" ? pickFrom(dialog, act, &leftOpen) : pickLine(1, act, &leftOpen);
        QCOMPARE(seen, lines);
        QCOMPARE(r, id);
        QVERIFY(connectionId() > 0 && connectionId() != before);
        QVERIFY(rt::test::shownBoxes().isEmpty());
    }
};

QTEST_MAIN(TestPickLists)
#include "tst_picklists.moc"
