// The data store over 50,000 product rows: the search-box filter with its
// re-sort, a full sort, finds by id, and (with a server, see README.md) a
// retrieve of the product list with the memory its rows take.
#include "bench/bench_products.h"
#include "runtime/data/datastore.h"
#include "runtime/sql/transaction.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {

constexpr int kRows = 50000;

// The product list of the sale window: its query, columns and types.
const char* kProductos = R"~({
  "name": "b_productos",
  "query": "SELECT producto.ID, producto.DESCRIPCION, if(oferta = 0, (CASE :lista WHEN 1 then preciouno WHEN 2 then preciodos WHEN 3 then preciotres WHEN 4 then preciocuatro ELSE 0 END), precio_oferta) precio, producto.CANTIDAD_VENTA, producto.stockactual, producto.unidadporcaja, producto.costo FROM producto WHERE producto.estado = 1 and habilitado = 1 ORDER BY producto.DESCRIPCION ASC",
  "arguments": [{"name": "lista", "type": "number"}],
  "columns": [
    {"name": "id", "type": "long"}, {"name": "descripcion", "type": "char(70)"},
    {"name": "precio", "type": "number"}, {"name": "cantidad_venta", "type": "long"},
    {"name": "stockactual", "type": "decimal(0)"}, {"name": "unidadporcaja", "type": "decimal(0)"},
    {"name": "costo", "type": "decimal(2)"}
  ],
  "sort": "descripcion A"
})~";

bool defined()
{
    static const bool ok = [] {
        const QStringList errors = rt::DataObjects::loadFromJson(kProductos);
        for (const QString& e : errors) qWarning("%s", qPrintable(e));
        return errors.isEmpty();
    }();
    return ok;
}

// 50,000 products with descriptions of the kind the wholesaler keeps,
// in id order (not in description order), sorted once as after a retrieve.
rt::DataStore& products()
{
    static rt::DataStore* ds = [] {
        auto* s = new rt::DataStore;
        s->setDataObject("b_productos");
        QRandomGenerator rng(50000);
        QString text;
        for (int i = 1; i <= kRows; ++i) {
            const QString d = benchProductDescription(rng);
            text += QStringLiteral("%1\t%2\t%3\t1\t%4\t12\t%5\n")
                        .arg(i)
                        .arg(d)
                        .arg(rng.bounded(100000) / 100.0)
                        .arg(rng.bounded(500))
                        .arg(rng.bounded(100000) / 100.0);
        }
        s->importString(text);
        s->resetUpdate();
        s->sort();
        return s;
    }();
    return *ds;
}

// One keystroke of the search box: the filter over every loaded row, then
// the list's own sort.
void BM_SearchFilterAndSort(benchmark::State& state, const char* typed)
{
    if (!defined()) return state.SkipWithError("definition");
    rt::DataStore& ds = products();
    const QString f = *typed ? QStringLiteral("lower (descripcion) like '%") + QString::fromUtf8(typed) + u"%'" : QString();
    for (auto _ : state) {
        ds.setFilter(f);
        ds.filter();
        ds.sort();
    }
    state.counters["shown"] = double(ds.rowCount());
    ds.setFilter(QString());
    ds.filter();
}
BENCHMARK_CAPTURE(BM_SearchFilterAndSort, one_letter, "a")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchFilterAndSort, three_letters, "har")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchFilterAndSort, word, "mermelada")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchFilterAndSort, nothing_matches, "zzz")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchFilterAndSort, cleared, "")->Unit(benchmark::kMillisecond);

// A sort that has to move every row (the criteria change each time).
void BM_SortAllRows(benchmark::State& state)
{
    if (!defined()) return state.SkipWithError("definition");
    rt::DataStore& ds = products();
    bool byPrice = false;
    for (auto _ : state) {
        ds.setSort(byPrice ? "precio D, descripcion A" : "descripcion A");
        ds.sort();
        byPrice = !byPrice;
    }
    ds.setSort(QString());
    ds.sort();
}
BENCHMARK(BM_SortAllRows)->Unit(benchmark::kMillisecond);

// "id = n" over every row; the id of the last row in the sort order is the
// worst case.
void BM_FindById(benchmark::State& state)
{
    if (!defined()) return state.SkipWithError("definition");
    rt::DataStore& ds = products();
    const QString last = QStringLiteral("id = ") + QString::number(ds.getItemLong(ds.rowCount(), "id"));
    long found = 0;
    for (auto _ : state) {
        found = ds.find(last, 1, ds.rowCount());
        benchmark::DoNotOptimize(found);
    }
    state.counters["row"] = double(found);
}
BENCHMARK(BM_FindById)->Unit(benchmark::kMicrosecond);

// The same search through the general evaluator, for comparison.
void BM_FindByIdGeneralPath(benchmark::State& state)
{
    if (!defined()) return state.SkipWithError("definition");
    rt::DataStore& ds = products();
    const QString id = QString::number(ds.getItemLong(ds.rowCount(), "id"));
    const QString e = QStringLiteral("id = ") + id + QStringLiteral(" or id = -1");
    for (auto _ : state) benchmark::DoNotOptimize(ds.find(e, 1, ds.rowCount()));
}
BENCHMARK(BM_FindByIdGeneralPath)->Unit(benchmark::kMicrosecond);

// The heap in use, in bytes.
double heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd);
}

// The product list from the server: needs MOLVEK_BENCH_DSN (a data source
// whose database holds the product table), MOLVEK_BENCH_USER and
// MOLVEK_BENCH_PASS; see README.md.
void BM_RetrieveProducts(benchmark::State& state)
{
    if (!defined()) return state.SkipWithError("definition");
    const QString dsn = qEnvironmentVariable("MOLVEK_BENCH_DSN");
    if (dsn.isEmpty()) return state.SkipWithError("MOLVEK_BENCH_DSN not set (see bench/README.md)");
    rt::Transaction t;
    t.dbms = QStringLiteral("ODBC");
    t.database = dsn;
    t.userId = qEnvironmentVariable("MOLVEK_BENCH_USER");
    t.dbPass = qEnvironmentVariable("MOLVEK_BENCH_PASS");
    if (t.connect() != 0) return state.SkipWithError(qPrintable("connect: " + t.sqlErrText()));
    long rows = 0;
    double bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto ds = std::make_unique<rt::DataStore>();
        ds->setDataObject("b_productos");
        ds->setTransObject(&t);
        const double before = heapInUse();
        state.ResumeTiming();
        rows = ds->retrieve({1});
        state.PauseTiming();
        bytes = heapInUse() - before;
        ds.reset();
        t.rollback();
        state.ResumeTiming();
    }
    if (rows < 0) return state.SkipWithError(qPrintable("retrieve: " + t.sqlErrText()));
    state.counters["rows"] = double(rows);
    state.counters["MB_held"] = bytes / (1024.0 * 1024.0);
    t.disconnect();
}
BENCHMARK(BM_RetrieveProducts)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
