// The progress window: its remaining-time text and bar over an injected
// clock, and the frame that takes no input while it is open.
#include "app/w_barra_progreso.h"
#include "runtime/ui/application.h"
#include "runtime/core/clock.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/frame.h"
#include "runtime/ui/layout.h"

#include <QElapsedTimer>
#include <QExposeEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QWindow>
#include <QTest>

using Calls = QList<QPair<long, int>>;

namespace {
const QDateTime kOpened(QDate(2024, 5, 20), QTime(10, 0, 0));

// Counts the paints of a label and keeps the text each one showed.
class PaintWatch : public QObject {
public:
    int paints = 0;
    QString painted;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            ++paints;
            painted = static_cast<QLabel*>(o)->text();
        }
        return false;
    }
};
} // namespace

class TestProgress : public QObject {
    Q_OBJECT
private:
    QPointer<rt::Frame> frame_;

private Q_SLOTS:
    void init()
    {
        rt::test::resetHalt();
        rt::setExitFunction([](int) {});
        frame_ = new rt::Frame("w_principal");
        frame_->setGeometry(100, 50, rt::unitsToPixelsX(3717), rt::unitsToPixelsY(1860));
        rt::openFrame(frame_);
        rt::test::setClock(kOpened);
    }
    void cleanup()
    {
        w_barra_progreso::closeIfOpen();
        rt::quit();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        rt::test::resetHalt();
        rt::test::resetClock();
        rt::setExitFunction(nullptr);
    }

    void remainingTime_data()
    {
        // total: cantidad_total; calls: the items reported, each with the
        // seconds since the opening at which it is reported.
        QTest::addColumn<long>("total");
        QTest::addColumn<Calls>("calls");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("barMaximum");
        QTest::addColumn<int>("barPosition");
        using C = Calls;
        QTest::newRow("minutes and seconds") << 200L << C{{50, 30}} << "1 Min 30 Seg" << 200 << 50;
        QTest::newRow("hours") << 1000L << C{{10, 100}} << "2 H 45 M 0 Seg" << 1000 << 10;
        QTest::newRow("seconds") << 100L << C{{75, 75}} << "25 Segundos" << 100 << 75;
        QTest::newRow("first item: no estimate") << 100L << C{{1, 7}} << "" << 100 << 1;
        QTest::newRow("first item, then one with an estimate") << 200L << C{{1, 0}, {50, 30}} << "1 Min 30 Seg" << 200 << 50;
        QTest::newRow("within the first second nothing moves") << 100L << C{{1, 0}, {2, 0}, {3, 0}} << "" << 100 << 1;
        QTest::newRow("estimate of exactly 35999 s changes nothing") << 72000L << C{{1, 0}, {2, 1}} << "" << 72000 << 1;
        QTest::newRow("last item") << 10L << C{{10, 20}} << "0 Segundos" << 10 << 10;
        QTest::newRow("count past the total") << 10L << C{{20, 80}} << "-40 Segundos" << 10 << 20;
        QTest::newRow("across midnight nothing changes") << 100L << C{{5, -36000}} << "" << 100 << 0;
        QTest::newRow("count above 65535 taken whole") << 70000L << C{{2, 10}} << "97 H 13 M 10 Seg" << 70000 << 2;
        QTest::newRow("200,000 items") << 200000L << C{{150000, 30}} << "10 Segundos" << 200000 << 150000;
        QTest::newRow("no count: the bar does not move") << 0L << C{{5, 10}} << "-10 Segundos" << 0 << 0;
    }
    void remainingTime()
    {
        QFETCH(long, total);
        QFETCH(Calls, calls);
        QFETCH(QString, text);
        QFETCH(int, barMaximum);
        QFETCH(int, barPosition);
        auto* w = w_barra_progreso::open();
        w->cantidad_total = total;
        for (const auto& [item, seconds] : calls) {
            rt::test::setClock(kOpened.addSecs(seconds));
            w->wf_cambiar_cantidad(item);
        }
        QCOMPARE(w->st_tiempo->text(), text);
        QCOMPARE(w->barMaximum(), barMaximum);
        QCOMPARE(w->barPosition(), barPosition);
        QCOMPARE(w->wf_leer_cantidad(), calls.constLast().first);
        // The bar on screen shows the same, within its range, once the
        // window shows its figures (at most 30 ms later).
        if (barMaximum > 0 && barPosition <= barMaximum) {
            QTRY_COMPARE_WITH_TIMEOUT(w->hpb_barra->maximum(), barMaximum, 1000);
            QTRY_COMPARE_WITH_TIMEOUT(w->hpb_barra->value(), barPosition, 1000);
        }
    }

