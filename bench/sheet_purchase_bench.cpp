// Purchase lines from a spreadsheet in the purchase window, on a display,
// beside its floor: the same file read (each row's code as text, quantity
// and price as decimals), the rows of a code merged into one line in memory
// (units added, the last price kept) and one line appended per code (a row
// inserted and its columns set, as a new line is). Both are timed until the
// lines are on screen (one pass of the event loop after the step or the
// appends). Sheets of 1,000, 2,000 and 5,000 rows of distinct codes, and of
// 400 / 4,000 / 5,000 / 20,000 rows with each code in ten rows, against
// 5,000 products linked to the supplier. Needs the environment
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
#include "app/conventions.h"
#include "app/globals.h"
#include "app/w_barra_progreso.h"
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
#include <QHash>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <vector>

namespace {

w_compra* g_window = nullptr;
QTemporaryDir* g_dir = nullptr;

struct SheetCase {
    const char* file;
    int rows;
    int codes;     // distinct codes, used in turn
};
const SheetCase kCases[] = {{"distintos_1000.xlsx", 1000, 1000},  {"distintos_2000.xlsx", 2000, 2000},
                            {"distintos_5000.xlsx", 5000, 5000},  {"repetidos_5000.xlsx", 5000, 500},
                            {"repetidos_400.xlsx", 400, 40},      {"repetidos_4000.xlsx", 4000, 400},
                            {"repetidos_20000.xlsx", 20000, 2000}};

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
void appendBare(rt::DataWindow* it, long long id, const QString& description, long long units, const rt::Decimal& cost)
{
    const long r = it->insertRow(0);
    it->setItem(r, QStringLiteral("descripcion"), description);
    it->setItem(r, QStringLiteral("precio"), rt::Value((cost * rt::Decimal(units)).round(2)));
    it->setItem(r, QStringLiteral("precio_unitario"), rt::Value(cost));
    it->setItem(r, QStringLiteral("precio_sin_ganancia"), rt::Value(cost));
    it->setItem(r, QStringLiteral("cantidad"), rt::Value(units));
    it->setItem(r, QStringLiteral("id"), rt::Value(id));
    it->setItem(r, QStringLiteral("producto"), description);
    it->setItem(r, QStringLiteral("descuento"), rt::Value(rt::Decimal(0)));
    it->setItem(r, QStringLiteral("renglon"), rt::Value(r));
    it->setItem(r, QStringLiteral("stockactual"), rt::Value(100));
    it->setItem(r, QStringLiteral("unidadporcaja"), rt::Value(12));
}

// A number cell as a decimal, as the step reads it.
rt::Decimal number(const rt::sheet::Cell& c)
{
    return c.isEmpty() ? rt::Decimal(0) : rt::Decimal::fromDouble(c.number());
}

// The floor: the file read, the rows of each code merged in memory and one
// line appended per code, in the order the codes first appear. With
// `prescribed`, also what the step must do besides: the progress window
// open over the rows (told each row, its events let through every 10 ms)
// and closed, then the connection renewed.
void floorStep(const QString& path, rt::DataWindow* items, bool prescribed)
{
    struct Line {
        QString code;
        long long units = 0;
        rt::Decimal cost;
    };
    const rt::sheet::Workbook wb = rt::sheet::Workbook::open(path);
    const rt::sheet::Sheet sh = wb.sheet(1);
    const long n = sh.usedRange().lastRow;
    w_barra_progreso* progress = nullptr;
    if (prescribed) {
        progress = w_barra_progreso::open();
        progress->cantidad_total = n;
        progress->wf_cambiar_cantidad(1);
    }
    QElapsedTimer sinceYield;
    sinceYield.start();
    QHash<QString, int> lineOf;
    std::vector<Line> lines;
    for (int r = sh.nextRow(0); r > 0; r = sh.nextRow(r)) {
        if (progress) progress->step(r, n, QStringLiteral("Fila"), sinceYield, 10);
        const QString code = sh.cell(r, 1).text();
        const long long units = number(sh.cell(r, 2)).toInt64();
        const rt::Decimal cost = number(sh.cell(r, 3)).round(2);
        if (progress) progress->wf_cambiar_cantidad(r + 1);
        const auto it = lineOf.constFind(code);
        const int l = it != lineOf.constEnd() ? *it : int(lines.size());
        if (it == lineOf.constEnd()) {
            lineOf.insert(code, l);
            lines.push_back({code, 0, {}});
        }
        lines[size_t(l)].units += units;
        lines[size_t(l)].cost = cost;
    }
    long long id = 0;
    for (const Line& l : lines) appendBare(items, ++id, l.code, l.units, l.cost);
    if (prescribed) {
        w_barra_progreso::closeIfOpen();
        app::freshConnection();
    }
}

// Lets the events through for 50 ms.
void settle()
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 50) {
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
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
    qint64 stepNs = 0, floorNs = 0, prescribedNs = 0;
    QElapsedTimer clock;
    // The lines on screen (one pass of the event loop), then, off the
    // clock, checked and dropped, and the window left to settle (the grid
    // draws what changed up to 30 ms later) so that no measure pays for the
    // one before.
    const auto finish = [&](qint64& ns, const char* what) {
        QCoreApplication::processEvents();
        ns += clock.nsecsElapsed();
        state.PauseTiming();
        const bool right = items->rowCount() == c.codes;
        items->reset();
        rt::test::clearShownBoxes();
        settle();
        state.ResumeTiming();
        if (!right) state.SkipWithError(what);
        return right;
    };
    for (auto _ : state) {
        clock.start();
        rt::test::queueFileName(path);
        g_window->pb_excel->clicked();
        if (!finish(stepNs, "the step did not give one line per code")) return;
        clock.start();
        floorStep(path, items, false);
        if (!finish(floorNs, "the floor did not give one line per code")) return;
        clock.start();
        floorStep(path, items, true);
        if (!finish(prescribedNs, "the floor did not give one line per code")) return;
    }
    const double n = double(state.iterations());
    state.counters["step_ms"] = double(stepNs) / 1e6 / n;
    state.counters["floor_ms"] = double(floorNs) / 1e6 / n;
    state.counters["ratio"] = floorNs > 0 ? double(stepNs) / double(floorNs) : 0.0;
    state.counters["prescribed_ms"] = double(prescribedNs) / 1e6 / n;
    state.counters["ratio_prescribed"] = prescribedNs > 0 ? double(stepNs) / double(prescribedNs) : 0.0;
    state.counters["us_per_line"] = double(stepNs) / 1e3 / n / double(c.rows);
}
BENCHMARK(BM_PurchaseSheetStep)->DenseRange(0, 6)->ArgName("sheet")->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
