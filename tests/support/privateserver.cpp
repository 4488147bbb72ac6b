/*
 * Runs a MariaDB server in a temporary folder of the test's own through scripts/dbserver.sh, and
 * can stop, freeze or kill its process. start() has to come first: it makes the folder that the
 * other calls hand to the script or search for the pid file, and without it they fail or do
 * nothing. Signals go straight to the pid in that file, while SQL is piped into the script's
 * client command. frozen_ connects the two ways, since stop() and kill() look at it to wake the
 * server first.
 */
#include "privateserver.h"

#include "testdb.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <signal.h>

namespace testsupport {

namespace {
// An unset variable gives an empty string, which start() takes to mean the system's temporary
// folder. testdb.cpp puts its fixture settings into the environment at start-up, so they can be
// read here without its fallback.
QString env(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }
} // namespace

// dir_ is destroyed after this body, so the stop is asked for while the server's folder still
// exists.
PrivateServer::~PrivateServer()
{
    stop();
}

// True needs a normal exit with code 0. `out` is filled before that test, so it holds what the
// script printed even when the call fails.
bool PrivateServer::script(const QStringList& args, const QByteArray& input, QByteArray* out) const
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // Passed on every call, so restart() gives the script the same options as start() did. The
    // change is made to a copy; the test's own environment stays as it was.
    e.insert(QStringLiteral("MOLVEK_DBSERVER_OPTIONS"), options_);
    p.setProcessEnvironment(e);
    p.start(QStringLiteral("bash"), QStringList{sourcePath(QStringLiteral("scripts/dbserver.sh"))} + args);
    if (!p.waitForStarted(10000)) return false;
    p.write(input);
    // Marks the end of the input; a client that reads SQL until its input ends would otherwise go
    // on waiting.
    p.closeWriteChannel();
    p.waitForFinished(120000);
    if (out) *out = p.readAllStandardOutput();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning().noquote() << "dbserver.sh" << args.join(u' ') << "failed:" << p.readAllStandardError();
        return false;
    }
    return true;
}

bool PrivateServer::start(const QString& db, const QString& options)
{
    const QString base = env("MOLVEK_TEST_TMP").isEmpty() ? QDir::tempPath() : env("MOLVEK_TEST_TMP");
    dir_ = std::make_unique<QTemporaryDir>(base + QStringLiteral("/srv-XXXXXX"));
    if (!dir_->isValid()) return false;
    db_ = db;
    options_ = options;
    if (!script({QStringLiteral("start"), dir_->path()})) return false;
    // A quote in the password is doubled for the SQL literal: a'b becomes a''b. The arg() call
    // with three values fills the places in one pass, so a %1 inside a value is not replaced in
    // turn.
    const QString u = user(), pw = QString(password()).replace(u'\'', QStringLiteral("''"));
    return script({QStringLiteral("client"), dir_->path()},
                  QStringLiteral("CREATE USER '%1'@'localhost' IDENTIFIED BY '%2';"
                                 "CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY '%2';"
                                 "GRANT ALL PRIVILEGES ON *.* TO '%1'@'localhost';"
                                 "GRANT ALL PRIVILEGES ON *.* TO '%1'@'127.0.0.1';"
                                 "CREATE DATABASE `%3` CHARACTER SET utf8mb4 COLLATE utf8mb4_spanish_ci;")
                      .arg(u, pw, db_)
                      .toUtf8())
        && [&] {
               QFile f(sourcePath(QStringLiteral("db/schema.sql")));
               return f.open(QIODevice::ReadOnly) && exec(QString::fromUtf8(f.readAll()));
           }();
}

bool PrivateServer::restart()
{
    return dir_ && script({QStringLiteral("start"), dir_->path()});
}

// dir_ is kept, so that restart() finds the same folder. The thaw comes first because a process
// halted by SIGSTOP runs none of its own code and could not shut down.
void PrivateServer::stop()
{
    if (!dir_) return;
    if (frozen_) thaw();
    script({QStringLiteral("stop"), dir_->path()});
}

// Text that is no number converts to 0, and ::kill() with 0 or a negative number signals whole
// groups of processes; hence anything not above 1 becomes -1, which the callers refuse.
qint64 PrivateServer::pid() const
{
    if (!dir_) return -1;
    QFile f(dir_->filePath(QStringLiteral("mysqld.pid")));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const qint64 p = f.readAll().trimmed().toLongLong();
    return p > 1 ? p : -1;
}