    // A job reporting every item as fast as it can: the window is painted at
    // most once in 30 ms, and what it paints last is the latest status.
    void updatesArePaintedAtMostEveryThirtyMilliseconds()
    {
        auto* w = w_barra_progreso::open();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        PaintWatch watch;
        w->estatus->installEventFilter(&watch);
        w->cantidad_total = 100000000;
        rt::test::setClock(kOpened.addSecs(1));
        QElapsedTimer clock;
        clock.start();
        long i = 0;
        while (clock.elapsed() < 300) {
            ++i;
            w->estatus->setText(QStringLiteral("Fila %1").arg(i));
            w->wf_cambiar_cantidad(i);
            rt::yield();
        }
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(i > 100, qPrintable(QString::number(i)));
        QVERIFY2(watch.paints >= 1 && watch.paints <= elapsed / 30 + 2,
                 qPrintable(QStringLiteral("%1 paints in %2 ms").arg(watch.paints).arg(elapsed)));
        QTRY_COMPARE_WITH_TIMEOUT(w->hpb_barra->value(), int(i), 1000);
        w->estatus->setText(QStringLiteral("Listo"));
        rt::yield();
        QTRY_COMPARE(watch.painted, QStringLiteral("Listo"));
    }

    // A loop's item in one call: its line, its bar, and the screen follows.
    void stepWritesTheItemAndMovesTheBar()
    {
        auto* w = w_barra_progreso::open();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->cantidad_total = 40;
        rt::test::setClock(kOpened.addSecs(1));
        w->step(7, 40, QStringLiteral("Producto"));
        QCOMPARE(w->estatus->text(), QStringLiteral("Producto 7 de 40"));
        QCOMPARE(w->wf_leer_cantidad(), 7L);
        QTRY_COMPARE(w->hpb_barra->value(), 7);
    }

    // The throttled step: line and bar at every item, the events only when
    // the timer is unstarted or the interval has passed.
    void throttledStepLetsTheEventsThroughOnlyAfterTheInterval()
    {
        auto* w = w_barra_progreso::open();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->cantidad_total = 40;
        int ran = 0;
        const auto post = [&] { QMetaObject::invokeMethod(w, [&] { ++ran; }, Qt::QueuedConnection); };

        QElapsedTimer since;                       // not started: the first item lets them through
        post();
        w->step(1, 40, QStringLiteral("Fila"), since, 60000);
        QCOMPARE(ran, 1);
        QVERIFY(since.isValid());

        post();                                    // within the interval: held
        w->step(2, 40, QStringLiteral("Fila"), since, 60000);
        QCOMPARE(ran, 1);
        QCOMPARE(w->estatus->text(), QStringLiteral("Fila 2 de 40"));
        QCOMPARE(w->wf_leer_cantidad(), 2L);

        w->step(3, 40, QStringLiteral("Fila"), since, 0);   // the interval passed
        QCOMPARE(ran, 2);
        QCOMPARE(w->estatus->text(), QStringLiteral("Fila 3 de 40"));
    }

