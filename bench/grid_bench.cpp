// The grid's cost at a shop's size, through the real windows, on a display:
// the price-sheet import of the price-change window ("Excel"), that window
// opened over pending changes with a click on a row, and the supplier-list
// import ("Excel" of the supplier-list window), and "Guardar" of the price
// window after the import. Sheets of 400, 4,000 and
// 20,000 rows (codes P00001 ..., price 10.00, a description) against the
// 20,000 linked products of bench/grid_server.sh; run under Xvfb:
//
//   eval "$(bench/grid_server.sh start /tmp/gb)"
//   QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" build-bench/bench/grid_bench
//
// Each step beside its floor: the import's floor is the same sheet read and
// the same rows written into a bare data store; the opening's floor is the
// change list's query read into a bare data store. Counters: step_ms,
// floor_ms, ratio (step over floor), us_per_row; the click's click_ms.

#include "bench/bench_session.h"
#include "bench/bench_xlsx.h"
#include "app/connection.h"
#include "app/globals.h"
#include "app/pricechange.h"
#include "prices/w_modificacion_precio.h"
#include "runtime/data/dataobject.h"
#include "runtime/data/datastore.h"
#include "runtime/sheet/workbook.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/filedialog.h"
#include "runtime/ui/frame.h"
#include "runtime/ui/messagebox.h"
#include "shell/w_principal.h"
#include "import/w_importacion.h"
#include "supplier_lists/w_productos_proveedor.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

// Points at the directory that main keeps on its stack. It is set before the first path is built,
// and the sheets vanish with the directory when main returns.
QTemporaryDir* g_dir = nullptr;
// Set once in main, before the benchmarks run. Each benchmark looks at it first and skips itself
// when it is false.
bool g_connected = false;
// Benchmarks that take a sheet or pending argument receive an index into this array, not a row
// count: argument 0 means 400 rows and argument 2 means 20,000. A size added here also needs a
// wider DenseRange or ArgsProduct.
const int kRows[] = {400, 4000, 20000};

// Both main, which writes the sheets, and the benchmarks, which read them, get the name from here,
// so the two sides cannot drift apart. For 400 rows it is lista_400.xlsx.
QString sheetPath(int rows)
{
    return g_dir->filePath(QStringLiteral("lista_%1.xlsx").arg(rows));
}

// A supplier's price sheet: code P00001.. in column 1, the price 10 in
// column 2, a description in column 3.
bool writeSheet(const QString& path, int rows)
{
    QList<QVariantList> cells;
    // The number is padded with zeros to five digits: row 7 gets P00007 and row 20000 gets P20000.
    // There is no title row, so sheet row r holds product r, which the floors rely on when they
    // use r as the product id.
    for (int i = 1; i <= rows; ++i)
        cells.append({QStringLiteral("P%1").arg(i, 5, 10, QLatin1Char('0')), 10, QStringLiteral("PRODUCTO %1").arg(i)});
    return writeXlsx(path, cells);
}

QString customerPath(int rows)
{
    return g_dir->filePath(QStringLiteral("clientes_%1.xlsx").arg(rows));
}

// The customer table's sheet: a title row, then customers in the fifty
// towns and four price lists of bench/grid_server.sh.
bool writeCustomers(const QString& path, int rows)
{
    QList<QVariantList> cells;
    QVariantList titles;
    // Seventeen titles, and each customer row below appends seventeen values in the same order. A
    // column added to one must be added to the other at the same place.
    for (const char* t : {"Id", "Nombre", "Localidad", "Direccion", "Cuit", "Telefono", "Celular", "Lista", "Habilitado",
                          "Saldo", "Ganancia", "Usuario", "Contrasenia", "Estado", "IdTelefono", "IdFirebase", "Orden"})
        titles.append(QString::fromLatin1(t));
    cells.append(titles);
    // An invalid QVariant writes no cell, but the cells after it keep their own column letters, so
    // nothing shifts left. The remainders spread the customers evenly: customer 50 gets Localidad
    // 1 (50 % 50 + 1) and Lista 3 (50 % 4 + 1).
    for (int i = 1; i <= rows; ++i)
        cells.append({i, QStringLiteral("Cliente %1").arg(i), QStringLiteral("Localidad %1").arg(i % 50 + 1),
                      QStringLiteral("Calle %1").arg(i), QStringLiteral("20-%1-1").arg(i, 8, 10, QLatin1Char('0')),
                      QStringLiteral("4%1").arg(i), QVariant(), QStringLiteral("Lista %1").arg(i % 4 + 1),
                      QStringLiteral("Habilitada"), 0, 15, QVariant(), QVariant(), 1, QVariant(), QVariant(),
                      QStringLiteral("R%1").arg(i % 1000)});
    return writeXlsx(path, cells);
}

