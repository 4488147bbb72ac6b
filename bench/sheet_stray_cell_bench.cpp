// A stray value in the sheet's last row (1,048,576) against the same sheet
// without it, in the price-sheet import of the price window ("Excel") and
// the import of the supplier-list window ("Excel"): sheets of 20 and 400
// rows of a code, a price and a description, the supplier's 4,000 products
// linked by code. The empty rows between the last line and the stray value
// must cost nothing. Needs the environment bench/sheet_stray_cell_server.sh
// prints; run under Xvfb:
//
//   eval "$(bench/sheet_stray_cell_server.sh start /tmp/scb)"
//   xvfb-run -a -s "-screen 0 1280x1024x24" build-bench/bench/sheet_stray_cell_bench
//
// Counters: import_ms (the button's whole step, averaged) and rows (the
// grid's rows after the step, to see that the step read the sheet).

#include "bench/bench_session.h"
#include "bench/bench_workbook.h"
#include "prices/w_modificacion_precio.h"
#include "runtime/data/dataobject.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/filedialog.h"
#include "runtime/ui/frame.h"
#include "shell/w_principal.h"
#include "supplier_lists/w_productos_proveedor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QTemporaryDir* g_dir = nullptr;
bool g_connected = false;

QString sheetName(int rows, bool stray)
{
    return QStringLiteral("lista_%1%2.xlsx").arg(rows).arg(stray ? QStringLiteral("_suelta") : QString());
}

// Code C00001.. (inline text) in column 1, a price in 2 and a description in
// 3; with stray, a note in column 1 of row 1,048,576.
bool writeSheet(const QString& path, int rows, bool stray)
{
    const QByteArray main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    QByteArray sheet = "<worksheet xmlns=\"" + main + "\"><sheetData>";
    for (int r = 1; r <= rows; ++r) {
        const QByteArray n = QByteArray::number(r);
        sheet += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>C" + n.rightJustified(5, '0')
            + "</t></is></c><c r=\"B" + n + "\"><v>" + QByteArray::number(6 + r % 7) + "</v></c><c r=\"C" + n
            + "\" t=\"inlineStr\"><is><t>Producto " + n + "</t></is></c></row>";
    }
    if (stray) sheet += "<row r=\"1048576\"><c r=\"A1048576\" t=\"inlineStr\"><is><t>fin</t></is></c></row>";
    sheet += "</sheetData></worksheet>";
    return writeBenchWorkbook(path, sheet);
}

// Runs one import per iteration: prepare() before it (untimed), then the
// button with the file queued for its dialog; rows() counts what it gave.
template <class Prepare, class Click, class Rows>
void runImport(benchmark::State& state, Prepare prepare, Click click, Rows rows)
{
    if (!g_connected) {
        state.SkipWithError("no server: run bench/sheet_stray_cell_server.sh start DIR and eval its output");
        return;
    }
    const QString path = g_dir->filePath(sheetName(int(state.range(0)), state.range(1) != 0));
    qint64 ns = 0;
    long got = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        clock.start();
        rt::test::queueFileName(path);
        click();
        ns += clock.nsecsElapsed();
        state.PauseTiming();
        got = rows();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["import_ms"] = double(ns) / 1e6 / double(state.iterations());
    state.counters["rows"] = double(got);
}

w_modificacion_precio* g_prices = nullptr;
w_productos_proveedor* g_lists = nullptr;

void BM_PriceSheetImport(benchmark::State& state)
{
    runImport(
        state,
        [] {
            g_prices->dw_cambios->reset();
            g_prices->dw_proveedor->setRow(1);
        },
        [] { g_prices->pb_excel->clicked(); }, [] { return g_prices->dw_cambios->rowCount(); });
}
BENCHMARK(BM_PriceSheetImport)
    ->ArgsProduct({{20, 400}, {0, 1}})
    ->ArgNames({"rows", "stray"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

void BM_SupplierListImport(benchmark::State& state)
{
    runImport(
        state, [] { g_lists->dw_ingreso_productos->setItem(1, QStringLiteral("proveedor"), rt::Value(1)); },
        [] { g_lists->pb_excel->clicked(); }, [] { return g_lists->dw_productos->rowCount(); });
}
BENCHMARK(BM_SupplierListImport)
    ->ArgsProduct({{20, 400}, {0, 1}})
    ->ArgNames({"rows", "stray"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    rt::DataObjects::loadAll();
    QTemporaryDir dir;
    g_dir = &dir;
    for (int rows : {20, 400})
        for (bool stray : {false, true})
            if (!writeSheet(dir.filePath(sheetName(rows, stray)), rows, stray)) return 1;
    g_connected = benchConnect();
    if (g_connected) {
        rt::openFrame(new w_principal);
        QCoreApplication::processEvents();
        g_prices = new w_modificacion_precio;
        rt::openSheet(g_prices);
        QCoreApplication::processEvents();
        g_lists = new w_productos_proveedor;
        rt::openSheet(g_lists);
        QCoreApplication::processEvents();
    } else {
        std::fprintf(stderr, "no bench server: the imports are skipped\n");
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
