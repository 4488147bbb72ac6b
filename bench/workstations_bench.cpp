// Eight workstations at once against one server, for a given time: five
// selling and three buying, each a process of its own running the real sale
// or purchase window and saving one document after another (random
// counterparts, products and quantities, paid or on account, so that saves
// meet on the voucher counter and on product rows and some deadlock). Then
// every figure is checked against what the workstations report they saved:
// vouchers and their numbers, lines, stock, balances, cash, payments, the
// seller's total, the stock journal. A failed save must leave nothing.
//
// With --estorbos a ninth session disturbs the run: it holds the counter or
// a product row for a second or two, and kills a workstation's connection
// now and then (in the middle of a save or between two), so that saves fail;
// each must fail whole, with its message.
//
//   eval "$(bench/workstations_server.sh start /tmp/molvek-ws)"
//   build-bench/bench/workstations_bench [SECONDS] [--estorbos] [--fuentes DSN,DSN,...]
//   bench/workstations_server.sh stop /tmp/molvek-ws
//
// --fuentes gives the workstations their data sources, one each in turn
// (workstation i takes the (i mod n)-th), for example the three nodes of a
// cluster (MOLVEK_BENCH_CLUSTER=1 bench/workstations_server.sh start DIR
// makes molvek_workstations through HAProxy and molvek_workstations_node1 to
// _node3); without it every workstation uses MOLVEK_BENCH_DSN. The figures
// are read through the first one, on a connection made after the run, and
// on a Galera node only once the node has applied every commit.
//
// Exits 0 when every figure is right.

#include "bench/bench_session.h"
#include "app/connection.h"
#include "app/globals.h"
#include "app/posting.h"
#include "app/w_barra_progreso.h"
#include "shell/w_principal.h"
#include "purchases/w_compra.h"
#include "runtime/core/decimal.h"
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
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

using rt::Decimal;
using rt::Value;

