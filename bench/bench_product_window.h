#pragma once
// What the product-window benchmarks share: the products of
// bench/datastore_server.sh made active up to an id, the events let run,
// and a main() that connects as a workstation and opens the frame before
// running the benchmarks.
#include "bench/bench_session.h"
#include "products/w_modificacion_productos.h"
#include "runtime/data/dataobject.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/datawindow.h"
#include "runtime/ui/frame.h"
#include "shell/w_principal.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdio>

inline void benchSettle()
{
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Products 1 to n active, the others not. False when the update failed.
inline bool benchActiveProducts(long n)
{
    rt::Transaction& t = rt::sqlca();
    t.execute(QStringLiteral("UPDATE producto SET ESTADO = IF(ID <= %1, 1, 2)").arg(n));
    const bool ok = t.sqlCode() >= 0;
    t.commit();
    return ok;
}

// The product window opened over products 1 to n, or nullptr (and the
// benchmark skipped with the reason) without a server or when it lists
// another number of products.
inline w_modificacion_productos* benchProductWindow(benchmark::State& state, bool connected, long products)
{
    if (!connected) {
        state.SkipWithError("no server: run bench/datastore_server.sh start DIR and eval its output");
        return nullptr;
    }
    if (!benchActiveProducts(products)) {
        state.SkipWithError("the products could not be set");
        return nullptr;
    }
    auto* w = new w_modificacion_productos;
    rt::openSheet(w);
    benchSettle();
    if (w->dw_productos->rowCount() != products) {
        state.SkipWithError(
            QStringLiteral("the window lists %1 products").arg(w->dw_productos->rowCount()).toStdString().c_str());
        w->closeWindow();
        return nullptr;
    }
    return w;
}

// The program: `connected` tells the benchmarks whether there is a server.
inline int productWindowBenchMain(int argc, char** argv, bool& connected)
{
    QApplication app(argc, argv);
    rt::DataObjects::loadAll();
    connected = benchConnect();
    if (connected) {
        gs_tipo = QStringLiteral("1");
        rt::openFrame(new w_principal);
        benchSettle();
    } else {
        std::fprintf(stderr, "no bench server: run bench/datastore_server.sh start DIR and eval its output\n");
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
