#include "connection.h"

#include "app/conventions.h"
#include "app/globals.h"
#include "runtime/sql/transaction.h"
#include "runtime/ui/application.h"
#include "runtime/core/inifile.h"

#include <QTimer>
#include <cstdio>

namespace {

// The exit code of a program that ended because it could not connect.
constexpr int kNoConnection = 1;

// "Error en conexión" has been shown since the last connection that worked.
bool connectionErrorShown = false;
// A reconnection failed and the event loop has not run since.
bool reconnectionFailedInThisAction = false;

// Puts the stored settings into sqlca, in the order the program always
// uses: DBMS, database, user, password, then the connection parameters.
void applySettings()
{
    rt::Transaction& t = rt::sqlca();
    t.dbms = gs_dbms;
    t.database = gs_database;
    t.userId = gs_userid;
    t.dbPass = gs_pass;
    t.dbParm = QStringLiteral("ConnectString='DSN=") + gs_database + QStringLiteral(";UID=") + gs_userid
        + QStringLiteral(";PWD=") + gs_pass + QStringLiteral("'");
}

// The database's reason, with the password blanked out should a driver
// ever repeat it.
QString reasonWithoutPassword()
{
    QString why = rt::sqlca().sqlErrText().trimmed();
    if (!gs_pass.isEmpty()) why.replace(gs_pass, QStringLiteral("***"));
    if (why.isEmpty()) why = QStringLiteral("código %1").arg(rt::sqlca().sqlCode());
    return why;
}

} // namespace

void f_conectar()
{
    gs_dbms = rt::profileString(kSettingsFile, kSettingsSection, QStringLiteral("dbms"), QString());
    gs_userid = rt::profileString(kSettingsFile, kSettingsSection, QStringLiteral("UserId"), QString());
    gs_pass = rt::profileString(kSettingsFile, kSettingsSection, QStringLiteral("DBPass"), QString());
    gs_database = rt::profileString(kSettingsFile, kSettingsSection, QStringLiteral("Database"), QString());
    gs_tipo = rt::profileString(kSettingsFile, kSettingsSection, QStringLiteral("tipo"), QString());

    applySettings();
    rt::sqlca().connect();
    if (rt::sqlca().sqlCode() != 0) {
        const QString line = QStringLiteral("molvek: no se pudo conectar a la base de datos \"%1\" como \"%2\": %3\n")
                                 .arg(gs_database, gs_userid, reasonWithoutPassword());
        std::fputs(line.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
        rt::halt(kNoConnection);
    }
    connectionErrorShown = false;
}

void f_desconectar()
{
    rt::sqlca().disconnect();
}

void f_reconectar()
{
    // Within the action whose reconnection failed, the server is not tried
    // again (a server that does not answer would keep the window waiting
    // 10 s for each try); the next action tries again.
    if (reconnectionFailedInThisAction) {
        rt::sqlca().disconnect();
        return;
    }
    applySettings();
    rt::sqlca().connect();
    const int code = rt::sqlca().sqlCode();
    rt::yield();
    if (code == 0) {
        connectionErrorShown = false;
        return;
    }
    // The program runs on without a connection: every window keeps what it
    // shows, what needs the database fails as on a lost connection.
    f_avisar_error_conexion();
    reconnectionFailedInThisAction = true;
    QTimer::singleShot(0, [] { reconnectionFailedInThisAction = false; });
}

void f_avisar_error_conexion()
{
    if (connectionErrorShown) return;
    connectionErrorShown = true;
    app::showWarning(QStringLiteral("Error en conexión"));
}
