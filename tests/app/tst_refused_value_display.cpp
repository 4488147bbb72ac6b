// One refused value, one box, on a real X display with openbox, where the
// box really shows and takes the focus: a date that is no date in the
// product grid, a margin that is no number in the customer grid, a cost
// that is no number in the price-change entry. The focus going to the box,
// the button's own accept and the update's all end at the first refusal.
#include "app/w_barra_progreso.h"
#include "customers/w_modificacion_cliente.h"
#include "prices/w_modificacion_precio.h"
#include "products/w_modificacion_productos.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/messagebox.h"
#include "tests/support/realdisplay.h"
#include "tests/support/testdb.h"
#include "tests/support/windowtest.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace testsupport;
using testsupport::RealDisplay;

namespace {

const char* kSql = R"sql(
INSERT INTO deposito (ID, NOMBRE, ABREVIADA) VALUES (1, 'Central', 'CEN');
INSERT INTO categoria (ID, NOMBRE) VALUES (1, 'Almacen');
INSERT INTO producto (ID, DESCRIPCION, COSTO, PRECIOUNO, PRECIODOS, PRECIOTRES, PORCENTAJEUNO, PORCENTAJEDOS,
                      PORCENTAJETRES, UNIDADPORCAJA, STOCKACTUAL, UNIDAD_ACTUAL, RESTO_ACTUAL, DEPOSITOUNO, CATEGORIA,
                      FEC_VENCIMIENTO, ESTADO, HABILITADO) VALUES
  (10, 'Arroz', 100.00, 115.00, 120.00, 130.00, 15, 20, 30, 12, 30, 2, 6, 1, 1, '2031-05-01', 1, 1);
INSERT INTO localidad (ID, NOMBRE) VALUES (1, 'Rosario');
INSERT INTO cliente (ID, NOMBRE, LOCALIDAD, LISTAPRECIO, VENDEDOR, GANANCIA, ESTADO) VALUES
  (20, 'Bruno Kiosco', 1, 1, 1, 5.00, 1);
)sql";

} // namespace

class TestRefusedValueOnADisplay : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> db_;
    QPointer<rt::Frame> frame_;
    QPointer<rt::Window> w_;
    QTimer answerer_;
    QStringList focusAtBox_;

    static RealDisplay& display() { return *RealDisplay::current(); }

    // Types into a cell; the text stays in the editor, which holds the focus.
    void typeIntoCell(rt::DataWindow* dw, long row, const QString& column, const QString& text)
    {
        auto* le = qobject_cast<QLineEdit*>(enterCell(dw, row, column));
        QVERIFY(le);
        QTRY_VERIFY_WITH_TIMEOUT(le->hasFocus(), 5000);
        le->selectAll();
        if (!le->inputMask().isEmpty()) le->setCursorPosition(0);
        QTest::keyClicks(le, text);
    }

    // Every box shown since the last clear, "title: text".
    static QStringList shown() { return boxTexts(); }

    // Opens the window as a sheet of the active frame.
    template <class W>
    W* open(W* window)
    {
        w_ = openSheet(window);
        if (!QTest::qWaitForWindowActive(frame_)) QTest::qFail("the frame is not active", __FILE__, __LINE__);
        return window;
    }
    // A user's action with the boxes shown for real, until the last is answered.
    void withRealBoxes(const std::function<void()>& action)
    {
        rt::test::setUnattended(false);
        answerer_.start();
        action();
        settle();
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 10000);
        QTest::qWait(300);   // whatever the window system still reports
        settle();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(RealDisplay::current());
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QString why;
        QVERIFY2(display().startWindowManager(&why), qPrintable(why));
        db_ = startWindowTests(QStringLiteral("refused_value_display"));
        QVERIFY(db_);
        frame_ = openTestFrame({1200, 800});
        QVERIFY(frame_);
        // Each real box is answered by the keyboard once it holds the focus,
        // as a user reads it and presses Enter.
        answerer_.setInterval(50);
        connect(&answerer_, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isActiveWindow()) return;
            QWidget* focus = QApplication::focusWidget();
            if (!focus || focus->window() != box) return;
            focusAtBox_ << box->text();
            QTest::keyClick(focus, Qt::Key_Return);
        });
    }
    void init()
    {
        QVERIFY(freshDatabase(*db_, {QString::fromUtf8(kSql)}));
        resetSeams();
        focusAtBox_.clear();
    }
    void cleanup()
    {
        answerer_.stop();
        rt::test::setUnattended(true);
        w_barra_progreso::closeIfOpen();
        closeSheet(w_);
        rt::sqlca().disconnect();
    }
    void cleanupTestCase() { closeFrame(frame_); }

    void productDateThatIsNoDateThenGuardar()
    {
        auto* w = open(new w_modificacion_productos);
        typeIntoCell(w->dw_productos, 1, QStringLiteral("fec_vencimiento"), QStringLiteral("45132031"));
        withRealBoxes([w] { QTest::mouseClick(w->pb_guardar, Qt::LeftButton); });
        // The cell's one box, with the heading as it stands, and the save's own failure.
        QCOMPARE(shown(), (QStringList{"Atención: El valor ingresado no es válido para la columna Fecha Venc.",
                                       "Atención: Error al guardar productos"}));
        QCOMPARE(focusAtBox_.size(), 2);   // each box took the focus
        QCOMPARE(db_->scalar("SELECT DATE(FEC_VENCIMIENTO) FROM producto WHERE ID = 10"), QStringLiteral("2031-05-01"));
    }

    void customerMarginThatIsNoNumberThenGuardar()
    {
        auto* w = open(new w_modificacion_cliente);
        typeIntoCell(w->dw_clientes, 1, QStringLiteral("ganancia"), QStringLiteral("abc"));
        withRealBoxes([w] { QTest::mouseClick(w->pb_guardar, Qt::LeftButton); });
        QCOMPARE(shown(), QStringList{"Atención: El valor ingresado no es válido para la columna Ganancia."});
        QCOMPARE(focusAtBox_.size(), 1);
        // A second "Guardar" on the same text gives no box either.
        withRealBoxes([w] { QTest::mouseClick(w->pb_guardar, Qt::LeftButton); });
        QCOMPARE(shown().size(), 1);
        QCOMPARE(db_->scalar("SELECT GANANCIA FROM cliente WHERE ID = 20"), QStringLiteral("5.00"));
    }

    void priceChangeCostThatIsNoNumberThenEnter()
    {
        auto* w = open(new w_modificacion_precio);
        QCOMPARE(w->dw_productos->setRow(1), 1);
        settle();
        const long changes = w->dw_cambios->rowCount();
        typeIntoCell(w->dw_ingreso_precio, 1, QStringLiteral("precio_nuevo"), QStringLiteral("abc"));
        withRealBoxes([w] { QTest::keyClick(w->dw_ingreso_precio->editor(), Qt::Key_Return); });
        QCOMPARE(shown(), QStringList{"Atención: El valor ingresado no es válido para la columna precio_nuevo."});
        QCOMPARE(focusAtBox_.size(), 1);
        QCOMPARE(w->dw_cambios->rowCount(), changes);   // nothing added
    }
};

REAL_DISPLAY_TEST_MAIN(TestRefusedValueOnADisplay)
#include "tst_refused_value_display.moc"