namespace {

// Row ids are drawn from 1 up to these counts, so the database needs products 1 to 20, customers 1
// to 5 and suppliers 1 to 3. Raising a count here without adding the rows makes saves refer to ids
// that do not exist.
constexpr int kSelling = 5, kBuying = 3, kProducts = 20, kCustomers = 5, kSuppliers = 3;
// Compared letter for letter with the last box shown, for sales and purchases alike. If the
// windows' wording changes, each save is reported as failed although it was stored.
const QString kSuccess = QStringLiteral("Compra guardada exitosamente");

void settle()
{
    // processEvents() alone does not run deleteLater() requests made at this loop level, so they
    // are sent by hand first. Otherwise closed objects would pile up over a run of many saves.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

bool useEnvironment()
{
    return benchSettingsFromEnvironment();
}

// --- one workstation ----------------------------------------------------------

struct Line {
    // The same product may stand in two lines of one document; runAll() adds such lines up before
    // it counts rows.
    long long product;
    long long quantity;
};

// One line per save: "ok MS KIND PAID COUNTERPART TOTAL p:q,p:q" or "fail MS TEXT",
// MS the milliseconds from the click to the end of the save.
void report(const QString& line)
{
    // Flushed line by line: stdout is a pipe here and would be buffered in blocks, so the reports
    // of a workstation that dies would be lost with its buffer.
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Draws one to five lines, each with a product from 1 to kProducts and a quantity from 1 to
// maxQuantity. bounded(n) stops at n - 1, hence the added ones: bounded(5) giving 4 means five
// lines.
QList<Line> drawLines(QRandomGenerator& rng, int maxQuantity)
{
    QList<Line> lines;
    const int n = 1 + int(rng.bounded(5));
    for (int i = 0; i < n; ++i) lines.append({1 + rng.bounded(kProducts), 1 + rng.bounded(maxQuantity)});
    return lines;
}

// Two lines of product 3 by 2 and product 7 by 1 become "3:2,7:1". There is no space in it,
// because runAll() splits a report into fields at spaces.
QString describe(const QList<Line>& lines)
{
    QStringList parts;
    for (const Line& l : lines) parts << QStringLiteral("%1:%2").arg(l.product).arg(l.quantity);
    return parts.join(u',');
}

// Clicks "Guardar" and reports what the workstation saw.
bool saveAndReport(rt::PictureButton* button, const QString& kind, bool paid, long long counterpart,
                   const Decimal& total, const QList<Line>& lines)
{
    // Boxes left from the save before would otherwise decide the outcome of this one, since only
    // the last box is looked at.
    rt::test::clearShownBoxes();
    QElapsedTimer clock;
    clock.start();
    // The click runs the window's own save code within this call, so the clock covers the save and
    // its boxes but not the settling after it.
    button->clicked();
    const qint64 ms = clock.elapsed();
    settle();
    const auto boxes = rt::test::shownBoxes();
    // No box at all counts as a failure, as does a success message followed by another box.
    const bool ok = !boxes.isEmpty() && boxes.last().text == kSuccess;
    if (ok) {
        // Seven fields parted by single spaces, the count runAll() insists on. The kind, total and
        // line list must therefore stay free of spaces.
        report(QStringLiteral("ok %1 %2 %3 %4 %5 %6")
                   .arg(ms)
                   .arg(kind)
                   .arg(paid ? 1 : 0)
                   .arg(counterpart)
                   .arg(total.toString(), describe(lines)));
    } else {
        QString why = boxes.isEmpty() ? QStringLiteral("(sin mensaje)") : boxes.last().text;
        // A line break in the message would split the report in two, and the second half would be
        // read as a line of its own.
        why.replace(u'\n', u' ');
        report(QStringLiteral("fail %1 %2").arg(ms).arg(why));
    }
    return ok;
}

// Opens the program's main window, takes the sale window found in it and saves sales until the
// time is up. Returns 2 without a connection and 3 without a sale window, which runAll() counts as
// a workstation that ended badly. Failed saves do not change the exit code; they are only
// reported.
int sellingWorkstation(int seconds, quint32 seed)
{
    gs_tipo = QStringLiteral("0");
    f_reconectar();
    if (!rt::sqlca().isConnected()) return 2;
    rt::openFrame(new w_principal);
    settle();
    const auto sheets = rt::frame()->sheets();
    // The sale window is not created here: it has to be the first sheet once w_principal is open
    // and its events have run.
    auto* w = sheets.isEmpty() ? nullptr : qobject_cast<w_nueva_venta*>(sheets.constFirst());
    if (!w) return 3;
    QRandomGenerator rng(seed);
    QElapsedTimer clock;
    clock.start();
    // After a failure the same sale is saved again, as a user clicks
    // "Guardar" again on the lines kept (a save whose outcome could not be
    // told is then resolved first and reported for those lines).
    QList<Line> lines;
    long long cliente = 0;
    bool paid = false, again = false;
    // The time is looked at between saves only, so a save begun just before the end is still
    // completed and reported.
    while (clock.elapsed() < seconds * 1000LL) {
        // Nothing is drawn for a repeat, so a seed gives the same series of sales however many of
        // them fail; only how far the series gets depends on the speed.
        if (!again) {
            lines = drawLines(rng, 3);
            cliente = 1 + rng.bounded(kCustomers);
            paid = rng.bounded(2) == 1;
        }
        // The lines are entered afresh on each turn, on a repeat too, so nothing a failed save
        // left in the grid is carried over.
        w->dw_items->reset();
        Decimal total;
        for (const Line& l : lines) {
            rt::DataWindow* it = w->dw_items;
            const long r = it->insertRow(0);
            // Each unit is sold at 10, so quantities 2 and 3 give line prices 20 and 30 and a
            // total of 50. The total reported is this sum and not one read back from the window,
            // which makes it an independent figure for the seller's total and the balances.
            const Decimal precio = Decimal(10) * Decimal(l.quantity);
            total = total + precio;
            it->setItem(r, QStringLiteral("id"), Value(l.product));
            it->setItem(r, QStringLiteral("cantidad"), Value(l.quantity));
            it->setItem(r, QStringLiteral("precio_unitario"), Value(Decimal(10)));
            it->setItem(r, QStringLiteral("precio"), Value(precio));
            it->setItem(r, QStringLiteral("costo"), Value(Decimal(5)));
            it->setItem(r, QStringLiteral("comentario"), QString());
            it->setItem(r, QStringLiteral("descuenta_stock"), Value(1));
            it->setItem(r, QStringLiteral("stockactual"), Value(1000000));
            it->setItem(r, QStringLiteral("unidadporcaja"), Value(12));
            it->setItem(r, QStringLiteral("sin_cargo"), Value(0));
        }
        w->ii_cliente = cliente;
        w->sle_margen->setText(QStringLiteral("0"));
        w->cbx_pagado->setChecked(paid);
        // A failure sets `again`, which keeps lines, customer and payment for the next turn.
        again = !saveAndReport(w->pb_2, QStringLiteral("venta"), paid, cliente, total, lines);
    }
    return 0;
}

// The buying counterpart of sellingWorkstation(), with the same loop, repeat rule and exit code 2.
// It opens the purchase window itself in a bare frame, draws quantities up to 10 and buys at 5 a
// unit: quantities 4 and 10 make 20 + 50 = 70.
int buyingWorkstation(int seconds, quint32 seed)
{
    f_reconectar();
    if (!rt::sqlca().isConnected()) return 2;
    auto* frame = new rt::Frame(QStringLiteral("w_principal"));
    rt::openFrame(frame);
    auto* w = new w_compra;
    rt::openSheet(w);
    settle();
    QRandomGenerator rng(seed);
    QElapsedTimer clock;
    clock.start();
    QList<Line> lines;
    long long proveedor = 0;
    bool paid = false, again = false;
    while (clock.elapsed() < seconds * 1000LL) {
        if (!again) {
            lines = drawLines(rng, 10);
            proveedor = 1 + rng.bounded(kSuppliers);
            paid = rng.bounded(2) == 1;
        }
        w->dw_items->reset();
        Decimal total;
        for (const Line& l : lines) {
            rt::DataWindow* g = w->dw_items;
            const long r = g->insertRow(0);
            const Decimal precio = Decimal(5) * Decimal(l.quantity);
            total = total + precio;
            g->setItem(r, QStringLiteral("id"), Value(l.product));
            g->setItem(r, QStringLiteral("descripcion"), QStringLiteral("Producto %1").arg(l.product));
            g->setItem(r, QStringLiteral("cantidad"), Value(l.quantity));
            g->setItem(r, QStringLiteral("precio_unitario"), Value(Decimal(5)));
            g->setItem(r, QStringLiteral("precio_sin_ganancia"), Value(Decimal(5)));
            g->setItem(r, QStringLiteral("precio"), Value(precio));
            g->setItem(r, QStringLiteral("descuento"), Value(Decimal(0)));
            g->setItem(r, QStringLiteral("renglon"), Value(qint64(r)));
            g->setItem(r, QStringLiteral("fec_vencimiento"), Value());
            g->setItem(r, QStringLiteral("no_notificaciones"), Value(0));
        }
        // The supplier's id goes into the member called ii_cliente in this window too.
        w->ii_cliente = proveedor;
        w->cbx_pagado->setChecked(paid);
        again = !saveAndReport(w->pb_2, QStringLiteral("compra"), paid, proveedor, total, lines);
    }
    return 0;
}

// --- the run and its checks ------------------------------------------------------

// A query's single value as text, through the program's own transaction object.
QString value(rt::Transaction& t, const QString& sql)
{
    // A failed query or an empty result gives "?" and a null gives "NULL". Neither equals the
    // digits expected of a count, so a count that could not be read after the run shows as wrong.
    QList<Value> row;
    if (t.selectInto(sql, {}, &row) != 0 || row.isEmpty()) return QStringLiteral("?");
    return row.first().isNull() ? QStringLiteral("NULL") : row.first().toString();
}

// Maps the first column, an id, to the second as text. The query must select exactly in that
// order; a repeated id would keep its last row.
QMap<long long, QString> keyed(rt::Transaction& t, const QString& sql)
{
    QMap<long long, QString> out;
    t.query(sql, {}, [&](QList<Value>&& r) { out[r[0].toInt()] = r[1].toString(); });
    return out;
}

// The state of the database at one moment, taken before and after the run. Single figures are kept
// as text so that check() can print and compare them as they came.
struct Figures {
    QMap<long long, QString> stock, customerBalance, supplierBalance;
    QString counter, vouchers, sales, purchases, lines, journal, payments, cash, seller;
};

// Sales, purchases and payment vouchers share the table compra. The filters on TIPO and
// COMPROBANTE separate the first two, while `vouchers` counts all rows, payments included.
Figures read(rt::Transaction& t)
{
    Figures f;
    f.stock = keyed(t, QStringLiteral("SELECT ID, STOCKACTUAL FROM producto"));
    f.customerBalance = keyed(t, QStringLiteral("SELECT ID, SALDOCUENTA FROM cliente"));
    f.supplierBalance = keyed(t, QStringLiteral("SELECT ID, SALDOPROVEEDOR FROM proveedor"));
    f.counter = value(t, QStringLiteral("SELECT VALOR FROM parametros WHERE PARAMETRO = 5"));
    f.vouchers = value(t, QStringLiteral("SELECT COUNT(*) FROM compra"));
    f.sales = value(t, QStringLiteral("SELECT COUNT(*) FROM compra WHERE TIPO = 1 AND COMPROBANTE = 2"));
    f.purchases = value(t, QStringLiteral("SELECT COUNT(*) FROM compra WHERE TIPO = 2 AND COMPROBANTE = 1"));
    f.lines = value(t, QStringLiteral("SELECT COUNT(*) FROM productocompra"));
    f.journal = value(t, QStringLiteral("SELECT COUNT(*) FROM movimiento_stock"));
    f.payments = value(t, QStringLiteral("SELECT COUNT(*) FROM pagos"));
    f.cash = value(t, QStringLiteral("SELECT COUNT(*) FROM caja"));
    f.seller = value(t, QStringLiteral("SELECT VENTAS FROM vendedor WHERE ID = 1"));
    // Ends the transaction of the reads, so that this session does not sit on an old snapshot
    // while the workstations work.
    t.commit();
    return f;
}

int checks = 0, wrong = 0;
// Compares as text, so both sides have to be written the same way: "5" and "5.00" would differ.
// The label is padded to 58 characters before the conversion to UTF-8, which keeps the columns
// straight with accented letters. A mismatch is counted in `wrong`, which decides the exit code.
void check(const QString& what, const QString& expected, const QString& actual)
{
    ++checks;
    const bool ok = expected == actual;
    if (!ok) ++wrong;
    std::printf("  %s%s %s%s\n", what.toUtf8().constData(), QString(58 - what.size(), u' ').toUtf8().constData(),
                ok ? "bien" : "MAL: ",
                ok ? "" : QStringLiteral("esperado %1, hay %2").arg(expected, actual).toUtf8().constData());
}

// Text that is no number becomes a default Decimal, the same value the sums here start from.
Decimal dec(const QString& s) { return Decimal::parse(s).value_or(Decimal()); }

// The disturbing session (see the top of the file) until `stop`.
struct Disturbances {
    // Plain integers, written by the disturbing thread alone and read by runAll() only after it
    // has joined that thread.
    int counter = 0, product = 0, kills = 0;
};

// Runs on a thread of its own with a transaction object of its own. Each turn either locks the
// counter, locks a product or looks for a connection to kill. `spare` is the connection id of
// runAll(), which must survive. If it cannot connect it returns quietly and the counts stay at
// zero.
void disturb(const std::atomic<bool>& stop, qint64 spare, Disturbances& done)
{
    using rt::Transaction;
    Transaction t;
    t.dbms = gs_dbms;
    t.database = gs_database;
    t.userId = gs_userid;
    t.dbPass = gs_pass;
    if (t.connect() != 0) return;
    QRandomGenerator rng(7);
    // Keeps the locks just taken, then lets them go with a rollback. The short hold lasts 1,000 to
    // 2,999 ms, the long one a second more than the lock wait. Sleeping in steps of 100 ms lets a
    // stop end it early.
    const auto hold = [&](bool long_) {
        // Now and then longer than the others' lock wait: their saves fail.
        const int ms = long_ ? (Transaction::kLockWaitSeconds + 1) * 1000 : 1000 + int(rng.bounded(2000));
        for (int waited = 0; waited < ms && !stop; waited += 100) QThread::msleep(100);
        t.rollback();
    };
    while (!stop) {
        QThread::msleep(300 + rng.bounded(700));
        // Four equal chances: 0 is the counter, 1 a product, 2 and 3 both fall to the default.
        // There half the turns go on to a kill, so about a quarter of all turns attempt one.
        switch (rng.bounded(4)) {
        case 0:
            if (t.selectInto(QStringLiteral("SELECT valor FROM parametros WHERE parametro = 5 FOR UPDATE"), {}, nullptr) == 0)
                ++done.counter;
            hold(rng.bounded(4) == 0);
            break;
        case 1:
            // Setting the column to itself locks the row without changing a figure the checks
            // read. Zero changed rows is still a success, hence >= 0.
            if (t.execute(QStringLiteral("UPDATE producto SET STOCKMINIMO = STOCKMINIMO WHERE ID = ?"),
                          {Value(1 + rng.bounded(kProducts))}) >= 0)
                ++done.product;
            hold(false);
            break;
        default: {
            // Candidates are the connections of the same database user, less this one and `spare`.
            // The process list covers just the server this session is connected to.
            QList<qint64> ids;
            t.query(QStringLiteral("SELECT ID FROM information_schema.processlist WHERE USER = ? AND ID <> "
                                   "CONNECTION_ID() AND ID <> ?"),
                    {Value(gs_userid), Value(spare)}, [&](QList<Value>&& r) { ids << r[0].toInt(); });
            t.rollback();
            if (rng.bounded(2) == 0 && !ids.isEmpty()
                && t.execute(QStringLiteral("KILL ?"), {Value(ids[int(rng.bounded(qsizetype(ids.size())))])}) >= 0)
                ++done.kills;
            break;
        }
        }
    }
    t.disconnect();
}

// Reads the figures, starts the workstations as child processes, gathers their reports, adds up
// what these say was saved and compares that with the figures read again. Returns 2 if a
// connection fails, 1 if a figure is wrong or a workstation ended badly, otherwise 0.
int runAll(int seconds, bool disturbed, const QStringList& sources)
{
    // Set in the global, because the disturbing thread takes its data source from there as well.
    if (!sources.isEmpty()) gs_database = sources.first();
    rt::Transaction t;
    t.dbms = gs_dbms;
    t.database = gs_database;
    t.userId = gs_userid;
    t.dbPass = gs_pass;
    if (t.connect() != 0) {
        std::fprintf(stderr, "no se pudo conectar: %s\n", t.sqlErrText().toUtf8().constData());
        return 2;
    }
    // Must come before the first workstation starts: every expected figure is this one plus the
    // reported changes.
    const Figures before = read(t);
    // This connection's id, handed to disturb() so that it does not kill the session of runAll().
    QList<Value> own;
    t.selectInto(QStringLiteral("SELECT CONNECTION_ID()"), {}, &own);
    t.commit();

    QList<QProcess*> stations;
    QList<QByteArray> outputs;
    for (int i = 0; i < kSelling + kBuying; ++i) {
        auto* p = new QProcess;
        p->setStandardErrorFile(QProcess::nullDevice());
        if (!sources.isEmpty()) {
            QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
            // With three sources the eight workstations take sources 0, 1, 2, 0, 1, 2, 0, 1.
            e.insert(QStringLiteral("MOLVEK_BENCH_DSN"), sources.at(i % sources.size()));
            p->setProcessEnvironment(e);
        }
        // The same program is started again; main() recognises a workstation by exactly these four
        // arguments. The seeds run from 1000 to 1007, so each workstation draws its own series.
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--puesto"), i < kSelling ? QStringLiteral("venta") : QStringLiteral("compra"),
                  QString::number(seconds), QString::number(1000 + i)});
        stations << p;
        outputs << QByteArray();
    }
    QElapsedTimer clock;
    clock.start();
    std::atomic<bool> stop{false};
    Disturbances disturbances;
    std::thread disturber;
    // std::thread copies its arguments, so the flag and the counts are wrapped as references. Both
    // are locals of this function, hence the join before it goes on.
    if (disturbed) disturber = std::thread(disturb, std::cref(stop), own.value(0).toInt(), std::ref(disturbances));
    // The workstations' reports are read while they run: a workstation
    // whose pipe is full would otherwise wait on it.
    for (bool running = true; running;) {
        running = false;
        for (qsizetype i = 0; i < stations.size(); ++i) {
            QProcess* p = stations[i];
            // A workstation seen running keeps the loop going for one more pass, which picks up
            // what it wrote last. Each wait is at most 20 ms, so one silent workstation does not
            // hold up the reading of the others.
            if (p->state() != QProcess::NotRunning) {
                running = true;
                p->waitForReadyRead(20);
            }
            outputs[i] += p->readAllStandardOutput();
        }
        // An upper bound for a workstation that hangs: a run of 60 s is given up after 360 s.
        if (clock.elapsed() > (seconds + 300) * 1000LL) break;
    }
    for (qsizetype i = 0; i < stations.size(); ++i) {
        stations[i]->waitForFinished(10000);
        outputs[i] += stations[i]->readAllStandardOutput();
    }
    // Set only once the workstations are done, so the disturbances last through the whole run.
    stop = true;
    if (disturber.joinable()) disturber.join();
    const double elapsed = double(clock.elapsed()) / 1000.0;

    // What the workstations saved, by their own account.
    long long saves[2] = {0, 0}, paid[2] = {0, 0}, failures = 0, lineCount = 0, journalCount = 0;
    QMap<QString, int> whyFailed;
    QHash<long long, long long> stockDelta;
    QHash<long long, Decimal> customerDelta, supplierDelta;
    Decimal sold;
    int exitProblems = 0;
    qint64 longest = 0, totalMs = 0;
    for (qsizetype station = 0; station < stations.size(); ++station) {
        QProcess* p = stations[station];
        if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0) ++exitProblems;
        const QStringList out = QString::fromUtf8(outputs[station]).split(u'\n', Qt::SkipEmptyParts);
        for (const QString& line : out) {
            const qint64 ms = line.section(u' ', 1, 1).toLongLong();
            longest = std::max(longest, ms);
            totalMs += ms;
            if (line.startsWith(QStringLiteral("fail "))) {
                ++failures;
                // Groups failures by the message up to its first full stop, at most 60 characters:
                // "fail 812 No se pudo guardar. Detalle" is counted under "No se pudo guardar".
                whyFailed[line.section(u' ', 2).section(u'.', 0, 0).left(60)]++;
                continue;
            }
            QStringList f = line.split(u' ');
            // Skips anything that is not a complete report, such as a line cut short. Of "ok 40
            // venta 0 3 50 7:2,9:3" the 40 is then removed, leaving kind, paid, counterpart, total
            // and lines at 1 to 5: products 7 and 9 lose 2 and 3, customer 3 owes 50 more and the
            // seller gains 50.
            if (f.size() != 7 || f[0] != QStringLiteral("ok")) continue;
            f.removeAt(1);
            const bool sale = f[1] == QStringLiteral("venta");
            const bool isPaid = f[2] == QStringLiteral("1");
            const long long who = f[3].toLongLong();
            const Decimal total = dec(f[4]);
            ++saves[sale ? 0 : 1];
            if (isPaid) ++paid[sale ? 0 : 1];
            // Merges repeated products: "4:1,4:2" moves the stock by 3 but is expected to leave
            // one line and one journal row.
            QHash<long long, long long> perProduct;
            for (const QString& pq : f[5].split(u',')) {
                const long long product = pq.section(u':', 0, 0).toLongLong();
                const long long q = pq.section(u':', 1, 1).toLongLong();
                stockDelta[product] += sale ? -q : q;
                perProduct[product] += q;
            }
            // One line a product; a sale's journal row a product, a purchase's as well.
            lineCount += perProduct.size();
            journalCount += perProduct.size();
            // Every sale counts for the seller, paid or not; only one on account changes the
            // customer's balance. Purchases on account do the same to the supplier's.
            if (sale) {
                sold = sold + total;
                if (!isPaid) customerDelta[who] = customerDelta[who] + total;
            } else if (!isPaid) {
                supplierDelta[who] = supplierDelta[who] + total;
            }
        }
        delete p;
    }

