#pragma once
// A MariaDB server of a test's own (scripts/dbserver.sh in a temporary
// folder), for tests that stop, freeze or kill the server: they do it to
// this one only, never to the shared test server. It carries one database
// with the schema and the shared server's test user, and its own data
// source "molvek_test".

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace testsupport {

class PrivateServer {
public:
    PrivateServer() = default;
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    // Starts the server (extra mariadbd options allowed), makes the test
    // user and the database `db` with the schema.
    bool start(const QString& db, const QString& options = QString());
    // Starts it again in the same folder, on the same port, after stop()
    // or kill().
    bool restart();
    // Stops it by its pid (thawing it first when frozen).
    void stop();
    // SIGSTOP, SIGCONT and SIGKILL of the server's process.
    bool freeze();
    bool thaw();
    bool kill();
    qint64 pid() const;

    // Writes the data source "molvek_test" for the database and points the
    // process's ODBCINI at it. readTimeout, when above 0, goes into the data
    // source as its READ_TIMEOUT.
    bool useDataSource(int readTimeout = 0) const;
    QString dsn() const { return QStringLiteral("molvek_test"); }
    QString user() const;
    QString password() const;

    // SQL as the administrator on the database, as TestDatabase does.
    bool exec(const QString& sql) const;
    QList<QStringList> rows(const QString& sql) const;
    QString scalar(const QString& sql) const;

private:
    bool script(const QStringList& args, const QByteArray& input = {}, QByteArray* out = nullptr) const;
    std::unique_ptr<QTemporaryDir> dir_;
    QString db_;
    QString options_;
    bool frozen_ = false;
};

} // namespace testsupport
