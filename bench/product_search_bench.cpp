// A keystroke in the product window's search box over the products of
// bench/datastore_server.sh (1,000, 10,000 or all 50,000 of them active),
// typed so that every row matches ("a", then the box emptied: every description holds
// an "a"), on a display, beside its floor: the same filter and
// sort on a bare data store holding the same rows.
//
//   eval "$(bench/datastore_server.sh start /tmp/molvek-bench)"
//   QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" build-bench/bench/product_search_bench
//
// Counters: step_ms (a keystroke, its repaint included), floor_ms, ratio.

#include "app/searchbox.h"
#include "bench/bench_product_window.h"
#include "products/w_modificacion_productos.h"
#include "runtime/data/datastore.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/datawindow.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>

namespace {

bool g_connected = false;

void BM_ProductSearchKeystroke(benchmark::State& state)
{
    const long products = long(state.range(0));
    w_modificacion_productos* w = benchProductWindow(state, g_connected, products);
    if (!w) return;
    rt::DataWindow* list = w->dw_productos;
    // The floor: a bare store with the same rows, filtered and sorted alike.
    rt::DataStore bare;
    bare.setDataObject(list->dataObject());
    bare.setTransObject(&rt::sqlca());
    bare.retrieve();
    rt::sqlca().commit();
    qint64 stepNs = 0, floorNs = 0, keys = 0;
    long mismatch = -1;
    QElapsedTimer clock;
    const QStringList typed = {QStringLiteral("a"), QString()};
    for (auto _ : state) {
        for (const QString& text : typed) {
            clock.start();
            w->dw_ingreso_producto->editchanged(1, QStringLiteral("cliente"), text);
            benchSettle();
            stepNs += clock.nsecsElapsed();
            ++keys;
            state.PauseTiming();
            if (list->rowCount() != products) mismatch = list->rowCount();
            clock.start();
            bare.setFilter(app::SearchBox::filterFor(QStringLiteral("descripcion"), text));
            bare.filter();
            bare.sort();
            floorNs += clock.nsecsElapsed();
            state.ResumeTiming();
        }
    }
    w->closeWindow();
    benchSettle();
    if (mismatch >= 0)
        state.SkipWithError(QStringLiteral("%1 rows matched, not all").arg(mismatch).toStdString().c_str());
    state.counters["step_ms"] = double(stepNs) / 1e6 / double(keys);
    state.counters["floor_ms"] = double(floorNs) / 1e6 / double(keys);
    state.counters["ratio"] = floorNs > 0 ? double(stepNs) / double(floorNs) : 0.0;
}
BENCHMARK(BM_ProductSearchKeystroke)->Arg(1000)->Arg(10000)->Arg(50000)->ArgName("products")
    ->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char** argv) { return productWindowBenchMain(argc, argv, g_connected); }