// A step's counters: step_ms and floor_ms (averages), ratio, and the step's
// time per item under perItem when given.
void setCounters(benchmark::State& state, qint64 stepNs, qint64 floorNs, const char* perItem = nullptr, long items = 0)
{
    // Times arrive as nanoseconds summed over the iterations. With 80,000,000 ns over 2 iterations
    // of 400 rows, step_ms is 40 and us_per_row is 80,000 / 2 / 400 = 100.
    const double n = double(state.iterations());
    state.counters["step_ms"] = double(stepNs) / 1e6 / n;
    state.counters["floor_ms"] = double(floorNs) / 1e6 / n;
    // A floor of zero, as when the first iteration broke off before measuring it, gives ratio 0
    // instead of a division by zero.
    state.counters["ratio"] = floorNs > 0 ? double(stepNs) / double(floorNs) : 0.0;
    if (perItem && items > 0) state.counters[perItem] = double(stepNs) / 1e3 / n / double(items);
}

// Runs the event loop by hand, since no exec() runs in this program. It makes three passes because
// handling one event may post others. The steps call it before reading the clock, so work that a
// click puts off to the event loop counts as part of the step.
void settle()
{
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Runs one statement on the program's shared connection and commits it at once, so it must not be
// called in the middle of work that is to be rolled back. A negative code is a failure and its
// text goes to stderr; zero and positive codes pass. The code is read before the commit, so it
// speaks for the statement itself.
bool sql(const QString& text)
{
    rt::Transaction& t = rt::sqlca();
    t.execute(text);
    const bool ok = t.sqlCode() >= 0;
    if (!ok) std::fprintf(stderr, "%s\n", qPrintable(t.sqlErrText()));
    t.commit();
    return ok;
}

// The pending changes of the price-change window: n of them, one a product.
bool setPending(int n)
{
    // The table is emptied first, applied changes included, so exactly n rows stand afterwards.
    // The rows come from the server's sequence table seq_1_to_n, whose number serves as the
    // product id and also spreads the dates over 40 days: products 1 and 41 both fall one day
    // before the fixed date. With n = 0 the insert is left out.
    return sql(QStringLiteral("DELETE FROM cambioprecio"))
        && (n == 0
            || sql(QStringLiteral("INSERT INTO cambioprecio (PRODUCTOID, FECHA, PRECIO1ANT, PRECIO1ACTUAL, PRECIO2ANT, "
                                  "PRECIO2ACTUAL, PRECIO3ANT, PRECIO3ACTUAL, PRECIO4ANT, PRECIO4ACTUAL, COSTOANT, "
                                  "COSTOACTUAL, APLICADO, INFORMADO) SELECT seq, DATE_SUB('2026-06-30', INTERVAL seq MOD 40 DAY), "
                                  "6, 12, 6.5, 13, 7, 14, 7.5, 15, 5, 10, 0, 0 FROM seq_1_to_%1")
                       .arg(n)));
}

// The sheet read and the change rows written into a bare store, as the
// import writes them (rows of the main supplier on top).
qint64 priceFloorNs(int rows)
{
    // The clock starts before the workbook is opened, because the step it is compared with also
    // has to open and read the file.
    QElapsedTimer clock;
    clock.start();
    rt::DataStore list;
    list.setDataObject(QStringLiteral("d_cambios_notificar"));
    const rt::sheet::Workbook wb = rt::sheet::Workbook::open(sheetPath(rows));
    const rt::sheet::Sheet sh = wb.sheet(1);
    const QDate day = QDate::currentDate();
    for (int r = 1; r <= rows; ++r) {
        app::pricechange::Proposal p;
        p.product = r;
        p.costBefore = rt::Value(rt::Decimal(5));
        // A cell whose text is no number gives a cost of 0 instead of stopping the loop. The
        // written sheets hold 10 in each row.
        p.cost = rt::Decimal::parse(sh.cell(r, 2).text()).value_or(rt::Decimal());
        for (int n = 0; n < 4; ++n) {
            p.priceBefore[n] = rt::Value(rt::Decimal(6 + n));
            // The four prices are the cost plus 20, 30, 40 and 50 percent: a cost of 10 gives 12,
            // 13, 14 and 15, the same new prices that setPending stores.
            p.price[n] = rt::Value(p.cost * rt::Decimal(12 + n) / rt::Decimal(10));
        }
        // The first row goes into an empty store with 0, and each later one is inserted before row
        // 1. The last sheet row therefore ends on top, and the cost of inserting at the front is
        // part of the floor.
        const long row = list.insertRow(list.rowCount() > 0 ? 1 : 0);
        app::pricechange::writeChangeRow(list, row, p, day, true, sh.cell(r, 3).text());
    }
    return clock.nsecsElapsed();
}

// Returns after the event loop has run, so a caller that times this call also times what opening
// put off. The window is to be ended with closeWindow.
w_modificacion_precio* openPriceWindow()
{
    auto* w = new w_modificacion_precio;
    rt::openSheet(w);
    settle();
    return w;
}

// The events are run after the close so that its leftovers are not charged to the next timed step.
// Callers read what they need from the window beforehand and do not touch the pointer again.
void closeWindow(rt::Window* w)
{
    w->closeWindow();
    settle();
}

// The price-change window over no pending change; none (the benchmark
// skipped) without a server.
w_modificacion_precio* openEmptyPriceWindow(benchmark::State& state)
{
    if (!g_connected) {
        state.SkipWithError("no server: run bench/grid_server.sh start DIR and eval its output");
        return nullptr;
    }
    // This has to come before the window opens, because the window loads the pending changes while
    // opening.
    if (!setPending(0)) {
        state.SkipWithError("the pending changes could not be cleared");
        return nullptr;
    }
    return openPriceWindow();
}

// One window serves both iterations. Its list is emptied before each import, and the floor is
// measured in the same iteration with the framework's timer paused, so step and floor meet similar
// conditions.
void BM_PriceSheetImport(benchmark::State& state)
{
    const int rows = kRows[state.range(0)];
    w_modificacion_precio* w = openEmptyPriceWindow(state);
    if (!w) return;
    qint64 stepNs = 0, floorNs = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        state.PauseTiming();
        w->dw_cambios->reset();
        rt::test::clearShownBoxes();
        settle();
        state.ResumeTiming();
        clock.start();
        // The queued name answers the file dialog that the click opens, so it must be in place
        // before clicked() runs.
        rt::test::queueFileName(sheetPath(rows));
        w->pb_excel->clicked();
        settle();
        stepNs += clock.nsecsElapsed();
        state.PauseTiming();
        // An import that stopped early would look fast. A wrong row count therefore ends the
        // benchmark with an error instead of giving a time.
        if (w->dw_cambios->rowCount() != rows) {
            state.SkipWithError(QStringLiteral("the import gave %1 rows").arg(w->dw_cambios->rowCount()).toStdString().c_str());
            break;
        }
        floorNs += priceFloorNs(rows);
        state.ResumeTiming();
    }
    closeWindow(w);
    setCounters(state, stepNs, floorNs, "us_per_row", rows);
}
BENCHMARK(BM_PriceSheetImport)->DenseRange(0, 2)->ArgName("sheet")->Unit(benchmark::kMillisecond)->Iterations(2);

