// The save of a 20-line sale from the sale window against a local server,
// beside two floors: the very requests that save sent (connect, statements
// with their bound values, commit and the reads after it), captured as they
// went out and sent again by a bare transaction object to a twin database;
// and as many single-statement round trips as the save sent statements.
// Also a paid sale with 1,000 and 1,000,000 cash entries in the ledger.
// Needs the environment bench/sale_save_server.sh prints.

#include "bench/bench_session.h"
#include "app/connection.h"
#include "app/globals.h"
#include "shell/w_principal.h"
#include "runtime/data/dataobject.h"
#include "runtime/sql/requestlog.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/frame.h"
#include "runtime/ui/messagebox.h"
#include "sales/w_nueva_venta.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <utility>

namespace {

w_nueva_venta* g_window = nullptr;

bool openWindow()
{
    if (!benchConnect()) return false;
    rt::openFrame(new w_principal);
    QCoreApplication::processEvents();
    const auto sheets = rt::frame()->sheets();
    g_window = sheets.isEmpty() ? nullptr : qobject_cast<w_nueva_venta*>(sheets.constFirst());
    return g_window != nullptr;
}

// Twenty lines, one per product, as the entry form leaves them.
void fillLines(w_nueva_venta* w)
{
    rt::DataWindow* it = w->dw_items;
    for (int p = 1; p <= 20; ++p) {
        const long r = it->insertRow(0);
        it->setItem(r, QStringLiteral("id"), rt::Value(p));
        it->setItem(r, QStringLiteral("cantidad"), rt::Value(2));
        it->setItem(r, QStringLiteral("precio_unitario"), rt::Value(rt::Decimal(10)));
        it->setItem(r, QStringLiteral("precio"), rt::Value(rt::Decimal(20)));
        it->setItem(r, QStringLiteral("costo"), rt::Value(rt::Decimal(5)));
        it->setItem(r, QStringLiteral("comentario"), QString());
        it->setItem(r, QStringLiteral("descuenta_stock"), rt::Value(1));
        it->setItem(r, QStringLiteral("stockactual"), rt::Value(1000000));
        it->setItem(r, QStringLiteral("unidadporcaja"), rt::Value(12));
        it->setItem(r, QStringLiteral("sin_cargo"), rt::Value(0));
    }
    w->ii_cliente = 1;
}

// The bare transaction object of the replay, on the twin database.
rt::Transaction& replayConnection()
{
    static rt::Transaction t;
    return t;
}

bool openReplay()
{
    const char* dsn = std::getenv("MOLVEK_BENCH_REPLAY_DSN");
    if (!dsn) return false;
    rt::Transaction& t = replayConnection();
    t.dbms = QStringLiteral("ODBC");
    t.database = QString::fromLocal8Bit(dsn);
    t.userId = gs_userid;
    t.dbPass = gs_pass;
    return t.connect() == 0;
}

// Sends the captured requests again, as they went; returns how many failed
// (0 when the twin database is in step with the window's).
int replay(const QList<rt::Request>& requests)
{
    rt::Transaction& t = replayConnection();
    int failed = 0;
    for (const rt::Request& r : requests) {
        int code = 0;
        switch (r.kind) {
        case rt::Request::Kind::Connect:
            // The window's fresh connection: the old one closed (with its
            // commit) and a new one made.
            t.disconnect();
            code = t.connect();
            break;
        case rt::Request::Kind::Statement:
            code = t.execute(r.sql, r.params);
            break;
        case rt::Request::Kind::Commit:
            code = t.commit();
            break;
        case rt::Request::Kind::Rollback:
            code = t.rollback();
            break;
        }
        if (code < 0) ++failed;
    }
    return failed;
}

// Brings the ledger of both databases to at least `rows` cash entries (the
// same rows in both, so that they stay in step).
bool fillLedger(long long rows)
{
    QList<rt::Value> count;
    if (rt::sqlca().selectInto(QStringLiteral("SELECT COUNT(*) FROM caja"), {}, &count) != 0) return false;
    const long long missing = rows - count.value(0).toInt();
    rt::sqlca().commit();
    if (missing <= 0) return true;
    const QString fill = QStringLiteral("INSERT INTO caja (TIPO_OPERACION, NOMBRE, IMPORTE, FECHA, NRO_OPERACION, "
                                        "TOTAL_DINERO) SELECT 1 + seq MOD 6, 'Movimiento', 1.00, CURDATE(), 1, 0 "
                                        "FROM seq_1_to_%1").arg(missing);
    for (rt::Transaction* t : {&rt::sqlca(), &replayConnection()})
        if (t->execute(fill) < 0 || t->commit() < 0) return false;
    return true;
}

// The window handles what is pending, as it does while the user enters the
// next sale: one pass of the event loop is not enough, since what a pass
// paints can ask for more (after a save the frame is painted in two
// passes, and the second was left for the next save to pay). Passes until
// one finds nothing to do, for at most 20 ms.
void settle()
{
    // What the save let go of (the entry forms' editors among them) goes as
    // in the program, where the event loop that ran the click deletes it once
    // the click has returned. The benchmark clicks outside any event loop,
    // where Qt would keep it until one starts: three widgets a save, which
    // made every later save of a run slower.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QAbstractEventDispatcher* events = QAbstractEventDispatcher::instance();
    QElapsedTimer idle;
    idle.start();
    while (events->processEvents(QEventLoop::AllEvents) && idle.elapsed() < 20) {
    }
}

// What reading the rows of the save's reads costs beyond sending them: the
// replay sends each statement as it went, so that a read gives its answer
// but its rows are not fetched, while the save fetches them all (the two
// lists read again after the commit among them). Each read is sent again
// on the twin database both ways: as the replay sends it, and with its rows
// fetched.
qint64 readRowsNs(const QList<rt::Request>& requests)
{
    rt::Transaction& t = replayConnection();
    QElapsedTimer clock;
    qint64 sent = 0, fetched = 0;
    for (const rt::Request& r : requests) {
        if (r.kind != rt::Request::Kind::Statement || !r.sql.trimmed().startsWith(u"select", Qt::CaseInsensitive)
            || r.sql.contains(QStringLiteral("FOR UPDATE"), Qt::CaseInsensitive))
            continue;
        // Each way twice, in turns, the first round left out: the first run
        // of a read after the replay is slower, whichever way it goes.
        for (int round = 0; round < 2; ++round) {
            clock.start();
            t.execute(r.sql, r.params);
            if (round == 1) sent += clock.nsecsElapsed();
            clock.start();
            t.query(r.sql, r.params, [](QList<rt::Value>&&) {});
            if (round == 1) fetched += clock.nsecsElapsed();
        }
    }
    t.rollback();
    return fetched - sent;
}

// The save (its requests captured), then the same requests replayed on the
// twin database, then as many round trips that do nothing (SELECT 1 on a
// prepared statement) as statements the save sent. Measured in turns, so
// that all three see the same machine: the latency of a round trip over the
// loopback changes several times over with the machine's load. Between two
// saves the window handles its pending events, as it does while the user
// enters the next sale.
void BM_SaleSave20Lines(benchmark::State& state)
{
    if (!g_window || !replayConnection().isConnected()) {
        state.SkipWithError("no server: run bench/sale_save_server.sh start DIR and eval its output");
        return;
    }
    if (state.range(1) > 0 && !fillLedger(state.range(1))) {
        state.SkipWithError("the ledger could not be filled");
        return;
    }
    qint64 statements = 0;
    qint64 saveNs = 0, replayNs = 0, floorNs = 0, rowsNs = 0;
    int replayFailures = 0;
    QList<rt::Request> captured;
    rt::setRequestLog([&captured](const rt::Transaction& t, const rt::Request& r) {
        if (&t == &rt::sqlca()) captured << r;
    });
    QList<rt::Value> row;
    QElapsedTimer clock;
    for (auto _ : state) {
        state.PauseTiming();
        fillLines(g_window);
        g_window->cbx_pagado->setChecked(state.range(0) == 1);
        settle();
        captured.clear();
        state.ResumeTiming();
        const qint64 before = rt::sqlca().statementCount();
        clock.start();
        g_window->pb_2->clicked();
        saveNs += clock.nsecsElapsed();
        statements = rt::sqlca().statementCount() - before;
        state.PauseTiming();
        const QList<rt::Request> requests = std::exchange(captured, {});
        clock.start();
        replayFailures += replay(requests);
        replayNs += clock.nsecsElapsed();
        rowsNs += readRowsNs(requests);
        clock.start();
        for (qint64 i = 0; i < statements; ++i) rt::sqlca().selectInto(QStringLiteral("SELECT 1"), {}, &row);
        floorNs += clock.nsecsElapsed();
        rt::sqlca().rollback();
        replayConnection().rollback();
        state.ResumeTiming();
    }
    rt::setRequestLog(nullptr);
    const double n = double(state.iterations());
    state.counters["statements"] = double(statements);
    state.counters["save_ms"] = double(saveNs) / 1e6 / n;
    state.counters["replay_ms"] = double(replayNs) / 1e6 / n;
    state.counters["floor_ms"] = double(floorNs) / 1e6 / n;
    state.counters["vs_replay"] = replayNs > 0 ? double(saveNs) / double(replayNs) : 0.0;
    state.counters["vs_floor"] = floorNs > 0 ? double(saveNs) / double(floorNs) : 0.0;
    state.counters["replay_failures"] = double(replayFailures);
    state.counters["rows_ms"] = double(rowsNs) / 1e6 / n;
    state.counters["vs_replay_rows"] = replayNs + rowsNs > 0 ? double(saveNs) / double(replayNs + rowsNs) : 0.0;
}
BENCHMARK(BM_SaleSave20Lines)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1000})
    ->Args({1, 1000000})
    ->ArgNames({"paid", "cash_rows"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    rt::DataObjects::loadAll();
    if (openWindow()) openReplay();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