bool PrivateServer::freeze()
{
    const qint64 p = pid();
    if (p <= 0 || ::kill(pid_t(p), SIGSTOP) != 0) return false;
    // Set before the wait, so that stop() and kill() still thaw the server when the loop gives up
    // after 200 rounds of 10 ms, about two seconds.
    frozen_ = true;
    // The stop reaches each of the server's threads on its own: wait until
    // every one of them has stopped, so that no statement sent from now on
    // is answered.
    const QString tasks = QStringLiteral("/proc/%1/task").arg(p);
    for (int i = 0; i < 200; ++i) {
        bool all = true;
        for (const QString& t : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat(tasks + u'/' + t + QStringLiteral("/stat"));
            // A thread may end between the listing and this read; it then has no state to wait
            // for.
            if (!stat.open(QIODevice::ReadOnly)) continue;
            const QByteArray line = stat.readAll();
            // The state letter follows the thread's name, which stands in parentheses and may
            // itself hold spaces or parentheses, so the last one counts. In "123 (mariadbd) S 1"
            // it is at index 13 and the state, S, at 15.
            const qsizetype close = line.lastIndexOf(')');
            const char state = close >= 0 && close + 2 < line.size() ? line[close + 2] : '?';
            if (state != 'T' && state != 't') all = false;
        }
        if (all) return true;
        QThread::msleep(10);
    }
    return false;
}

bool PrivateServer::thaw()
{
    const qint64 p = pid();
    if (p <= 0 || ::kill(pid_t(p), SIGCONT) != 0) return false;
    frozen_ = false;
    return true;
}

bool PrivateServer::kill()
{
    const qint64 p = pid();
    if (p <= 0) return false;
    if (frozen_) thaw();
    if (::kill(pid_t(p), SIGKILL) != 0) return false;
    // Signal 0 delivers nothing and tells whether the process still exists. The wait, five seconds
    // at most, keeps restart() from meeting the old process.
    for (int i = 0; i < 100 && ::kill(pid_t(p), 0) == 0; ++i) QThread::msleep(50);
    // With the file gone pid() gives -1, so a later signal cannot go to another process that got
    // the same number.
    QFile::remove(dir_->filePath(QStringLiteral("mysqld.pid")));
    return true;
}

QString PrivateServer::user() const { return env("MOLVEK_TEST_USER"); }
QString PrivateServer::password() const { return env("MOLVEK_TEST_PASS"); }

bool PrivateServer::useDataSource(int readTimeout) const
{
    if (!dir_) return false;
    QByteArray port;
    if (!script({QStringLiteral("port"), dir_->path()}, {}, &port)) return false;
    const QString path = dir_->filePath(QStringLiteral("odbc.ini"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QString text = QStringLiteral(
                       "[molvek_test]\n"
                       "Driver=/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so\n"
                       "SERVER=127.0.0.1\n"
                       "PORT=%1\n"
                       "DATABASE=%2\n"
                       "CHARSET=utf8mb4\n")
                       .arg(QString::fromLatin1(port.trimmed()), db_);
    if (readTimeout > 0) text += QStringLiteral("READ_TIMEOUT=%1\n").arg(readTimeout);
    f.write(text.toUtf8());
    f.close();
    qputenv("ODBCINI", QFile::encodeName(path));
    return true;
}

bool PrivateServer::exec(const QString& sql) const
{
    return dir_ && script({QStringLiteral("client"), dir_->path(), QStringLiteral("--default-character-set=utf8mb4"), db_},
                          sql.toUtf8());
}

// A failed call and a query without rows both give an empty list.
QList<QStringList> PrivateServer::rows(const QString& sql) const
{
    QList<QStringList> result;
    QByteArray out;
    if (!dir_
        || !script({QStringLiteral("client"), dir_->path(), QStringLiteral("--default-character-set=utf8mb4"),
                    QStringLiteral("--batch"), QStringLiteral("--skip-column-names"), db_},
                   sql.toUtf8(), &out))
        return result;
    for (const QString& line : QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts)) result.append(line.split(u'\t'));
    return result;
}

QString PrivateServer::scalar(const QString& sql) const
{
    const auto r = rows(sql);
    return r.isEmpty() || r.first().isEmpty() ? QString() : r.first().first();
}

} // namespace testsupport
