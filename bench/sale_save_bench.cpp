// The save of a 20-line sale from the sale window against a local server,
// beside the floor: as many single-statement round trips as that save sends.
// Needs the environment bench/sale_save_server.sh prints.

#include "app/connection.h"
#include "app/globals.h"
#include "app/w_principal.h"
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
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

w_nueva_venta* g_window = nullptr;
qint64 g_statements[2] = {0, 0};   // by paid (0/1)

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

void BM_SaleSave20Lines(benchmark::State& state)
{
    if (!g_window) {
        state.SkipWithError("no server: run bench/sale_save_server.sh start DIR and eval its output");
        return;
    }
    qint64 statements = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fillLines(g_window);
        g_window->cbx_pagado->setChecked(state.range(0) == 1);
        state.ResumeTiming();
        const qint64 before = rt::sqlca().statementCount();
        g_window->pb_2->clicked();
        statements = rt::sqlca().statementCount() - before;
    }
    g_statements[state.range(0) == 1] = statements;
    state.counters["statements"] = double(statements);
}
BENCHMARK(BM_SaleSave20Lines)->Arg(0)->Arg(1)->ArgName("paid")->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The floor: the same number of statements, each a round trip that does nothing.
void BM_RoundTripFloor(benchmark::State& state)
{
    if (!g_window) {
        state.SkipWithError("no server");
        return;
    }
    const qint64 n = state.range(0);
    QList<rt::Value> row;
    for (auto _ : state)
        for (qint64 i = 0; i < n; ++i) rt::sqlca().selectInto(QStringLiteral("SELECT 1"), {}, &row);
    rt::sqlca().rollback();
    state.counters["statements"] = double(n);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    rt::DataObjects::loadAll();
    openWindow();
    benchmark::Initialize(&argc, argv);
    // Measure the save first, then the floor at its statement counts.
    benchmark::RunSpecifiedBenchmarks(new benchmark::ConsoleReporter, "BM_SaleSave20Lines");
    benchmark::RegisterBenchmark("BM_RoundTripFloor", BM_RoundTripFloor)
        ->Arg(std::max<qint64>(g_statements[0], 1))
        ->Arg(std::max<qint64>(g_statements[1], 1))
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);
    benchmark::RunSpecifiedBenchmarks(new benchmark::ConsoleReporter, "BM_RoundTripFloor");
    benchmark::Shutdown();
    return 0;
}
