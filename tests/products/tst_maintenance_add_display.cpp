// "Agregar" in the product and the supplier windows on a real X display
// (a private Xvfb with openbox): the keyboard focus goes to the new row's
// first editable cell, so what the user types next fills the row instead of
// pressing the button again.
#include "app/w_barra_progreso.h"
#include "products/w_modificacion_productos.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/frame.h"
#include "suppliers/w_modificacion_proveedores.h"
#include "tests/support/realdisplay.h"
#include "tests/support/windowtest.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <memory>

using namespace testsupport;

class TestMaintenanceAddOnADisplay : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> db_;
    QPointer<rt::Frame> frame_;
    QPointer<rt::Window> w_;

    // A click on "Agregar" as the user makes it, then the keys typed.
    void addAndType(QWidget* agregar, const QString& text)
    {
        QVERIFY(QTest::qWaitForWindowActive(frame_));
        QTest::mouseClick(agregar, Qt::LeftButton);
        settle();
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        QVERIFY2(focus != agregar, "the focus stayed on the button");
        QTest::keyClicks(focus, text);
        // A space typed now is text, not another click.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("fina"));
        settle();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(RealDisplay::current());
        QString why;
        QVERIFY2(RealDisplay::current()->startWindowManager(&why), qPrintable(why));
        db_ = startWindowTests(QStringLiteral("maintenance_add_display"));
        QVERIFY(db_);
        frame_ = openTestFrame({1200, 800});
        QVERIFY(frame_);
    }
    void init()
    {
        QVERIFY(freshDatabase(*db_, {QStringLiteral(
                                        "INSERT INTO producto (ID, DESCRIPCION, COSTO, ESTADO) VALUES (10, 'Arroz', 1, 1);"
                                        "INSERT INTO proveedor (ID, NOMBRE, HABILITADO) VALUES (1, 'Alfa', 1);")}));
        resetSeams();
    }
    void cleanup()
    {
        w_barra_progreso::closeIfOpen();
        closeSheet(w_);
        rt::sqlca().disconnect();
    }
    void cleanupTestCase() { closeFrame(frame_); }

    void productTypingFillsTheNewDescription()
    {
        auto* w = openSheet(new w_modificacion_productos);
        w_ = w;
        const long before = w->dw_productos->rowCount();
        addAndType(w->pb_agregar, QStringLiteral("Harina"));
        QCOMPARE(w->dw_productos->rowCount(), before + 1);
        QCOMPARE(w->dw_productos->acceptText(), 1);
        QCOMPARE(w->dw_productos->getItemString(before + 1, "descripcion"), QStringLiteral("Harina fina"));
    }

    void supplierTypingFillsTheNewName()
    {
        auto* w = openSheet(new w_modificacion_proveedores);
        w_ = w;
        const long before = w->dw_proveedores->rowCount();
        addAndType(w->pb_agregar, QStringLiteral("Nuevo"));
        QCOMPARE(w->dw_proveedores->rowCount(), before + 1);
        QCOMPARE(w->dw_proveedores->acceptText(), 1);
        QCOMPARE(w->dw_proveedores->getItemString(before + 1, "nombre"), QStringLiteral("Nuevo fina"));
    }
};

REAL_DISPLAY_TEST_MAIN(TestMaintenanceAddOnADisplay)
#include "tst_maintenance_add_display.moc"
