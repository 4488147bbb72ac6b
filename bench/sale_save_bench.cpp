// The save of a 20-line sale from the sale window against a local server,
// beside its floor: as many single-statement round trips as that save sends.
// Needs the environment bench/sale_save_server.sh prints.

#include "app/connection.h"
#include "app/globals.h"
#include "shell/w_principal.h"
#include "runtime/data/dataobject.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/frame.h"
#include "runtime/ui/messagebox.h"
#include "sales/w_nueva_venta.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

w_nueva_venta* g_window = nullptr;

bool openWindow()
{
    const char* dsn = std::getenv("MOLVEK_BENCH_DSN");
    if (!dsn) return false;
    gs_dbms = QStringLiteral("ODBC");
    gs_database = QString::fromLocal8Bit(dsn);
    gs_userid = QString::fromLocal8Bit(std::getenv("MOLVEK_BENCH_USER"));
    gs_pass = QString::fromLocal8Bit(std::getenv("MOLVEK_BENCH_PASS"));
    gs_tipo = QStringLiteral("0");
    rt::test::setUnattended(true);
    rt::setExitFunction([](int) {});
    f_reconectar();
    if (!rt::sqlca().isConnected()) return false;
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

// The save, and right after each save its floor: as many round trips that
// do nothing (SELECT 1 on a prepared statement) as statements the save
// sent. Measured in turns, so that both see the same machine: the latency
// of a round trip over the loopback changes several times over with the
// machine's load. Between two saves the window handles its pending events,
// as it does while the user enters the next sale.
void BM_SaleSave20Lines(benchmark::State& state)
{
    if (!g_window) {
        state.SkipWithError("no server: run bench/sale_save_server.sh start DIR and eval its output");
        return;
    }
    qint64 statements = 0;
    qint64 saveNs = 0, floorNs = 0;
    QList<rt::Value> row;
    QElapsedTimer clock;
    for (auto _ : state) {
        state.PauseTiming();
        fillLines(g_window);
        g_window->cbx_pagado->setChecked(state.range(0) == 1);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        const qint64 before = rt::sqlca().statementCount();
        clock.start();
        g_window->pb_2->clicked();
        saveNs += clock.nsecsElapsed();
        statements = rt::sqlca().statementCount() - before;
        state.PauseTiming();
        clock.start();
        for (qint64 i = 0; i < statements; ++i) rt::sqlca().selectInto(QStringLiteral("SELECT 1"), {}, &row);
        floorNs += clock.nsecsElapsed();
        rt::sqlca().rollback();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["statements"] = double(statements);
    state.counters["floor_ms"] = double(floorNs) / 1e6 / n;
    state.counters["save_ms"] = double(saveNs) / 1e6 / n;
    state.counters["ratio"] = floorNs > 0 ? double(saveNs) / double(floorNs) : 0.0;
}
BENCHMARK(BM_SaleSave20Lines)->Arg(0)->Arg(1)->ArgName("paid")->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    rt::DataObjects::loadAll();
    openWindow();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
