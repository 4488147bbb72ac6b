// Purchase lines from a spreadsheet in the purchase window, on a display,
// beside its floor: the same file read and the same lines appended by a bare
// loop (a row inserted and its columns set, as a new line is). Sheets of
// 1,000, 2,000 and 5,000 rows of distinct codes, and 5,000 rows over 500
// codes (each code merged into its line ten times), against 5,000 products
// linked to the supplier. Needs the environment
// bench/sheet_purchase_server.sh prints; run under Xvfb:
//
//   eval "$(bench/sheet_purchase_server.sh start /tmp/spb)"
//   xvfb-run -a -s "-screen 0 1280x1024x24" build-bench/bench/sheet_purchase_bench
//
// Counters: step_ms and floor_ms (averages), ratio (step over floor) and
// us_per_line (the step's time per sheet row).

#include "bench/bench_session.h"
#include "bench/bench_workbook.h"
#include "app/connection.h"
#include "app/globals.h"
#include "shell/w_principal.h"
#include "purchases/w_compra.h"
#include "runtime/data/dataobject.h"
#include "runtime/sheet/workbook.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/filedialog.h"
#include "runtime/ui/frame.h"
#include "runtime/ui/messagebox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

w_compra* g_window = nullptr;
QTemporaryDir* g_dir = nullptr;

struct SheetCase {
    const char* file;
    int rows;
    int codes;     // distinct codes, used in turn
};
const SheetCase kCases[] = {{"distintos_1000.xlsx", 1000, 1000},
                            {"distintos_2000.xlsx", 2000, 2000},
                            {"distintos_5000.xlsx", 5000, 5000},
                            {"repetidos_5000.xlsx", 5000, 500}};

// Code F00001.. in column 1 (shared strings), quantity 2, price 3.5.
bool writeSheet(const QString& path, const SheetCase& c)
{
    const QByteArray main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    QByteArray strings = "<sst xmlns=\"" + main + "\">";
    for (int i = 1; i <= c.codes; ++i) strings += "<si><t>F" + QByteArray::number(i).rightJustified(5, '0') + "</t></si>";
    strings += "</sst>";
    QByteArray sheet = "<worksheet xmlns=\"" + main + "\"><sheetData>";
    for (int r = 1; r <= c.rows; ++r) {
        const QByteArray n = QByteArray::number(r);
        sheet += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + QByteArray::number((r - 1) % c.codes)
            + "</v></c><c r=\"B" + n + "\"><v>2</v></c><c r=\"C" + n + "\"><v>3.5</v></c></row>";
    }
    sheet += "</sheetData></worksheet>";
    return writeBenchWorkbook(path, sheet, strings);
}

bool openWindow()
{
    if (!benchConnect()) return false;
    rt::openFrame(new w_principal);
    QCoreApplication::processEvents();
    g_window = new w_compra;
    rt::openSheet(g_window);
    QCoreApplication::processEvents();
    return g_window->dw_productos->rowCount() == 5000;
}

// What appending one line does: a row inserted and its columns set.
void appendBare(rt::DataWindow* it, long long id, const QString& description)
{
    const long r = it->insertRow(0);
    const rt::Decimal c = rt::Decimal::fromDouble(3.5);
    it->setItem(r, QStringLiteral("descripcion"), description);
    it->setItem(r, QStringLiteral("precio"), rt::Value(c * rt::Decimal(2)));
    it->setItem(r, QStringLiteral("precio_unitario"), rt::Value(c));
    it->setItem(r, QStringLiteral("precio_sin_ganancia"), rt::Value(c));
    it->setItem(r, QStringLiteral("cantidad"), rt::Value(2));
    it->setItem(r, QStringLiteral("id"), rt::Value(id));
    it->setItem(r, QStringLiteral("producto"), description);
    it->setItem(r, QStringLiteral("descuento"), rt::Value(rt::Decimal(0)));
    it->setItem(r, QStringLiteral("renglon"), rt::Value(r));
    it->setItem(r, QStringLiteral("stockactual"), rt::Value(100));
    it->setItem(r, QStringLiteral("unidadporcaja"), rt::Value(12));
}

void BM_PurchaseSheetStep(benchmark::State& state)
{
    if (!g_window) {
        state.SkipWithError("no server: run bench/sheet_purchase_server.sh start DIR and eval its output");
        return;
    }
    const SheetCase& c = kCases[state.range(0)];
    const QString path = g_dir->filePath(QString::fromLatin1(c.file));
    rt::DataWindow* items = g_window->dw_items;
    qint64 stepNs = 0, floorNs = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        state.PauseTiming();
        items->reset();
        rt::test::clearShownBoxes();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        clock.start();
        rt::test::queueFileName(path);
        g_window->pb_excel->clicked();
        stepNs += clock.nsecsElapsed();
        state.PauseTiming();
        if (items->rowCount() != c.codes) {
            state.SkipWithError("the step did not give one line per code");
            return;
        }
        items->reset();
        QCoreApplication::processEvents();
        clock.start();
        const rt::sheet::Workbook wb = rt::sheet::Workbook::open(path);
        const rt::sheet::Sheet sh = wb.sheet(1);
        for (int r = 1; r <= c.codes; ++r) appendBare(items, r, sh.cell(r, 1).text());
        floorNs += clock.nsecsElapsed();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["step_ms"] = double(stepNs) / 1e6 / n;
    state.counters["floor_ms"] = double(floorNs) / 1e6 / n;
    state.counters["ratio"] = floorNs > 0 ? double(stepNs) / double(floorNs) : 0.0;
    state.counters["us_per_line"] = double(stepNs) / 1e3 / n / double(c.rows);
}
BENCHMARK(BM_PurchaseSheetStep)->DenseRange(0, 3)->ArgName("sheet")->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    rt::DataObjects::loadAll();
    QTemporaryDir dir;
    g_dir = &dir;
    for (const SheetCase& c : kCases)
        if (!writeSheet(dir.filePath(QString::fromLatin1(c.file)), c)) return 1;
    if (!openWindow()) std::fprintf(stderr, "the purchase window did not open on the bench server\n");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