// The change rows of the window's list inserted by a bare transaction as one
// statement with a set of values a row, rolled back: what "Guardar" must
// send to the server whatever else it does.
qint64 priceSaveFloorNs(const rt::DataWindow& list)
{
    // The value sets are built before the clock starts, so the floor covers the statement and its
    // commit but not the reading of the list.
    QList<QList<rt::Value>> sets;
    for (long r = 1; r <= list.rowCount(); ++r) {
        // The order here must follow the column list of the INSERT below: date, product, the two
        // costs, the eight prices and informado make thirteen values for thirteen placeholders.
        // APLICADO is the literal 0 and takes no value.
        QList<rt::Value> set{rt::Value(QDateTime(QDate::currentDate(), QTime(0, 0))), list.getItem(r, QStringLiteral("productoid"))};
        for (const char* c : {"costoant", "costoactual", "precio1ant", "precio1actual", "precio2ant", "precio2actual",
                              "precio3ant", "precio3actual", "precio4ant", "precio4actual", "informado"})
            set << app::pricechange::stored(list.getItem(r, QString::fromLatin1(c)));
        sets << set;
    }
    QElapsedTimer clock;
    clock.start();
    rt::sqlca().executeBatch(QStringLiteral("INSERT INTO cambioprecio ( FECHA , PRODUCTOID , COSTOANT , COSTOACTUAL , "
                                            "PRECIO1ANT , PRECIO1ACTUAL , PRECIO2ANT , PRECIO2ACTUAL , PRECIO3ANT , "
                                            "PRECIO3ACTUAL , PRECIO4ANT , PRECIO4ACTUAL , INFORMADO , APLICADO ) VALUES "
                                            "( ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , 0 )"),
                             sets);
    rt::sqlca().commit();
    const qint64 ns = clock.nsecsElapsed();
    // The batch has been committed, so its rows are deleted here, after the clock was read. The
    // timed save that follows then starts from an empty table, and its row count can be checked
    // exactly.
    setPending(0);
    return ns;
}

