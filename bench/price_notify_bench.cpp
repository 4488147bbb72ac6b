// "Notificar" of the price-change window over 1,000, 10,000 and 50,000
// pending changes, one per product, every one ticked: the changes closed
// under their locking read, their ticks stored, each product written once,
// and the commit (the list's reload after it is part of the click). Needs
// the environment bench/price_notify_server.sh prints:
//
//   eval "$(bench/price_notify_server.sh start /tmp/pnb)"
//   QT_QPA_PLATFORM=offscreen build-bench/bench/price_notify_bench
//
// Counters: notify_ms (the click, average) and us_per_change. The changes are
// filed ticked, as a purchase files them: the list, which ticks every row it
// shows, then has no row to change (each change of a row lays the whole list
// out again, which at 50,000 rows the grid cannot yet do quickly).

#include "bench/bench_session.h"
#include "prices/w_modificacion_precio.h"
#include "runtime/data/dataobject.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/frame.h"
#include "runtime/ui/messagebox.h"
#include "shell/w_principal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

namespace {

w_modificacion_precio* g_window = nullptr;

// N pending changes, products 1 to N, from cost 10 to 11; the products back at cost 10.
bool fileChanges(long n)
{
    rt::Transaction& t = rt::sqlca();
    t.execute(QStringLiteral("DELETE FROM cambioprecio"));
    t.execute(QStringLiteral("UPDATE producto SET COSTO = 10 , PRECIOUNO = 11.5"));
    t.execute(QStringLiteral("INSERT INTO cambioprecio ( FECHA , PRODUCTOID , COSTOANT , COSTOACTUAL , PRECIO1ANT , "
                             "PRECIO1ACTUAL , PRECIO2ANT , PRECIO2ACTUAL , PRECIO3ANT , PRECIO3ACTUAL , PRECIO4ANT , "
                             "PRECIO4ACTUAL , APLICADO , INFORMADO ) SELECT '2026-01-02' , seq , 10 , 11 , 11.5 , 12.65 , "
                             "12 , 13.2 , 13 , 14.3 , 13.5 , 14.85 , 0 , 1 FROM seq_1_to_%1")
                  .arg(n));
    return t.sqlCode() >= 0 && t.commit() >= 0;
}

void BM_Notificar(benchmark::State& state)
{
    if (!g_window) {
        state.SkipWithError("no server: run bench/price_notify_server.sh start DIR and eval its output");
        return;
    }
    const long n = long(state.range(0));
    qint64 ns = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        state.PauseTiming();
        if (!fileChanges(n)) {
            state.SkipWithError("the pending changes could not be filed");
            return;
        }
        g_window->pb_2->clicked();   // the pending list read again, every row ticked
        rt::test::clearShownBoxes();
        QCoreApplication::processEvents();
        if (g_window->dw_cambios->rowCount() != n) {
            state.SkipWithError("the list does not hold the pending changes");
            return;
        }
        state.ResumeTiming();
        clock.start();
        g_window->pb_notificar->clicked();
        ns += clock.nsecsElapsed();
        state.PauseTiming();
        QList<rt::Value> row;
        rt::sqlca().selectInto(QStringLiteral("SELECT COUNT(*) FROM producto WHERE COSTO = 11"), {}, &row);
        rt::sqlca().rollback();
        if (row.isEmpty() || row[0].toInt() != n) {
            state.SkipWithError("not every change was applied");
            return;
        }
        state.ResumeTiming();
    }
    const double iterations = double(state.iterations());
    state.counters["notify_ms"] = double(ns) / 1e6 / iterations;
    state.counters["us_per_change"] = double(ns) / 1e3 / iterations / double(n);
}
BENCHMARK(BM_Notificar)->Arg(1000)->Arg(10000)->Arg(50000)->ArgName("changes")->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    rt::DataObjects::loadAll();
    if (benchConnect()) {
        rt::openFrame(new w_principal);
        QCoreApplication::processEvents();
        g_window = new w_modificacion_precio;
        rt::openSheet(g_window);
        QCoreApplication::processEvents();
    } else {
        std::fprintf(stderr, "the price-change window did not open on the bench server\n");
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
