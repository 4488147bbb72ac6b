// One statement for many parameter sets (rt::Transaction::executeBatch)
// against the same rows sent one execute() each, and against one multi-row
// INSERT ... VALUES (...), (...) built as text (the floor: one request, no
// parameters): 1,000, 10,000 and 50,000 rows of five columns (a text, a
// decimal, a whole number, a date, a null) into a table of the benchmark's
// own, each run rolled back. Needs a bench server's environment (any of
// bench/*_server.sh, e.g. bench/grid_server.sh):
//
//   eval "$(bench/grid_server.sh start /tmp/gb)"
//   build-bench/bench/batch_bench
//
// Counters: ms (a run), us_per_row, requests (the server's count of the
// connection's requests during the run).
#include "bench/bench_session.h"
#include "runtime/core/decimal.h"
#include "runtime/sql/transaction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

namespace {

bool g_connected = false;
const QString kInsert = QStringLiteral("INSERT INTO lote_bench (nombre, importe, cantidad, dia, nota) VALUES (?, ?, ?, ?, ?)");

QList<QList<rt::Value>> rows(long n)
{
    QList<QList<rt::Value>> out;
    out.reserve(n);
    for (long i = 0; i < n; ++i)
        out.append({QStringLiteral("Artículo %1 ñandú").arg(i), rt::Decimal::fromScaled(i * 7 + 5, 2), qint64(i % 97),
                    QDate(2026, 1, 1).addDays(i % 365), rt::Value()});
    return out;
}

qint64 requests(rt::Transaction& t)
{
    QList<rt::Value> r;
    t.selectInto(QStringLiteral("SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS WHERE VARIABLE_NAME = 'QUESTIONS'"),
                 {}, &r);
    return r.value(0).toInt();
}

enum Way { OneEach, Batch, MultiRow };

void run(benchmark::State& state, Way way)
{
    if (!g_connected) {
        state.SkipWithError("no server: eval the output of one of bench/*_server.sh start DIR");
        return;
    }
    rt::Transaction& t = rt::sqlca();
    const long n = long(state.range(0));
    const QList<QList<rt::Value>> sets = rows(n);
    QString multi;
    if (way == MultiRow) {
        multi = QStringLiteral("INSERT INTO lote_bench (nombre, importe, cantidad, dia, nota) VALUES ");
        for (long i = 0; i < n; ++i) {
            const QList<rt::Value>& s = sets[i];
            multi += QStringLiteral("%1('%2', %3, %4, '%5', NULL)")
                         .arg(i ? QStringLiteral(", ") : QString(), s[0].toString(), s[1].toDecimal().toString())
                         .arg(s[2].toInt())
                         .arg(s[3].toDate().toString(Qt::ISODate));
        }
    }
    qint64 ns = 0, sent = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        const qint64 before = requests(t);
        clock.start();
        int code = 0;
        switch (way) {
        case OneEach:
            for (const QList<rt::Value>& s : sets)
                if ((code = t.execute(kInsert, s)) < 0) break;
            break;
        case Batch: code = t.executeBatch(kInsert, sets); break;
        case MultiRow: code = t.execute(multi); break;
        }
        ns += clock.nsecsElapsed();
        sent += requests(t) - before - 1;
        t.rollback();
        if (code < 0) {
            state.SkipWithError(t.sqlErrText().toStdString().c_str());
            break;
        }
    }
    const double it = double(state.iterations());
    state.counters["ms"] = double(ns) / 1e6 / it;
    state.counters["us_per_row"] = double(ns) / 1e3 / it / double(n);
    state.counters["requests"] = double(sent) / it;
}

void BM_InsertOneEach(benchmark::State& s) { run(s, OneEach); }
void BM_InsertBatch(benchmark::State& s) { run(s, Batch); }
void BM_InsertMultiRow(benchmark::State& s) { run(s, MultiRow); }
BENCHMARK(BM_InsertOneEach)->Arg(1000)->Arg(10000)->Arg(50000)->ArgName("rows")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InsertBatch)->Arg(1000)->Arg(10000)->Arg(50000)->ArgName("rows")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InsertMultiRow)->Arg(1000)->Arg(10000)->Arg(50000)->ArgName("rows")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    g_connected = benchConnect();
    if (g_connected) {
        rt::Transaction& t = rt::sqlca();
        t.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS lote_bench (id INT AUTO_INCREMENT PRIMARY KEY, "
                                 "nombre VARCHAR(60), importe DECIMAL(18,2), cantidad INT, dia DATE, nota VARCHAR(20)) "
                                 "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_spanish_ci"));
        t.commit();
    } else {
        std::fprintf(stderr, "no bench server: eval the output of one of bench/*_server.sh start DIR\n");
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