// "Guardar" of the price-change window after a price-sheet import of 400,
// 4,000 and 20,000 rows: every imported row filed as a pending change, the
// supplier's load totals, the commits and the product list read again.
void BM_PriceSheetSave(benchmark::State& state)
{
    const int rows = kRows[state.range(0)];
    w_modificacion_precio* w = openEmptyPriceWindow(state);
    if (!w) return;
    qint64 stepNs = 0, floorNs = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        // Each iteration imports again before saving, outside the timed part, since "Guardar"
        // needs a full list to file.
        state.PauseTiming();
        w->dw_cambios->reset();
        rt::test::queueFileName(sheetPath(rows));
        w->pb_excel->clicked();
        settle();
        // The boxes that the import showed are forgotten here, so the check after the save sees
        // the save's own boxes alone.
        rt::test::clearShownBoxes();
        if (w->dw_cambios->rowCount() != rows) {
            state.SkipWithError(QStringLiteral("the import gave %1 rows").arg(w->dw_cambios->rowCount()).toStdString().c_str());
            break;
        }
        // The floor runs before the save because it takes its values from the list as the import
        // left it.
        floorNs += priceSaveFloorNs(*w->dw_cambios);
        state.ResumeTiming();
        clock.start();
        w->pb_guardar->clicked();
        settle();
        stepNs += clock.nsecsElapsed();
        state.PauseTiming();
        QList<rt::Value> count;
        // The count comes from the table and not from the window, so it shows what reached the
        // server. The rollback ends the transaction in which it was read.
        rt::sqlca().selectInto(QStringLiteral("SELECT COUNT(*) FROM cambioprecio WHERE APLICADO = 0"), {}, &count);
        rt::sqlca().rollback();
        const auto boxes = rt::test::shownBoxes();
        // A save counts when three things hold: as many unapplied rows as the sheet has, a single
        // message box, and the success text in it. If the count could not be read, the error
        // message reports -1 rows.
        if (count.isEmpty() || count[0].toInt() != rows || boxes.size() != 1
            || boxes[0].text != QStringLiteral("Cambios guardados exitosamente")) {
            state.SkipWithError(QStringLiteral("the save stored %1 rows: %2")
                                    .arg(count.isEmpty() ? -1 : count[0].toInt())
                                    .arg(boxes.isEmpty() ? QString() : boxes[0].text)
                                    .toStdString()
                                    .c_str());
            break;
        }
        // Clears the saved rows so that the next iteration's count starts from zero again.
        setPending(0);
        state.ResumeTiming();
    }
    closeWindow(w);
    setCounters(state, stepNs, floorNs, "us_per_row", rows);
}
BENCHMARK(BM_PriceSheetSave)->DenseRange(0, 2)->ArgName("sheet")->Unit(benchmark::kMillisecond)->Iterations(2);

// Clicks through the widget's own event handling, at the middle of the row's costoant cell. The
// press reports the left button as held and the release reports none, as Qt does for a real click.
// sendEvent delivers before it returns, so the events can live on the stack.
void clickRow(rt::DataWindow* dw, long row)
{
    QWidget* s = dw->surface();
    const QPointF at = QRectF(dw->objectRect(row, QStringLiteral("costoant"))).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, s->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, s->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(s, &release);
}

