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

#include "runtime/ui/window.h"

#include <QTime>

class QProgressBar;

namespace rt {
class CommandButton;
class StaticText;
} // namespace rt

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
    rt::StaticText* st_tiempo;
    rt::StaticText* st_8;
    rt::StaticText* estatus;
    rt::CommandButton* cb_1;

    // The job's item count, written by the caller (0 until it sets one).
    long cantidad_total = 0;
    // Reports al_cantidad items done: moves the bar and rewrites the
    // remaining time.
    void wf_cambiar_cantidad(long al_cantidad);
    long wf_leer_cantidad() const { return il_cantidad; }

    // The bar's maximum and position as set (they keep the low 16 bits of
    // the counts, and the position may pass the maximum).
    int barMaximum() const { return barMaximum_; }
    int barPosition() const { return barPosition_; }

protected:
    void onOpen() override;
    void onClose() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    w_barra_progreso();
    void setBar(int maximum, int position);
    void releaseParent();         // the frame painted as usual again
    void centreOn(const QWidget* parent);
    long il_cantidad = 0;
    QTime it_tiempo_inicial;
    bool parentWasActive_ = false;
    bool parentKept_ = false;     // the frame is not painted while the window is open
    int barMaximum_ = 100;
    int barPosition_ = 0;
};