    // A connection of its own for the figures after the run: the one from
    // before may have gone with a node.
    t.disconnect();
    if (t.connect() != 0) {
        std::fprintf(stderr, "no se pudo conectar: %s\n", t.sqlErrText().toUtf8().constData());
        return 2;
    }
    // Has to come before the figures are read: on a cluster, the node asked may still be applying
    // commits made through another.
    app::posting::waitForClusterOnReads(true, t);
    const Figures after = read(t);
    // Counts clicks, so a document that fails twice and is then saved makes three attempts.
    const long long attempts = saves[0] + saves[1] + failures;
    std::printf("Ocho puestos (%d de venta, %d de compra) durante %d s (%.1f s en total)\n", kSelling, kBuying,
                seconds, elapsed);
    std::printf("  grabaciones: %lld intentos, %lld ventas (%lld pagadas), %lld compras (%lld pagadas), %lld fallidas\n",
                attempts, saves[0], paid[0], saves[1], paid[1], failures);
    std::printf("  comprobantes nuevos: %lld, %.1f grabaciones por segundo\n",
                after.vouchers.toLongLong() - before.vouchers.toLongLong(), double(saves[0] + saves[1]) / seconds);
    std::printf("  duración de una grabación: media %.0f ms, la más larga %lld ms\n",
                attempts ? double(totalMs) / double(attempts) : 0.0, longest);
    for (auto it = whyFailed.cbegin(); it != whyFailed.cend(); ++it)
        std::printf("  fallas \"%s\": %d\n", it.key().toUtf8().constData(), it.value());
    if (disturbed)
        std::printf("  estorbos: contador retenido %d veces, un producto %d veces, %d conexiones cortadas\n",
                    disturbances.counter, disturbances.product, disturbances.kills);
    if (exitProblems) std::printf("  puestos que no terminaron bien: %d\n", exitProblems);

