// The clipboard import of the customer sheet's shape (twenty columns, most of
// them texts) at 1,000, 10,000 and 50,000 rows, and, apart, what making its
// texts fit their columns costs: the controls removed and the cut at each
// column's char(n) in characters.
#include "runtime/core/text.h"
#include "runtime/data/dataobject.h"
#include "runtime/data/datastore.h"

#include <QRandomGenerator>
#include <QStringList>

#include <benchmark/benchmark.h>

namespace {

// Two benchmarks share the generated text of block(), one line per row with tabs between its
// twenty fields. The first hands the whole text to a data store's importString; the second splits
// it before the clock starts and times only rt::fitText on the text columns. The store finds its
// columns by the name inside this JSON, so defined() has to load it before setDataObject is
// called.
const char* kClientes = R"~({
  "name": "b_importacion_clientes",
  "columns": [
    {"name": "id", "type": "long"}, {"name": "nombre", "type": "char(40)"},
    {"name": "localidad_cliente", "type": "char(60)"}, {"name": "direccion", "type": "char(60)"},
    {"name": "cuit", "type": "char(15)"}, {"name": "telefono", "type": "char(10)"},
    {"name": "celular", "type": "char(20)"}, {"name": "lista_cliente", "type": "char(60)"},
    {"name": "habilitado_cliente", "type": "char(15)"}, {"name": "saldocuenta", "type": "decimal(2)"},
    {"name": "ganancia", "type": "decimal(2)"}, {"name": "usuario", "type": "char(60)"},
    {"name": "contrasenia", "type": "char(50)"}, {"name": "estado", "type": "long"},
    {"name": "idtelefono", "type": "char(60)"}, {"name": "idfirebase", "type": "char(1000)"},
    {"name": "orden_reparto", "type": "char(5)"}, {"name": "listaprecio", "type": "decimal(0)"},
    {"name": "habilitado", "type": "long"}, {"name": "localidad", "type": "decimal(0)"}
  ]
})~";

// The char(n) of each column above, in the same order, with 0 for the long and decimal ones, which
// are not fitted: index 1 is nombre at 40, index 15 idfirebase at 1000. A change to the columns
// must be made here too.
const int kLengths[] = {0, 40, 60, 60, 15, 10, 20, 60, 15, 0, 0, 60, 50, 0, 60, 1000, 5, 0, 0, 0};

bool defined()
{
    // Static, so the definition is loaded once however often the benchmark is entered; an empty
    // result means it loaded.
    static const bool ok = rt::DataObjects::loadFromJson(kClientes).isEmpty();
    return ok;
}

// Rows as a sheet gives them: names a little longer than their column now and then.
QString block(int rows)
{
    // Seeded with the row count, so a given size yields the same text on every run.
    QRandomGenerator rng(rows);
    QString text;
    for (int i = 1; i <= rows; ++i) {
        // Adds 0 to 39 letters: "Cliente 1 " is 10 characters, so 31 or more pass the 40 of the
        // column.
        const QString name = QStringLiteral("Cliente %1 ").arg(i) + QString(int(rng.bounded(40)), u'x');
        text += QStringLiteral("%1\t%2\tRosario\tSan Martin %3\t20-%4-1\t4711\t155%5\tLista 1\tHabilitada\t%6\t15\t"
                               "usuario%1\tclave\t1\ttel-%1\tfb-%1\tA%7\t1\t1\t1\n")
                    .arg(i)
                    .arg(name)
                    .arg(rng.bounded(2000))
                    .arg(rng.bounded(99999999))
                    .arg(rng.bounded(999999))
                    .arg(rng.bounded(100000) / 100.0)
                    .arg(rng.bounded(999));
    }
    return text;
}

void BM_ImportString(benchmark::State& state)
{
    if (!defined()) return state.SkipWithError("definition");
    const QString text = block(int(state.range(0)));
    for (auto _ : state) {
        // A new store each round, so that rows do not pile up; making and destroying it is timed
        // too.
        rt::DataStore ds;
        ds.setDataObject("b_importacion_clientes");
        benchmark::DoNotOptimize(ds.importString(text));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ImportString)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The fitting alone, over the same fields.
void BM_FitTexts(benchmark::State& state)
{
    std::vector<QStringList> fields;
    for (const QString& line : block(int(state.range(0))).split(u'\n', Qt::SkipEmptyParts))
        fields.push_back(line.split(u'\t'));
    for (auto _ : state) {
        // The bound of 20 keeps the index inside kLengths.
        for (const QStringList& row : fields)
            for (int c = 0; c < row.size() && c < 20; ++c)
                if (kLengths[c] > 0) benchmark::DoNotOptimize(rt::fitText(row[c], kLengths[c]));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FitTexts)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
