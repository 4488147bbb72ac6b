// The progress window under a job that reports every item as fast as it
// can: 50,000 status lines and bar moves, each followed by the yield a long
// job makes, with no other work. Run on xcb under Xvfb, where a paint costs
// what it costs on a display:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build-bench/bench/sheet_progress_bench
//
// The window paints at most every 30 ms, so the figure is the cost of the
// updates themselves. Counter: paints, the window's paints per run.

#include "app/w_barra_progreso.h"
#include "runtime/ui/application.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/frame.h"

#include <QApplication>
#include <QLabel>
#include <QElapsedTimer>
#include <QThread>
#include <QWindow>
#include <benchmark/benchmark.h>

namespace {

bool waitExposed(QWidget* w)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
        QCoreApplication::processEvents();
        if (w->windowHandle() && w->windowHandle()->isExposed()) return true;
        QThread::msleep(5);
    }
    return false;
}

class PaintCount : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

void BM_ProgressUpdates(benchmark::State& state)
{
    const long n = 50000;
    const bool yields = state.range(0) == 1;
    w_barra_progreso* w = w_barra_progreso::open();
    if (!waitExposed(w)) {
        state.SkipWithError("the progress window did not come up");
        return;
    }
    PaintCount count;
    w->estatus->installEventFilter(&count);
    for (auto _ : state) {
        w->cantidad_total = n;
        for (long i = 1; i <= n; ++i) {
            w->estatus->setText(QStringLiteral("Fila %1 de %2").arg(i).arg(n));
            w->wf_cambiar_cantidad(i + 1);
            if (yields) rt::yield();
        }
    }
    state.counters["paints"] = double(count.paints) / double(state.iterations());
    w_barra_progreso::closeIfOpen();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_ProgressUpdates)->Arg(1)->Arg(0)->ArgName("yield")->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    rt::setExitFunction([](int) {});
    auto* frame = new rt::Frame(QStringLiteral("w_principal"));
    rt::openFrame(frame);
    frame->resize(1200, 800);
    waitExposed(frame);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete frame;
    return 0;
}