    // Each save takes a voucher number and each paid one a second for its payment: 10 sales with 4
    // paid and 6 purchases with 1 paid make 21. Failures are left out, so a number used up by a
    // failed save shows in the counter.
    const long long drawn = saves[0] + saves[1] + paid[0] + paid[1];
    check(QStringLiteral("comprobantes (uno por grabación, otro por pago)"),
          QString::number(before.vouchers.toLongLong() + drawn), after.vouchers);
    check(QStringLiteral("contador de comprobantes"), QString::number(before.counter.toLongLong() + drawn), after.counter);
    // Compares two figures from the database with each other: the counter must stand at the
    // highest number really stored.
    check(QStringLiteral("número más alto = contador"), after.counter, value(t, QStringLiteral("SELECT MAX(ID) FROM compra")));
    check(QStringLiteral("ventas"), QString::number(before.sales.toLongLong() + saves[0]), after.sales);
    check(QStringLiteral("compras"), QString::number(before.purchases.toLongLong() + saves[1]), after.purchases);
    check(QStringLiteral("renglones"), QString::number(before.lines.toLongLong() + lineCount), after.lines);
    check(QStringLiteral("movimientos de stock"), QString::number(before.journal.toLongLong() + journalCount),
          after.journal);
    check(QStringLiteral("pagos"), QString::number(before.payments.toLongLong() + paid[0] + paid[1]), after.payments);
    check(QStringLiteral("movimientos de caja"), QString::number(before.cash.toLongLong() + paid[0] + paid[1]), after.cash);
    // Both sides go through Decimal, so that the text compared is written by the same code.
    check(QStringLiteral("total de las ventas = total del vendedor"), (dec(before.seller) + sold).toString(),
          dec(after.seller).toString());
    // Looks at all sale and purchase vouchers, those from before the run included. IFNULL makes a
    // voucher without lines sum to 0, so it is counted as wrong unless its total is 0 too.
    check(QStringLiteral("comprobantes cuyo total no es la suma de sus renglones"), QStringLiteral("0"),
          value(t, QStringLiteral("SELECT COUNT(*) FROM compra c WHERE c.COMPROBANTE IN (1, 2) AND c.TOTAL <> "
                                  "(SELECT IFNULL(SUM(p.PRECIOSINGANANCIA * p.CANTIDAD), 0) FROM productocompra p "
                                  "WHERE p.IDCOMPRA = c.ID)")));
    int stockWrong = 0, balanceWrong = 0;
    // Goes through every product known before the run, not only those sold or bought: one without
    // reports has a change of 0, so stock moved by a failed save is found as well.
    for (auto it = before.stock.cbegin(); it != before.stock.cend(); ++it)
        if (it.value().toLongLong() + stockDelta.value(it.key()) != after.stock.value(it.key()).toLongLong()) ++stockWrong;
    // Compared as decimals and not as text, so a different number of decimal places is no
    // difference.
    for (auto it = before.customerBalance.cbegin(); it != before.customerBalance.cend(); ++it)
        if (dec(it.value()) + customerDelta.value(it.key()) != dec(after.customerBalance.value(it.key()))) ++balanceWrong;
    for (auto it = before.supplierBalance.cbegin(); it != before.supplierBalance.cend(); ++it)
        if (dec(it.value()) + supplierDelta.value(it.key()) != dec(after.supplierBalance.value(it.key()))) ++balanceWrong;
    check(QStringLiteral("productos con otro stock"), QStringLiteral("0"), QString::number(stockWrong));
    check(QStringLiteral("clientes y proveedores con otro saldo"), QStringLiteral("0"), QString::number(balanceWrong));
    t.commit();
    std::printf("%d de %d cifras bien\n", checks - wrong, checks);
    return wrong == 0 && exitProblems == 0 ? 0 : 1;
}

} // namespace