// Each iteration opens a new window over the same pending rows. Opening, clicking and the floor
// are timed by separate runs of one clock, so the clicks do not enter step_ms.
void BM_PriceWindowOpen(benchmark::State& state)
{
    if (!g_connected) {
        state.SkipWithError("no server: run bench/grid_server.sh start DIR and eval its output");
        return;
    }
    const int pending = kRows[state.range(0)];
    if (!setPending(pending)) {
        state.SkipWithError("the pending changes could not be written");
        return;
    }
    qint64 stepNs = 0, floorNs = 0, clickNs = 0, clicks = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        w_modificacion_precio* w = openPriceWindow();
        stepNs += clock.nsecsElapsed();
        state.PauseTiming();
        if (w->dw_cambios->rowCount() != pending) {
            state.SkipWithError(QStringLiteral("the window shows %1 rows").arg(w->dw_cambios->rowCount()).toStdString().c_str());
            closeWindow(w);
            break;
        }
        // No row is clicked twice in a row, so each click has to move the selection. With two
        // iterations, click_ms is the average of eight clicks.
        for (long row : {2L, 3L, 2L, 4L}) {
            clock.start();
            clickRow(w->dw_cambios, row);
            settle();
            clickNs += clock.nsecsElapsed();
            ++clicks;
        }
        // Read before the window is closed. Row 4 was clicked last, so it must be both the
        // selected row and the current one.
        const bool selected = w->dw_cambios->getSelectedRow(0) == 4 && w->dw_cambios->getRow() == 4;
        closeWindow(w);
        if (!selected) {
            state.SkipWithError("the click did not select the row");
            break;
        }
        // The window is already closed here. The bare store runs the same change list query over
        // the same rows, and creating the store is inside the clock.
        clock.start();
        rt::DataStore list;
        list.setDataObject(QStringLiteral("d_cambios_notificar"));
        list.setTransObject(&rt::sqlca());
        list.retrieve();
        rt::sqlca().commit();
        floorNs += clock.nsecsElapsed();
        state.ResumeTiming();
    }
    setCounters(state, stepNs, floorNs);
    // If the loop broke off before any click, the counter is 0 instead of a division by zero.
    state.counters["click_ms"] = clicks ? double(clickNs) / 1e6 / double(clicks) : 0.0;
}
BENCHMARK(BM_PriceWindowOpen)->DenseRange(0, 2)->ArgName("pending")->Unit(benchmark::kMillisecond)->Iterations(2);

// The sheet read and the list lines and changes written into bare stores.
qint64 supplierFloorNs(int rows, const QString& linesObject)
{
    QElapsedTimer clock;
    clock.start();
    rt::DataStore lines, changes;
    // The lines store uses the data object that the caller read from the window, so it has the
    // columns of the real list.
    lines.setDataObject(linesObject);
    changes.setDataObject(QStringLiteral("d_cambios_notificar"));
    const rt::sheet::Workbook wb = rt::sheet::Workbook::open(sheetPath(rows));
    const rt::sheet::Sheet sh = wb.sheet(1);
    const QDateTime today(QDate::currentDate(), QTime(0, 0));
    for (int r = 1; r <= rows; ++r) {
        // The lines are appended in sheet order, while the changes below are inserted on top, so
        // the two stores end in opposite order.
        const long row = lines.insertRow(0);
        lines.setItem(row, QStringLiteral("descripcion"), sh.cell(r, 3).text());
        lines.setItem(row, QStringLiteral("precio_venta"), sh.cell(r, 2).text().toDouble());
        lines.setItem(row, QStringLiteral("codigo"), sh.cell(r, 1).text());
        lines.setItem(row, QStringLiteral("idproveedor"), 1);
        lines.setItem(row, QStringLiteral("pp"), 1);
        lines.setItem(row, QStringLiteral("agregar"), 1);
        lines.setItem(row, QStringLiteral("actualizar"), 1);
        const long c = changes.insertRow(changes.rowCount() > 0 ? 1 : 0);
        changes.setItem(c, QStringLiteral("productoid"), r);
        changes.setItem(c, QStringLiteral("fecha"), today);
        for (int n = 1; n <= 4; ++n) {
            changes.setItem(c, QStringLiteral("precio%1ant").arg(n), rt::Value(rt::Decimal(6)));
            changes.setItem(c, QStringLiteral("precio%1actual").arg(n), rt::Value(rt::Decimal(12)));
        }
        changes.setItem(c, QStringLiteral("costoant"), rt::Value(rt::Decimal(5)));
        changes.setItem(c, QStringLiteral("costoactual"), rt::Value(rt::Decimal(10)));
        changes.setItem(c, QStringLiteral("informado"), 1);
        changes.setItem(c, QStringLiteral("aplicado"), 0);
    }
    return clock.nsecsElapsed();
}

