#pragma once
// A three-node Galera cluster and its HAProxy of a test's own
// (scripts/cluster.sh in a temporary folder, on loopback), for the tests of
// saves on more than one server: one database with the schema and a
// workstation user with only the workstation's grants, the data sources
// "molvek_cluster" (through HAProxy) and "molvek_node1" to "molvek_node3"
// (straight to a node). Stopped by its processes' pids at the end.

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace testsupport {

class Cluster {
public:
    Cluster() = default;
    ~Cluster();
    Cluster(const Cluster&) = delete;
    Cluster& operator=(const Cluster&) = delete;

    // Starts the three nodes and HAProxy, makes the database `db` with the
    // schema and the workstation user, and writes the data sources (the
    // process's ODBCINI points at them).
    bool start(const QString& db);
    void stop();

    // Node n (1..3): its process killed (SIGKILL), or started again (its
    // position recovered from its own logs, the rest taken from the others).
    bool killNode(int n);
    bool startNode(int n);
    qint64 nodePid(int n) const;
    // Waits until HAProxy sends new connections to node n.
    bool waitActive(int n, int seconds = 30) const;

    // The program's settings (gs_*) for a data source of the cluster.
    void useForReconnection(const QString& dsn) const;
    QString folder() const { return dir_ ? dir_->path() : QString(); }
    QString user() const { return QStringLiteral("molvek_ws"); }
    QString password() const { return password_; }

    // SQL as the administrator on the database, on node n.
    bool exec(const QString& sql, int node = 1) const;
    QList<QStringList> rows(const QString& sql, int node = 1) const;
    QString scalar(const QString& sql, int node = 1) const;
    // The same, run by `p` in the background (the caller waits for it).
    void background(QProcess& p, const QString& sql, int node = 1) const;

private:
    bool script(const QStringList& args, const QByteArray& input = {}, QByteArray* out = nullptr) const;
    std::unique_ptr<QTemporaryDir> dir_;
    QString db_;
    QString password_;
};

} // namespace testsupport
