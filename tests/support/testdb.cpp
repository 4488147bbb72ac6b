/*
 * Gives each test a database of its own on the throwaway MariaDB server. Settings come from the
 * environment or, failing that, from the fixture's build folder. Two ways lead to the server: the
 * helpers here pipe SQL into the mariadb client as administrator over the socket, while a
 * Transaction goes through ODBC and TCP as the test user. The constructor writes the data source
 * for the second way and then creates the database through the first. Between tests, emptyTables()
 * restores the starting rows without loading the schema again.
 */
#include "testdb.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

namespace testsupport {

namespace {

// The throwaway server's settings. The environment wins (a server started by
// hand); otherwise they are those of the server that ctest's fixture starts in
// the build folder, which writes the port it listens on into that folder.
QString fixtureSetting(const QByteArray& name)
{
    const QString dir = QStringLiteral(MOLVEK_TEST_DBDIR);
    if (name == "MOLVEK_TEST_SOCKET") return dir + QStringLiteral("/mysqld.sock");
    if (name == "MOLVEK_TEST_PORT") {
        // Without the port file the setting is empty, and databaseAvailable() then says no.
        QFile f(dir + QStringLiteral("/port"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed() : QString();
    }
    if (name == "MOLVEK_TEST_USER") return QStringLiteral("molvek_test");
    if (name == "MOLVEK_TEST_PASS") return QStringLiteral("pr;ueba}clave");
    if (name == "MOLVEK_TEST_ADMIN") {
        // The server's administrator is the user that started it, by socket.
        const passwd* pw = getpwuid(geteuid());
        return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
    }
    if (name == "MOLVEK_TEST_TMP") {
        QDir().mkpath(dir + QStringLiteral("/tmp"));
        return dir + QStringLiteral("/tmp");
    }
    return QString();
}

// A variable that is set but empty counts as unset. The fallback is worked out at each call, so a
// port file written after start-up is still found.
QString env(const char* name)
{
    const QString v = QString::fromLocal8Bit(qgetenv(name));
    return v.isEmpty() ? fixtureSetting(QByteArray(name)) : v;
}

// The settings are also put into the environment at start-up, for the test
// code and the child processes (a second workstation, the set-up scripts)
// that read them from there.
const bool kSettingsExported = [] {
    // Runs while the program's globals are initialised, before main(). A variable that already has
    // a value is left alone, and an empty setting is not exported, so a missing port stays unset.
    for (const char* name : {"MOLVEK_TEST_SOCKET", "MOLVEK_TEST_PORT", "MOLVEK_TEST_USER", "MOLVEK_TEST_PASS",
                             "MOLVEK_TEST_ADMIN", "MOLVEK_TEST_TMP"}) {
        if (!qEnvironmentVariableIsEmpty(name)) continue;
        const QString v = fixtureSetting(QByteArray(name));
        if (!v.isEmpty()) qputenv(name, v.toLocal8Bit());
    }
    return true;
}();

// Runs the mariadb client once with `input` as its SQL; an empty `db` selects no database. The
// client stops at the first statement that fails, so those before it have already taken effect.
// `out` is filled on failure as well.
bool clientRun(const QString& db, const QStringList& extra, const QByteArray& input, QByteArray* out)
{
    // The client accepts --no-defaults only as the first argument; it keeps a user's own option
    // files from changing the connection or the output.
    QStringList args{QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + env("MOLVEK_TEST_SOCKET"),
                     QStringLiteral("-u"), env("MOLVEK_TEST_ADMIN"), QStringLiteral("--default-character-set=utf8mb4")};
    args << extra;
    if (!db.isEmpty()) args << db;
    QProcess p;
    p.setProgram(QStringLiteral("mariadb"));
    p.setArguments(args);
    p.start();
    if (!p.waitForStarted(10000)) {
        qWarning() << "cannot start the mariadb client";
        return false;
    }
    p.write(input);
    // The client runs until its input ends, so without this it would not finish.
    p.closeWriteChannel();
    p.waitForFinished(120000);
    const QByteArray o = p.readAllStandardOutput();
    const QByteArray e = p.readAllStandardError();
    if (out) *out = o;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning().noquote() << "mariadb client failed:" << QString::fromUtf8(e);
        return false;
    }
    return true;
}

// A value as --batch writes it, with tabs, newlines, NULs and backslashes
// escaped; read in one pass, so that an escaped backslash before a 't' or
// an 'n' stays a backslash.
QString unescaped(const QString& cell)
{
    if (!cell.contains(u'\\')) return cell;
    QString out;
    out.reserve(cell.size());
    for (qsizetype i = 0; i < cell.size(); ++i) {
        const QChar c = cell[i];
        // A backslash at the very end has nothing to escape and is copied as it is.
        if (c != u'\\' || i + 1 == cell.size()) {
            out += c;
            continue;
        }
        // Steps over the escaped character, so it is not looked at again. A backslash, a backslash
        // and a t give a backslash and then a plain t; one backslash and a t give a tab. Any other
        // character after a backslash stands for itself.
        const QChar e = cell[++i];
        out += e == u't' ? QChar(u'\t') : e == u'n' ? QChar(u'\n') : e == u'0' ? QChar(u'\0') : e;
    }
    return out;
}

} // namespace

// Looks at the settings only and does not connect. The fixture's socket path is never empty, so
// without settings by hand it is the port file that decides.
bool databaseAvailable()
{
    return !env("MOLVEK_TEST_SOCKET").isEmpty() && !env("MOLVEK_TEST_PORT").isEmpty();
}

QString sourcePath(const QString& relative)
{
    return QStringLiteral(MOLVEK_SOURCE_DIR) + u'/' + relative;
}

// The name gets a prefix: "orders" becomes t_orders. A database already there under that name is
// dropped. When no server is configured or the data source cannot be written, the constructor
// returns without setting valid_.
TestDatabase::TestDatabase(const QString& name, bool loadSchema)
    : db_(QStringLiteral("t_") + name)
{
    if (!databaseAvailable()) return;
    if (!writeDataSource()) return;
    // Without the schema the database is empty and has the server's default character set, not the
    // one reset() names.
    valid_ = loadSchema ? reset()
                        : execServer(QStringLiteral("DROP DATABASE IF EXISTS `%1`; CREATE DATABASE `%1`;").arg(db_));
}

QString TestDatabase::user() const { return env("MOLVEK_TEST_USER"); }
QString TestDatabase::password() const { return env("MOLVEK_TEST_PASS"); }
int TestDatabase::port() const { return env("MOLVEK_TEST_PORT").toInt(); }

// Fills in the fields without connecting. The single quote opened before DSN= is closed at the
// end, so the whole connection string is one quoted value within dbParm.
void TestDatabase::configure(rt::Transaction& t) const
{
    t.dbms = QStringLiteral("ODBC");
    t.database = dsn();
    t.userId = user();
    t.dbPass = password();
    t.dbParm = QStringLiteral("ConnectString='DSN=") + dsn() + QStringLiteral(";UID=") + user()
        + QStringLiteral(";PWD=") + password() + u'\'';
}

// Overwrites whatever connection settings `t` had. A result of 0 from connect() means success;
// otherwise the database's code and text go to the test output.
bool TestDatabase::connect(rt::Transaction& t) const
{
    configure(t);
    if (t.connect() != 0) {
        qWarning().noquote() << "connect failed:" << t.sqlDbCode() << t.sqlErrText();
        return false;
    }
    return true;
}

bool TestDatabase::writeDataSource() const
{
    // One ini file per test program, so test programs running side by side
    // each reach their own database under the same data-source name.
    const QString dir = env("MOLVEK_TEST_TMP").isEmpty() ? QDir::tempPath() : env("MOLVEK_TEST_TMP");
    const QString path = dir + QStringLiteral("/odbc-") + db_ + QStringLiteral(".ini");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const QString text = QStringLiteral(
        "[molvek_test]\n"
        "Driver=/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so\n"
        "SERVER=127.0.0.1\n"
        "PORT=%1\n"
        "DATABASE=%2\n"
        "CHARSET=utf8mb4\n").arg(port()).arg(db_);
    f.write(text.toUtf8());
    f.close();
    // This holds for the whole process: with two TestDatabase objects, the variable names the file
    // of the one made last.
    qputenv("ODBCINI", QFile::encodeName(path));
    return true;
}

bool TestDatabase::reset()
{
    if (!execServer(QStringLiteral("DROP DATABASE IF EXISTS `%1`; CREATE DATABASE `%1` "
                                   "CHARACTER SET utf8mb4 COLLATE utf8mb4_spanish_ci;").arg(db_)))
        return false;
    return load(sourcePath(QStringLiteral("db/schema.sql")));
}

// The first call lists the tables and copies the rows they hold at that moment, so it must come
// before a test adds its own. Later calls reuse the lists and the copy.
bool TestDatabase::emptyTables()
{
    const QString seed = db_ + QStringLiteral("_seed");
    if (tables_.isEmpty()) {
        for (const QStringList& r : rows(QStringLiteral(
                 "SELECT table_name FROM information_schema.tables "
                 "WHERE table_schema = DATABASE() AND table_type = 'BASE TABLE' ORDER BY table_name")))
            tables_ << r.value(0);
        // An empty list means that the query failed or the schema was not loaded.
        if (tables_.isEmpty()) return false;
        // The copy lives in a second database, for example t_orders_seed, so its tables are not in
        // the list above and are not truncated.
        QString copy = QStringLiteral("DROP DATABASE IF EXISTS `%1`; CREATE DATABASE `%1`;").arg(seed);
        for (const QString& t : tables_) {
            if (scalar(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(t)) == QLatin1String("0")) continue;
            seeded_ << t;
            // CREATE TABLE ... AS SELECT takes the rows but not the indexes or triggers, which is
            // enough for reading them back.
            copy += QStringLiteral("CREATE TABLE `%1`.`%2` AS SELECT * FROM `%2`;").arg(seed, t);
        }
        if (!exec(copy)) return false;
    }
    // TRUNCATE starts each table's numbering again and fires no trigger.
    QString sql;
    // The whole text goes to a single client run, which is quicker than one per table. All tables
    // are emptied before the first row is put back.
    for (const QString& t : tables_) sql += QStringLiteral("TRUNCATE TABLE `%1`;").arg(t);
    for (const QString& t : seeded_) sql += QStringLiteral("INSERT INTO `%2` SELECT * FROM `%1`.`%2`;").arg(seed, t);
    return exec(sql);
}

bool TestDatabase::loadDemo()
{
    return load(sourcePath(QStringLiteral("db/demo.sql")));
}

bool TestDatabase::runClient(const QStringList& args, const QByteArray& input, QByteArray* out) const
{
    return clientRun(db_, args, input, out);
}

bool TestDatabase::exec(const QString& sql) const
{
    return runClient({}, sql.toUtf8(), nullptr);
}

bool TestDatabase::load(const QString& path) const
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        qWarning() << "cannot read" << path;
        return false;
    }
    return runClient({}, f.readAll(), nullptr);
}