void BM_SupplierListImport(benchmark::State& state)
{
    if (!g_connected) {
        state.SkipWithError("no server: run bench/grid_server.sh start DIR and eval its output");
        return;
    }
    const int rows = kRows[state.range(0)];
    auto* w = new w_productos_proveedor;
    rt::openSheet(w);
    settle();
    // Taken once from the open window and handed to the floor, so the floor follows the window if
    // its data object changes.
    const QString linesObject = w->dw_productos->dataObject();
    qint64 stepNs = 0, floorNs = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        state.PauseTiming();
        // Supplier 1 is chosen before the click, and the floor writes the same supplier into its
        // lines.
        w->dw_ingreso_productos->setItem(1, QStringLiteral("proveedor"), 1);
        rt::test::clearShownBoxes();
        settle();
        state.ResumeTiming();
        clock.start();
        rt::test::queueFileName(sheetPath(rows));
        w->pb_excel->clicked();
        settle();
        stepNs += clock.nsecsElapsed();
        state.PauseTiming();
        // Nothing empties the two lists between iterations. The second import passes this check
        // when it has replaced the rows of the first; rows added to the old ones would give twice
        // the number.
        if (w->dw_productos->rowCount() != rows || w->dw_cambios->rowCount() != rows) {
            state.SkipWithError(QStringLiteral("the import gave %1 lines and %2 changes")
                                    .arg(w->dw_productos->rowCount())
                                    .arg(w->dw_cambios->rowCount())
                                    .toStdString().c_str());
            break;
        }
        floorNs += supplierFloorNs(rows, linesObject);
        state.ResumeTiming();
    }
    closeWindow(w);
    setCounters(state, stepNs, floorNs, "us_per_row", rows);
}
BENCHMARK(BM_SupplierListImport)->DenseRange(0, 2)->ArgName("sheet")->Unit(benchmark::kMillisecond)->Iterations(2);

// The supplier-list save ("Guardar") of an import: with known = 0 every
// line is new (inserted and linked), with known = 1 the same sheet saved a
// second time (every line known, updated). Floor: the same lines and change
// rows written by one executeBatch each, rolled back. Afterwards the lines,
// changes, loads and links are put back as the server had them.
bool undoSupplierSaves()
{
    // The statements run in order, each committed by itself, and the first failure stops the rest.
    // The lines and links of supplier 1 are put back, but the pending changes and the loads are
    // deleted for all suppliers.
    return sql(QStringLiteral("DELETE FROM productosdelproveedor WHERE IDPROVEEDOR = 1")) && sql(QStringLiteral("DELETE FROM cambioprecio"))
        && sql(QStringLiteral("DELETE FROM carga_lista"))
        && sql(QStringLiteral("UPDATE productosproveedor SET ID_PROD_PROVEEDOR = 0 WHERE IDPROVEEDOR = 1"));
}

qint64 supplierSaveFloorNs(int rows)
{
    QList<QList<rt::Value>> lines, changes;
    for (int r = 1; r <= rows; ++r) {
        // Five values meet five placeholders, with ESTADO as the literal 1 between the code and
        // the supplier. The null stands for CANTIDAD_BULTO, which the sheet does not give.
        lines.append({QStringLiteral("PRODUCTO %1").arg(r), rt::Value(rt::Decimal(10)), rt::Value(),
                      QStringLiteral("P%1").arg(r, 5, 10, QLatin1Char('0')), 1});
        QList<rt::Value> c{rt::Value(QDateTime(QDate::currentDate(), QTime(0, 0))), r, rt::Value(rt::Decimal(5)),
                           rt::Value(rt::Decimal(10))};
        // The eight old and new prices are 6 to 13. With the date, the product, two costs and
        // informado they make thirteen values a row.
        for (int n = 0; n < 8; ++n) c << rt::Value(rt::Decimal(6 + n));
        c << 1;
        changes.append(c);
    }
    rt::Transaction& t = rt::sqlca();
    QElapsedTimer clock;
    clock.start();
    t.executeBatch(QStringLiteral("INSERT INTO productosdelproveedor (DESCRIPCION, PRECIO_VENTA, CANTIDAD_BULTO, "
                                  "CODIGO, ESTADO, IDPROVEEDOR) VALUES (?, ?, ?, ?, 1, ?)"),
                   lines);
    t.executeBatch(QStringLiteral("INSERT INTO cambioprecio (FECHA, PRODUCTOID, COSTOANT, COSTOACTUAL, PRECIO1ANT, "
                                  "PRECIO1ACTUAL, PRECIO2ANT, PRECIO2ACTUAL, PRECIO3ANT, PRECIO3ACTUAL, PRECIO4ANT, "
                                  "PRECIO4ACTUAL, APLICADO, INFORMADO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)"),
                   changes);
    // The time is read before the rollback, so neither a commit nor the undoing counts. The
    // rollback leaves the tables as the measured save left them.
    const qint64 ns = clock.nsecsElapsed();
    t.rollback();
    return ns;
}

