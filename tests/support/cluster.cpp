/*
 * Drives a database cluster by running subcommands of scripts/cluster.sh as child processes, with
 * SQL handed over on standard input. start() has to come first: it creates the temporary folder
 * whose path tells the script which cluster is meant, then the database, the user and the ODBC
 * file. The other methods take a set dir_ as the sign that there is a cluster, and stop() clears
 * it. Killing a node bypasses the script and signals the pid found in the node's pid file.
 */
#include "cluster.h"

#include "app/globals.h"
#include "testdb.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <signal.h>

namespace testsupport {

Cluster::~Cluster()
{
    stop();
}

// Blocks until the script ends. Closing the write channel gives the child its end of input,
// without which a client reading SQL from standard input would go on waiting. `out` is filled
// before the exit code is looked at, so it can hold partial output when the result is false.
bool Cluster::script(const QStringList& args, const QByteArray& input, QByteArray* out) const
{
    QProcess p;
    p.start(QStringLiteral("bash"), QStringList{sourcePath(QStringLiteral("scripts/cluster.sh"))} + args);
    if (!p.waitForStarted(10000)) return false;
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(180000);
    if (out) *out = p.readAllStandardOutput();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning().noquote() << "cluster.sh" << args.join(u' ') << "failed:" << p.readAllStandardError();
        return false;
    }
    return true;
}

bool Cluster::start(const QString& db)
{
    // Directly below /tmp: the nodes may run as another user, who must reach it.
    dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/cluster-XXXXXX"));
    if (!dir_->isValid()) return false;
    db_ = db;
    // Base 36 leaves only digits and lower-case letters, so the password can stand between quotes
    // in the SQL below without escaping.
    password_ = QString::number(QRandomGenerator::system()->generate64(), 36);
    // On a failure from here on dir_ stays set, so stop() or the destructor still shuts down
    // whatever came up.
    if (!script({QStringLiteral("start"), dir_->path()})) return false;
    QFile schema(sourcePath(QStringLiteral("db/schema.sql")));
    if (!schema.open(QIODevice::ReadOnly)) return false;
    const QByteArray setup = QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4 COLLATE utf8mb4_spanish_ci;"
                                            "CREATE USER '%2'@'localhost' IDENTIFIED BY '%3';"
                                            "CREATE USER '%2'@'127.0.0.1' IDENTIFIED BY '%3';")
                                 .arg(db_, user(), password_)
                                 .toUtf8();
    // This goes through the plain client call and not exec(), because exec() names db_ as its
    // database and that exists only after this step.
    if (!script({QStringLiteral("client"), dir_->path()}, setup)) return false;
    if (!exec(QString::fromUtf8(schema.readAll()))) return false;
    if (!script({QStringLiteral("grants"), dir_->path(), db_, user()})) return false;

    QString sources;
    // Pass 0 asks for the source without a node number, the others for one node each: n = 2 sends
    // "molvek_node2", the database and a final "2".
    for (int n = 0; n <= 3; ++n) {
        QStringList args{QStringLiteral("odbc"), dir_->path(),
                         n == 0 ? QStringLiteral("molvek_cluster") : QStringLiteral("molvek_node%1").arg(n), db_};
        if (n > 0) args << QString::number(n);
        QByteArray text;
        if (!script(args, {}, &text)) return false;
        sources += QString::fromUtf8(text);
    }
    const QString path = dir_->filePath(QStringLiteral("odbc.ini"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    f.write(sources.toUtf8());
    f.close();
    qputenv("ODBCINI", QFile::encodeName(path));
    return true;
}

void Cluster::stop()
{
    if (!dir_) return;
    // The script needs the folder to find the processes, so it runs before reset(), which deletes
    // the folder.
    script({QStringLiteral("stop"), dir_->path()});
    dir_.reset();
}

qint64 Cluster::nodePid(int n) const
{
    if (!dir_) return -1;
    QFile f(dir_->filePath(QStringLiteral("node%1/mysqld.pid").arg(n)));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const qint64 p = f.readAll().trimmed().toLongLong();
    // Empty or unreadable text converts to 0, and kill() with 0 or a negative pid would signal
    // whole groups of processes; 1 is the init process.
    return p > 1 ? p : -1;
}

bool Cluster::killNode(int n)
{
    const qint64 p = nodePid(n);
    if (p <= 0 || ::kill(pid_t(p), SIGKILL) != 0) return false;
    // Signal 0 only asks whether the process still exists; the wait is at most 100 times 50 ms, 5
    // s.
    for (int i = 0; i < 100 && ::kill(pid_t(p), 0) == 0; ++i) QThread::msleep(50);
    // A killed server cannot remove its pid file itself. With it gone nodePid() gives -1, not a
    // number the system may hand to another process.
    QFile::remove(dir_->filePath(QStringLiteral("node%1/mysqld.pid").arg(n)));
    return true;
}

bool Cluster::startNode(int n)
{
    return dir_ && script({QStringLiteral("node"), dir_->path(), QString::number(n), QStringLiteral("start")});
}

bool Cluster::waitActive(int n, int seconds) const
{
    return dir_
        && script({QStringLiteral("wait-active"), dir_->path(), QString::number(n), QString::number(seconds)});
}

void Cluster::useForReconnection(const QString& dsn) const
{
    gs_dbms = QStringLiteral("ODBC");
    gs_database = dsn;
    gs_userid = user();
    gs_pass = password_;
}

bool Cluster::exec(const QString& sql, int node) const
{
    return dir_
        && script({QStringLiteral("node"), dir_->path(), QString::number(node), QStringLiteral("client"),
                   QStringLiteral("--default-character-set=utf8mb4"), db_},
                  sql.toUtf8());
}

// An empty list means either no rows or a failed call. Values are split at tabs, and SQL NULL
// arrives as the text NULL.
QList<QStringList> Cluster::rows(const QString& sql, int node) const
{
    QList<QStringList> result;
    QByteArray out;
    if (!dir_
        || !script({QStringLiteral("node"), dir_->path(), QString::number(node), QStringLiteral("client"),
                    QStringLiteral("--default-character-set=utf8mb4"), QStringLiteral("--batch"),
                    QStringLiteral("--skip-column-names"), db_},
                   sql.toUtf8(), &out))
        return result;
    for (const QString& line : QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts)) result.append(line.split(u'\t'));
    return result;
}

// Needs a started cluster, since dir_ is dereferenced here. Returns once the SQL is handed over,
// without looking at the result; `p` must live until the caller has waited for it.
void Cluster::background(QProcess& p, const QString& sql, int node) const
{
    p.start(QStringLiteral("bash"),
            {sourcePath(QStringLiteral("scripts/cluster.sh")), QStringLiteral("node"), dir_->path(),
             QString::number(node), QStringLiteral("client"), QStringLiteral("--default-character-set=utf8mb4"), db_});
    p.waitForStarted(10000);
    p.write(sql.toUtf8());
    p.closeWriteChannel();
}

QString Cluster::scalar(const QString& sql, int node) const
{
    const auto r = rows(sql, node);
    return r.isEmpty() || r.first().isEmpty() ? QString() : r.first().first();
}

} // namespace testsupport
