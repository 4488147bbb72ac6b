// When the frame runs its sheet's activation: the two reports of a return
// from another program in either order, and the moments at which no
// activation may start (a long job, another activation, a window of the
// program other than the frame taking the return).
#include "runtime/ui/application.h"
#include "runtime/ui/frame.h"
#include "runtime/ui/window.h"
#include "tests/support/windowtest.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTest>

using testsupport::openSheet;
using testsupport::settle;

namespace {

class Sheet : public rt::Window {
public:
    Sheet() : rt::Window(QStringLiteral("w_hoja")) { setDesignSize(3570, 1720); }
    int activations = 0;
    std::function<void()> during;

protected:
    void onActivate() override
    {
        ++activations;
        if (during) during();
    }
};

void report(Qt::ApplicationState s) { Q_EMIT qGuiApp->applicationStateChanged(s); }

} // namespace

class TestFrameActivation : public QObject {
    Q_OBJECT
private:
    QPointer<rt::Frame> frame_;
    Sheet* sheet_ = nullptr;

private Q_SLOTS:
    void init()
    {
        rt::test::resetHalt();
        rt::setExitFunction([](int) {});
        frame_ = new rt::Frame(QStringLiteral("w_principal"));
        rt::openFrame(frame_);
        frame_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame_));
        sheet_ = openSheet(new Sheet);
        QCOMPARE(sheet_->activations, 1);   // its first display
        sheet_->activations = 0;
    }
    void cleanup()
    {
        rt::quit();
        settle();
        rt::test::resetHalt();
        rt::setExitFunction(nullptr);
    }

    void returnFromAnotherProgram_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("activations");
        // l: the user leaves (the program reports inactive, the frame loses
        // the activation); a: the program reports active; f: the frame is
        // the active window again; k: the program reports inactive while the
        // frame keeps the activation; o: one of the program's own windows
        // takes the activation.
        QTest::newRow("the application first, then the frame") << "laf" << 1;
        QTest::newRow("the frame first, then the application") << "lfa" << 1;
        QTest::newRow("the frame never lost the activation") << "ka" << 1;
        QTest::newRow("the application only") << "la" << 0;
        QTest::newRow("active again without having left") << "a" << 0;
        QTest::newRow("two reports of one return") << "lafa" << 1;
        QTest::newRow("two returns") << "laflfa" << 2;
        QTest::newRow("back into one of the program's own windows, then the frame") << "loaf" << 0;
    }
    void returnFromAnotherProgram()
    {
        QFETCH(QString, steps);
        QFETCH(int, activations);
        QWidget own;   // one of the program's own windows (a dialog)
        for (const QChar step : steps) {
            switch (step.unicode()) {
            case 'l':
                report(Qt::ApplicationInactive);
                QApplication::setActiveWindow(nullptr);
                break;
            case 'k': report(Qt::ApplicationInactive); break;
            case 'a': report(Qt::ApplicationActive); break;
            case 'f': QApplication::setActiveWindow(frame_); break;
            case 'o':
                own.show();
                own.activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(&own));
                break;
            }
            settle();
        }
        QCOMPARE(sheet_->activations, activations);
    }

    void noActivationUnderALongJobOrInsideAnother()
    {
        QObject job;
        rt::beginLongJob(&job);
        report(Qt::ApplicationInactive);
        report(Qt::ApplicationActive);
        QCOMPARE(sheet_->activations, 0);
        rt::endLongJob(&job);
        QVERIFY(!rt::longJobRunning());
        // A job whose object is gone has ended.
        {
            QObject gone;
            rt::beginLongJob(&gone);
            QVERIFY(rt::longJobRunning());
        }
        QVERIFY(!rt::longJobRunning());
        // A return reported while the activation runs starts no second one.
        sheet_->during = [] {
            report(Qt::ApplicationInactive);
            report(Qt::ApplicationActive);
        };
        report(Qt::ApplicationInactive);
        report(Qt::ApplicationActive);
        QCOMPARE(sheet_->activations, 1);
    }
};

QTEST_MAIN(TestFrameActivation)
#include "tst_frame_activation.moc"