void BM_SupplierListSave(benchmark::State& state)
{
    if (!g_connected) {
        state.SkipWithError("no server: run bench/grid_server.sh start DIR and eval its output");
        return;
    }
    const int rows = kRows[state.range(0)];
    const bool known = state.range(1) == 1;
    auto* w = new w_productos_proveedor;
    rt::openSheet(w);
    settle();
    // Imports the sheet and saves it, timing the save alone. The clock and the sum go together:
    // passing a sum without a clock would follow a null pointer. The boxes are cleared again
    // between import and save, so the result depends on the save showing exactly one box with the
    // success text.
    auto importAndSave = [&](QElapsedTimer* clock, qint64* ns) {
        w->dw_ingreso_productos->setItem(1, QStringLiteral("proveedor"), 1);
        rt::test::clearShownBoxes();
        rt::test::queueFileName(sheetPath(rows));
        w->pb_excel->clicked();
        settle();
        rt::test::clearShownBoxes();
        if (clock) clock->start();
        w->pb_guardar->clicked();
        settle();
        if (ns) *ns += clock->nsecsElapsed();
        const auto boxes = rt::test::shownBoxes();
        return boxes.size() == 1 && boxes[0].text == QStringLiteral("Grabación Ok");
    };
    qint64 stepNs = 0, floorNs = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration starts from a supplier without lines. For known = 1 an untimed import and
        // save comes first, so the timed one meets lines that are already stored.
        if (!undoSupplierSaves() || (known && !importAndSave(nullptr, nullptr))) {
            state.SkipWithError("the first save failed");
            break;
        }
        state.ResumeTiming();
        // The import inside this call runs under the framework's timer too, so the time of the
        // save by itself is step_ms and not the framework's own figure.
        const bool saved = importAndSave(&clock, &stepNs);
        state.PauseTiming();
        if (!saved) {
            state.SkipWithError("the save did not end in \"Grabación Ok\"");
            break;
        }
        floorNs += supplierSaveFloorNs(rows);
        state.ResumeTiming();
    }
    // Runs after a failed save as well, so the benchmarks that follow do not find this one's
    // lines.
    undoSupplierSaves();
    closeWindow(w);
    setCounters(state, stepNs, floorNs, "us_per_row", rows);
}
// Three sheets times two values of known give six runs. The first argument is the index into kRows
// and the second is known.
BENCHMARK(BM_SupplierListSave)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"sheet", "known"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The supplier-list window opened over the lines of bench/grid_server.sh's
// second supplier, the first n of them active (the window lists active
// lines only). Floor: the window's query read by a bare transaction, every
// row fetched.
void BM_SupplierListOpen(benchmark::State& state)
{
    if (!g_connected) {
        state.SkipWithError("no server: run bench/grid_server.sh start DIR and eval its output");
        return;
    }
    const long lines = long(state.range(0));
    // One statement sets both groups, so a smaller size after a larger one switches the surplus
    // lines off again. With 1000, ids up to 1000 get state 1 and the supplier's other lines get 2.
    if (!sql(QStringLiteral("UPDATE productosdelproveedor SET ESTADO = IF(ID <= %1, 1, 2) WHERE IDPROVEEDOR = 2").arg(lines))) {
        state.SkipWithError("the lines could not be set");
        return;
    }
    // The definitions are loaded in main before any benchmark runs. The floor takes its query text
    // from here, so it follows changes to the data object.
    const rt::DataObjectDef* def = rt::DataObjects::find(QStringLiteral("d_productos_lista_proveedor"));
    qint64 stepNs = 0, floorNs = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        auto* w = new w_productos_proveedor;
        rt::openSheet(w);
        settle();
        stepNs += clock.nsecsElapsed();
        state.PauseTiming();
        // Read before closeWindow, after which the window is not used again.
        const long shown = w->dw_productos->rowCount();
        closeWindow(w);
        // More lines than asked for are accepted; fewer mean that the window did not load the
        // whole list.
        if (shown < lines) {
            state.SkipWithError(QStringLiteral("the window shows %1 lines").arg(shown).toStdString().c_str());
            break;
        }
        clock.start();
        rt::Transaction& t = rt::sqlca();
        long fetched = 0;
        // The callback runs once per row and drops the values, so the floor is the query and the
        // fetching without a store to fill.
        t.query(def->query, {}, [&](QList<rt::Value>&&) { ++fetched; });
        t.commit();
        floorNs += clock.nsecsElapsed();
        state.ResumeTiming();
    }
    setCounters(state, stepNs, floorNs, "us_per_line", lines);
    // The other benchmarks list no line of the second supplier.
    sql(QStringLiteral("UPDATE productosdelproveedor SET ESTADO = 2 WHERE IDPROVEEDOR = 2"));
}
// Here the argument is the number of lines itself, not an index into kRows.
BENCHMARK(BM_SupplierListOpen)->Arg(1000)->Arg(10000)->Arg(50000)->Arg(100000)->ArgName("lines")
    ->Unit(benchmark::kMillisecond)->Iterations(3);

