#pragma once
// A benchmark's workstation: the connection settings from the environment
// (MOLVEK_BENCH_DSN, _USER, _PASS, which the bench server scripts print), then
// sqlca connected as the program does, with no box ever waiting for an answer.
#include "app/connection.h"
#include "app/globals.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "runtime/ui/messagebox.h"

#include <QString>
#include <cstdlib>

// The settings only; false when no data source is given.
inline bool benchSettingsFromEnvironment()
{
    const char* dsn = std::getenv("MOLVEK_BENCH_DSN");
    if (!dsn) return false;
    gs_dbms = QStringLiteral("ODBC");
    gs_database = QString::fromLocal8Bit(dsn);
    gs_userid = QString::fromLocal8Bit(std::getenv("MOLVEK_BENCH_USER"));
    gs_pass = QString::fromLocal8Bit(std::getenv("MOLVEK_BENCH_PASS"));
    return true;
}

// The settings, a sale-window workstation role and the connection; false
// when either is missing.
inline bool benchConnect()
{
    if (!benchSettingsFromEnvironment()) return false;
    gs_tipo = QStringLiteral("0");
    rt::test::setUnattended(true);
    rt::setExitFunction([](int) {});
    f_reconectar();
    return rt::sqlca().isConnected();
}
