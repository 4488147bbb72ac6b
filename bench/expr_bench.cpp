// The expression evaluator over 50,000 product rows: the search-box filter,
// a per-row colour, a footer sum and a money format.
#include "bench/bench_products.h"
#include "runtime/expr/expression.h"
#include "runtime/expr/format.h"
#include "runtime/expr/table_context.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kRows = 50000;

// The one table behind the benchmarks here, built at the first call and read-only afterwards. The
// fixed seed gives the same rows on each run, so timings can be compared.
const rt::TableContext& products()
{
    static const rt::TableContext ctx = [] {
        QRandomGenerator rng(50000);
        rt::TableContext c({"id", "descripcion", "precio", "habilitado"});
        for (int i = 1; i <= kRows; ++i) {
            const QString d = benchProductDescription(rng);
            // The price is drawn in hundredths: 100000 gives 1000.00 and the highest draw,
            // 9999999, gives 99999.99.
            c.addRow({i, d, rt::Decimal::fromScaled(rng.bounded(100000, 10000000), 2), int(rng.bounded(2))});
        }
        // The row colour expression compares against this row, so it takes its blue branch once in
        // a pass.
        c.setCurrentRow(17);
        return c;
    }();
    return ctx;
}

void evaluateAll(benchmark::State& state, const char* text)
{
    const rt::TableContext& ctx = products();
    // Compiled once, outside the timed loop; BM_CompileSearch measures that cost by itself.
    const rt::Expression e = ctx.compile(QString::fromUtf8(text));
    if (!e.isValid()) {
        state.SkipWithError(qPrintable(e.errorText()));
        return;
    }
    for (auto _ : state) {
        int kept = 0;
        // Rows count from 1. The sum of matches goes to DoNotOptimize so that the loop's result
        // counts as used.
        for (int r = 1; r <= kRows; ++r) kept += e.isTrue(ctx, r);
        benchmark::DoNotOptimize(kept);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SearchFilter(benchmark::State& state) { evaluateAll(state, "lower (descripcion) like '%az%'"); }
void BM_SearchFilterJoined(benchmark::State& state)
{
    evaluateAll(state, "(lower (descripcion) like '%az%') and habilitado = 1 AND not isnull(id) ");
}
// One row matches, but the loop does not stop there: all 50,000 are tested.
void BM_FindById(benchmark::State& state) { evaluateAll(state, "id = 49999"); }

void BM_RowColour(benchmark::State& state)
{
    const rt::TableContext& ctx = products();
    const rt::Expression e = ctx.compile(u"if(getrow() = currentRow(),rgb(0,0,255),rgb(0,0,0))");
    for (auto _ : state) {
        qint64 total = 0;
        for (int r = 1; r <= kRows; ++r) total += e.evaluate(ctx, r).toInt();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SumForAll(benchmark::State& state)
{
    const rt::TableContext& ctx = products();
    const rt::Expression e = ctx.compile(u"sum(precio for all)");
    // One evaluation, at row 1, adds up the whole column, which is why kRows items are counted for
    // it.
    for (auto _ : state) benchmark::DoNotOptimize(e.evaluate(ctx, 1));
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_MoneyFormat(benchmark::State& state)
{
    const rt::TableContext& ctx = products();
    for (auto _ : state) {
        qsizetype chars = 0;
        // Columns count from 0 here, so 2 is precio, while rows count from 1.
        for (int r = 1; r <= kRows; ++r) chars += rt::formatValue(ctx.column(2, r), u"#,##0.00").size();
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_CompileSearch(benchmark::State& state)
{
    // The resolver is taken before the loop, leaving just the compilation in the measured time.
    const rt::ColumnResolver columns = products().resolver();
    for (auto _ : state)
        benchmark::DoNotOptimize(rt::Expression::compile(u"lower (descripcion) like '%az%'", columns));
}

} // namespace

BENCHMARK(BM_SearchFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchFilterJoined)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindById)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowColour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SumForAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoneyFormat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