// The sheet's block read into a bare store of the import's data object and
// written to the table in one transaction, rolled back: the work that the
// import must do whatever it looks up.
qint64 customerFloorNs(int rows)
{
    QElapsedTimer clock;
    clock.start();
    const rt::sheet::Workbook wb = rt::sheet::Workbook::open(customerPath(rows));
    const rt::sheet::Sheet sh = wb.sheet(1);
    rt::DataStore block;
    block.setDataObject(QStringLiteral("d_importacion_clientes"));
    block.setTransObject(&rt::sqlca());
    block.importString(sh.currentRegionText(1, 1), 2);
    // The old customers are deleted in the same transaction as the new rows are written, so the
    // ids of the sheet do not meet those already stored and the rollback brings the old ones back.
    rt::sqlca().execute(QStringLiteral("DELETE FROM cliente"));
    block.update();
    // Taken before the rollback, so undoing the work does not count towards the floor.
    const qint64 ns = clock.nsecsElapsed();
    rt::sqlca().rollback();
    return ns;
}

void BM_CustomerImport(benchmark::State& state)
{
    if (!g_connected) {
        state.SkipWithError("no server: run bench/grid_server.sh start DIR and eval its output");
        return;
    }
    const int rows = kRows[state.range(0)];
    auto* w = new w_importacion;
    rt::openSheet(w);
    settle();
    qint64 stepNs = 0, floorNs = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        state.PauseTiming();
        rt::test::clearShownBoxes();
        settle();
        state.ResumeTiming();
        clock.start();
        // The name is queued before the click because the click asks for the file.
        rt::test::queueFileName(customerPath(rows));
        w->p_1->clicked();
        settle();
        stepNs += clock.nsecsElapsed();
        state.PauseTiming();
        // The texts are gathered into a list so that one comparison checks both the number of
        // boxes and their wording, and so that a failure can name every box shown.
        const QStringList boxes = [] {
            QStringList out;
            for (const auto& b : rt::test::shownBoxes()) out << b.text;
            return out;
        }();
        if (w->dw_importacion->rowCount() != rows || boxes != QStringList{QStringLiteral("Importacion Ok")}) {
            state.SkipWithError(QStringLiteral("the import gave %1 rows: %2")
                                    .arg(w->dw_importacion->rowCount())
                                    .arg(boxes.join(u'|'))
                                    .toStdString()
                                    .c_str());
            break;
        }
        floorNs += customerFloorNs(rows);
        state.ResumeTiming();
    }
    closeWindow(w);
    setCounters(state, stepNs, floorNs, "us_per_row", rows);
}
BENCHMARK(BM_CustomerImport)->DenseRange(0, 2)->ArgName("sheet")->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

// The order matters: widgets need the QApplication, the windows need the data objects, and the
// sheets must be on disk before a benchmark opens one. A sheet that cannot be written ends the
// program with 1. Without a server the program still runs and returns 0, with each benchmark
// reporting itself as skipped.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    rt::DataObjects::loadAll();
    // Declared in main so that it outlives the benchmarks; its destructor removes the sheets.
    QTemporaryDir dir;
    g_dir = &dir;
    for (int rows : kRows)
        if (!writeSheet(sheetPath(rows), rows) || !writeCustomers(customerPath(rows), rows)) return 1;
    g_connected = benchConnect();
    if (g_connected) {
        // The main window is opened before any benchmark opens a sheet, and its start-up events
        // are run here so that they do not fall into the first measurement.
        rt::openFrame(new w_principal);
        settle();
    } else {
        std::fprintf(stderr, "no bench server: run bench/grid_server.sh start DIR and eval its output\n");
    }
    // QApplication has already taken Qt's own options out of argv, and the benchmark library reads
    // its flags from what is left.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