    // The frame takes no input while the window is open, and every control
    // of it keeps its enabled state meanwhile.
    void openingKeepsInputFromTheFrameAndClosingGivesItBack()
    {
        auto* edit = new QLineEdit(frame_);
        edit->show();
        auto* w = w_barra_progreso::open();
        QCOMPARE(w_barra_progreso::open(), w);   // one at a time
        QVERIFY(rt::longJobRunning());
        QVERIFY(frame_->isEnabled() && edit->isEnabled());
        QTest::keyClicks(edit, "abc");
        QTest::mouseDClick(edit, Qt::LeftButton);
        QCOMPARE(edit->text(), QString());
        QVERIFY(w->isEnabled());
        QCOMPARE(w->windowTitle(), QStringLiteral("Procesando... Aguarde un momento..."));
        QCOMPARE(w->st_1->text(), QStringLiteral("Aguarde un momento"));
        QCOMPARE(w->st_8->text(), QStringLiteral("Tiempo Restante"));
        QCOMPARE(w->estatus->text(), QStringLiteral(" "));
        QCOMPARE(w->st_tiempo->text(), QString());
        QCOMPARE(w->cantidad_total, 0L);
        // Centred on the frame, truncated to whole pixels.
        const QRect fg = frame_->geometry();
        QCOMPARE(w->pos(), QPoint(fg.x() + (fg.width() - w->width()) / 2, fg.y() + (fg.height() - w->height()) / 2));
        // The hidden button lies below the window's height.
        QVERIFY(w->cb_1->geometry().top() >= w->height());
        w->estatus->setText(QStringLiteral("Cargando datos"));
        w_barra_progreso::closeIfOpen();
        QVERIFY(!rt::longJobRunning());
        QVERIFY(!w_barra_progreso::instance());
        QTest::keyClicks(edit, "abc");
        QCOMPARE(edit->text(), QStringLiteral("abc"));
    }

    // A frame on screen keeps its look while the window is open (it is not
    // painted again, greyed out, at each yield) until the window system asks
    // for part of it again; one not on screen yet is painted as usual when
    // it comes up.
    void aFrameOnScreenKeepsItsLook_data()
    {
        QTest::addColumn<bool>("onScreen");
        QTest::addColumn<bool>("uncovered");
        QTest::newRow("on screen") << true << false;
        QTest::newRow("on screen, then uncovered") << true << true;
        QTest::newRow("not on screen yet") << false << false;
    }
    void aFrameOnScreenKeepsItsLook()
    {
        QFETCH(bool, onScreen);
        QFETCH(bool, uncovered);
        if (onScreen) QVERIFY(QTest::qWaitForWindowExposed(frame_));
        QVERIFY(frame_->updatesEnabled());
        w_barra_progreso::open();
        QVERIFY(rt::longJobRunning());
        QCOMPARE(frame_->updatesEnabled(), !onScreen);
        if (uncovered) {
            QExposeEvent expose(QRegion(0, 0, 50, 50));
            QCoreApplication::sendEvent(frame_->windowHandle(), &expose);
            QVERIFY(frame_->updatesEnabled());
            QVERIFY(rt::longJobRunning());
        }
        w_barra_progreso::closeIfOpen();
        QVERIFY(!rt::longJobRunning());
        QVERIFY(frame_->updatesEnabled());
    }

    void itsButtonClosesItAndGivesTheFrameItsInputBack()
    {
        auto* w = w_barra_progreso::open();
        QPointer<w_barra_progreso> guard(w);
        w->cb_1->click();
        QVERIFY(!rt::longJobRunning());
        QVERIFY(!w_barra_progreso::instance());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!guard);
    }

    void aNewOpeningStartsAfresh()
    {
        auto* w = w_barra_progreso::open();
        w->cantidad_total = 10;
        rt::test::setClock(kOpened.addSecs(10));
        w->wf_cambiar_cantidad(5);
        QVERIFY(!w->st_tiempo->text().isEmpty());
        w_barra_progreso::closeIfOpen();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto* again = w_barra_progreso::open();
        QCOMPARE(again->cantidad_total, 0L);
        QCOMPARE(again->st_tiempo->text(), QString());
        QCOMPARE(again->barPosition(), 0);
    }
};

QTEST_MAIN(TestProgress)
#include "tst_app_progress.moc"