// Plays two parts: started by a user it directs the run, started by runAll() with --puesto it is
// one workstation. Both need the connection settings from the environment, which the children
// inherit.
int main(int argc, char** argv)
{
    // Has to be set before QApplication is made, which picks the platform then. The workstations
    // need no display this way.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!useEnvironment()) {
        std::fprintf(stderr, "falta el entorno: eval \"$(bench/workstations_server.sh start DIR)\"\n");
        return 2;
    }
    rt::DataObjects::loadAll();
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 5 && args[1] == QStringLiteral("--puesto")) {
        rt::test::setUnattended(true);
        // The program's exit function is replaced by one that does nothing, so a window asking to
        // quit does not end the process in mid-run.
        rt::setExitFunction([](int) {});
        const int seconds = args[3].toInt();
        const quint32 seed = args[4].toUInt();
        return args[2] == QStringLiteral("venta") ? sellingWorkstation(seconds, seed) : buyingWorkstation(seconds, seed);
    }
    const bool disturbed = args.contains(QStringLiteral("--estorbos"));
    int seconds = 60;
    QStringList sources;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--fuentes") && i + 1 < args.size()) {
            sources = args[++i].split(u',', Qt::SkipEmptyParts);
            continue;
        }
        // toInt() gives 0 for text that is no number, so options fall through here; of several
        // positive numbers the last one holds.
        if (args[i].toInt() > 0) seconds = args[i].toInt();
    }
    return runAll(seconds, disturbed, sources);
}
