#pragma once
// The progress window of long jobs: a status line, a bar and an estimate
// of the remaining time. There is one at a time: callers open it, write
// `estatus`, set `cantidad_total` to the job's item count, report each item
// done with wf_cambiar_cantidad(i), and close it at the end. While it is
// open the whole frame takes no input (its controls stay enabled); closing
// it, by any path, ends that.
//
//   auto* w = w_barra_progreso::open();
//   w->estatus->setText("Cargando datos");
//   w->cantidad_total = n;
//   for (i = 1..n) { ...; w->wf_cambiar_cantidad(i); }
//   w_barra_progreso::closeIfOpen();

#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

#include <QElapsedTimer>
#include <QTime>

class QProgressBar;
class QTimer;

class w_barra_progreso;

// A text line of the progress window: setText() keeps the text at once
// (text() gives it back) and the line on screen takes it when the window
// next shows its figures, at most every 30 ms.
class ProgressLine : public rt::StaticText {
    Q_OBJECT
public:
    ProgressLine(w_barra_progreso* owner, const QString& name, const QString& text);
    void setText(const QString& text);
    QString text() const { return text_; }
    void putOnScreen();     // puts the kept text on screen

private:
    w_barra_progreso* owner_;
    QString text_;
};

class w_barra_progreso : public rt::Window {
    Q_OBJECT
public:
    // Opens the progress window over the frame (or returns the one that is
    // open already).
    static w_barra_progreso* open();
    // The open progress window, or nullptr.
    static w_barra_progreso* instance();
    static void closeIfOpen();

    rt::StaticText* st_1;
    QProgressBar* hpb_barra;
    ProgressLine* st_tiempo;
    rt::StaticText* st_8;
    ProgressLine* estatus;
    rt::CommandButton* cb_1;

    // The job's item count, written by the caller (0 until it sets one).
    long cantidad_total = 0;
    // Reports al_cantidad items done: moves the bar and rewrites the
    // remaining time.
    void wf_cambiar_cantidad(long al_cantidad);
    // One item of a loop: the status line "<label> i de n", the bar at i,
    // then the event loop lets the screen follow (rt::yield()).
    void step(long i, long n, const QString& label);
    // The same for a loop of many quick items that lets the events through
    // less often: the status line and the bar at every item, the event loop
    // only when `sinceEvents` has not been started or is at least `interval`
    // ms old (it starts again then).
    void step(long i, long n, const QString& label, QElapsedTimer& sinceEvents, qint64 interval);
    long wf_leer_cantidad() const { return il_cantidad; }

    // The bar's maximum and position as set (whole counts up to 2^31 - 1;
    // the position may pass the maximum). The bar on screen takes them, as
    // the text lines take theirs, when the window next shows its figures.
    int barMaximum() const { return barMaximum_; }
    int barPosition() const { return barPosition_; }

protected:
    void onOpen() override;
    void onClose() override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    bool event(QEvent* e) override;

private:
    friend class ProgressLine;
    w_barra_progreso();
    // Something shown changed: the figures go on screen now when the last
    // showing is 30 ms old, else when it will be.
    void figuresChanged();
    void showFigures();
    void setBar(int maximum, int position);
    void releaseParent();         // the frame painted as usual again
    void centreOn(const QWidget* parent);
    long il_cantidad = 0;
    QTime it_tiempo_inicial;
    bool parentWasActive_ = false;
    bool parentKept_ = false;     // the frame is not painted while the window is open
    int barMaximum_ = 100;
    int barPosition_ = 0;
    // The window is painted at most once every kRepaintInterval ms: a
    // request that comes sooner waits for the timer, and the paint then
    // shows the figures of that moment.
    static constexpr int kRepaintInterval = 30;
    QElapsedTimer lastPaint_;
    QTimer* paintLater_ = nullptr;
    QElapsedTimer lastShown_;
    QTimer* showLater_ = nullptr;
    qint64 shownRemaining_ = -1;       // the remaining seconds st_tiempo holds
};