// Splitting comes before unescaping: --batch writes a tab or newline inside a value as a backslash
// sequence, so a raw one is always a separator. A failed query gives an empty list, like one
// without rows; SQL NULL arrives as the text NULL.
QList<QStringList> TestDatabase::rows(const QString& sql) const
{
    QByteArray out;
    QList<QStringList> result;
    if (!runClient({QStringLiteral("--batch"), QStringLiteral("--skip-column-names")}, sql.toUtf8(), &out))
        return result;
    const QString text = QString::fromUtf8(out);
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        QStringList cells = line.split(u'\t');
        for (QString& c : cells) c = unescaped(c);
        result.append(cells);
    }
    return result;
}

// A null string means no row or a failed query; the warning in the test output tells the two
// apart.
QString TestDatabase::scalar(const QString& sql) const
{
    const auto r = rows(sql);
    return r.isEmpty() || r.first().isEmpty() ? QString() : r.first().first();
}

// The server answers innodb_trx from a cache that it renews only after the table has gone unread
// for 0.1 seconds; the pause of 150 ms makes sure of a new picture. `where` is added as it stands,
// so it brings its own WHERE or JOIN and can use the alias t.
QString TestDatabase::freshTransactionCount(const QString& where) const
{
    QThread::msleep(150);
    return scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.innodb_trx t ") + where);
}

// Names no database, because the client could not connect to one that does not exist yet or has
// just been dropped.
bool TestDatabase::execServer(const QString& sql)
{
    return clientRun(QString(), {}, sql.toUtf8(), nullptr);
}

} // namespace testsupport
