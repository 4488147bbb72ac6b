// "Guardar" of the product window after one product's cost was edited (new:0)
// or one new product was filled in (new:1), over
// the products of bench/datastore_server.sh (1,000, 10,000 or all 50,000 of
// them active), through the real window, beside two floors: the same save's
// statements through a bare transaction (a fresh connection, the save's
// marker, the product's UPDATE, or for a new one the numbering lock, its
// journal row and its INSERT, the commit), and a bare data store's
// retrieve of the window's whole product list (what reading every row again
// costs without the grid).
//
//   eval "$(bench/datastore_server.sh start /tmp/molvek-bench)"
//   QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" build-bench/bench/product_save_bench
//
// Counters: save_ms (the click to the end of its work, repaint included),
// floor_ms (the bare statements), retrieve_ms (the bare full read), ratio
// (save_ms / floor_ms).

#include "app/conventions.h"
#include "app/posting.h"
#include "app/productnumbering.h"
#include "bench/bench_product_window.h"
#include "products/w_modificacion_productos.h"
#include "runtime/core/decimal.h"
#include "runtime/data/datastore.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/messagebox.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>

namespace {

bool g_connected = false;

long rowOfProduct(rt::DataWindow* list, long long id)
{
    return list->find(QStringLiteral("id = %1").arg(id), 1, list->rowCount());
}

void BM_ProductSave(benchmark::State& state)
{
    const long products = long(state.range(0));
    w_modificacion_productos* w = benchProductWindow(state, g_connected, products);
    if (!w) return;
    rt::DataWindow* list = w->dw_productos;
    // The product edited: one in the middle of the ids; or a new one.
    const bool adding = state.range(1) == 1;
    const long long edited = products / 2;
    qint64 saveNs = 0, floorNs = 0, retrieveNs = 0, saves = 0, retrieves = 0;
    QString wrong;
    QElapsedTimer clock;
    for (auto _ : state) {
        // The edit, as the cost cell leaves it: the cost and the four prices.
        state.PauseTiming();
        const int cents = 1000 + int(saves % 2) * 10 + int(products % 7);
        const rt::Decimal cost = rt::Decimal(cents) / rt::Decimal(100);
        long r = 0;
        if (adding) {
            w->pb_agregar->clicked();
            r = list->getRow();
            list->setItem(r, QStringLiteral("descripcion"), QStringLiteral("Producto nuevo %1").arg(saves));
            list->setItem(r, QStringLiteral("depositouno"), rt::Value(1));
        } else {
            r = rowOfProduct(list, edited);
        }
        list->setItem(r, QStringLiteral("costo"), rt::Value(cost));
        list->setItem(r, QStringLiteral("preciouno"), rt::Value((cost * rt::Decimal(115) / rt::Decimal(100)).round(2)));
        rt::test::clearShownBoxes();
        state.ResumeTiming();

        clock.start();
        w->pb_guardar->clicked();
        benchSettle();
        saveNs += clock.nsecsElapsed();
        ++saves;

        state.PauseTiming();
        const QList<rt::test::ShownBox> boxes = rt::test::shownBoxes();
        if (boxes.size() != 1 || boxes.first().text != QStringLiteral("Grabación Ok"))
            wrong = boxes.isEmpty() ? QStringLiteral("no box") : boxes.first().text;
        else if (list->rowCount() != products + (adding ? saves : 0) || list->modifiedCount() != 0)
            wrong = QStringLiteral("%1 rows, %2 modified after the save").arg(list->rowCount()).arg(list->modifiedCount());
        else if (!adding && list->getItemDecimal(rowOfProduct(list, edited), QStringLiteral("costo")) != cost)
            wrong = QStringLiteral("the edited cost is not shown");

        // The floor: the same statements through a bare transaction.
        rt::Transaction& t = rt::sqlca();
        clock.start();
        app::freshConnection();
        t.beginSave();
        t.markSave();
        const rt::Value price((cost * rt::Decimal(115) / rt::Decimal(100)).round(2));
        if (adding) {
            // Numbered, journaled and inserted (not active: the window does not list it).
            const long long id = app::lockProductNumbering(t) + 1;
            app::posting::insertJournalRow({id, 0, 1, QStringLiteral("Nuevo Producto"), 0, rt::Value(0), QStringLiteral("0-0"),
                                            QStringLiteral("0-0")},
                                           t);
            t.execute(QStringLiteral("INSERT INTO producto (ID, DESCRIPCION, COSTO, PRECIOUNO, DEPOSITOUNO, ESTADO) "
                                     "VALUES (?, ?, ?, ?, 1, 2)"),
                      {rt::Value(id), QStringLiteral("Suelta"), rt::Value(cost), price});
        } else {
            t.execute(QStringLiteral("UPDATE producto SET COSTO = ?, PRECIOUNO = ? WHERE ID = ?"),
                      {rt::Value(cost), price, rt::Value(edited)});
        }
        if (t.sqlCode() < 0 || t.commit() < 0) wrong = QStringLiteral("the floor's statements failed");
        t.endSave();
        floorNs += clock.nsecsElapsed();
        for (rt::DataWindow* dw : {w->dw_productos, w->dw_proveedor, w->dw_vencimientos, w->dw_movimientos})
            dw->setTransObject(&t);

        // Reading every row again without the grid, every other round.
        if (saves % 2 == 1) {
            rt::DataStore bare;
            bare.setDataObject(list->dataObject());
            bare.setTransObject(&t);
            clock.start();
            bare.retrieve();
            t.commit();
            retrieveNs += clock.nsecsElapsed();
            ++retrieves;
        }
        state.ResumeTiming();
    }
    w->closeWindow();
    benchSettle();
    if (!wrong.isEmpty()) state.SkipWithError(wrong.toStdString().c_str());
    state.counters["save_ms"] = double(saveNs) / 1e6 / double(saves);
    state.counters["floor_ms"] = double(floorNs) / 1e6 / double(saves);
    state.counters["retrieve_ms"] = retrieves ? double(retrieveNs) / 1e6 / double(retrieves) : 0.0;
    state.counters["ratio"] = floorNs > 0 ? double(saveNs) / double(floorNs) : 0.0;
}
BENCHMARK(BM_ProductSave)->ArgsProduct({{1000, 10000, 50000}, {0, 1}})->ArgNames({"products", "new"})
    ->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) { return productWindowBenchMain(argc, argv, g_connected); }
