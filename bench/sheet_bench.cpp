// Reading a supplier price list of 50,000 rows and six columns, as .xlsx and
// as .xls: opening the workbook, then every cell's value as text and its
// number format, as the price-list imports read them.
//
// The files are written at start by sheet_bench_files.py into a temporary
// folder; with --reference that script also times python3-openpyxl in
// read-only mode on the same .xlsx (and xlrd on the .xls).
//
// `sheet_bench --read FILE` reads one file that way and exits: the process
// that sheet_pairs.py times against its references.

#include "runtime/sheet/workbook.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>

namespace {

QString g_folder;

// A memory figure of this process in bytes: "VmHWM" (the peak resident
// memory since the last reset) or "VmRSS" (now).
long long memoryBytes(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(qsizetype(qstrlen(key)) + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// Every cell's text and number format, sheet after sheet.
long long readEveryCell(const rt::sheet::Workbook& wb)
{
    long long chars = 0;
    for (int n = 1; n <= wb.sheetCount(); ++n) {
        const rt::sheet::Sheet sh = wb.sheet(n);
        const rt::sheet::CellRange used = sh.usedRange();
        for (int row = used.firstRow; row <= used.lastRow && row > 0; ++row)
            for (int col = used.firstColumn; col <= used.lastColumn; ++col) {
                const rt::sheet::Cell c = sh.cell(row, col);
                chars += c.text().size() + c.numberFormat().size();
            }
    }
    return chars;
}

void readList(benchmark::State& state, const char* file, bool everyCell)
{
    const QString path = g_folder + QLatin1Char('/') + QLatin1String(file);
    long long extra = 0;
    for (auto _ : state) {
        resetPeak();
        const long long before = memoryBytes("VmRSS");
        const rt::sheet::Workbook wb = rt::sheet::Workbook::open(path);
        if (!wb.isOpen()) {
            state.SkipWithError(qPrintable(wb.error()));
            return;
        }
        long long chars = everyCell ? readEveryCell(wb) : 0;
        benchmark::DoNotOptimize(chars);
        extra = std::max(extra, memoryBytes("VmHWM") - before);
    }
    state.counters["peak_MB"] = double(extra) / (1024.0 * 1024.0);
}

void BM_OpenXlsx(benchmark::State& s) { readList(s, "lista_50000.xlsx", false); }
void BM_OpenAndReadXlsx(benchmark::State& s) { readList(s, "lista_50000.xlsx", true); }
void BM_OpenXls(benchmark::State& s) { readList(s, "lista_50000.xls", false); }
void BM_OpenAndReadXls(benchmark::State& s) { readList(s, "lista_50000.xls", true); }

BENCHMARK(BM_OpenXlsx)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_OpenAndReadXlsx)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_OpenXls)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_OpenAndReadXls)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0) {
        const rt::sheet::Workbook wb = rt::sheet::Workbook::open(QString::fromLocal8Bit(argv[2]));
        if (!wb.isOpen()) {
            std::fprintf(stderr, "%s\n", qPrintable(wb.error()));
            return 1;
        }
        std::printf("%lld\n", readEveryCell(wb));
        return 0;
    }
    QCoreApplication app(argc, argv);
    bool reference = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--reference") == 0) reference = true;
        else args.push_back(argv[i]);
    }
    QTemporaryDir dir;
    g_folder = dir.path();
    QStringList scriptArgs{QStringLiteral(MOLVEK_SOURCE_DIR "/bench/sheet_bench_files.py"), g_folder};
    if (reference) scriptArgs << QStringLiteral("--reference");
    QProcess gen;
    gen.setProcessChannelMode(QProcess::ForwardedChannels);
    gen.start(QStringLiteral("/usr/bin/python3"), scriptArgs);
    if (!gen.waitForFinished(600000) || gen.exitCode() != 0) {
        std::fprintf(stderr, "sheet_bench_files.py failed\n");
        return 1;
    }
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
