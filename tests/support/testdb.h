#pragma once
// A database of its own for one test program, on the throwaway server that
// ctest starts for the database tests (tests/support/testdb_server.sh).
//
// The constructor creates (or recreates) the database "t_<name>", loads
// db/schema.sql into it and writes a private ODBC data source "molvek_test"
// that points at it (the process's ODBCINI is set to a file of its own), so
// that a transaction object connects exactly as a workstation does:
// DSN molvek_test, the test user and its password.
//
// exec(), rows() and scalar() run SQL through the mariadb command-line client
// as the server's administrator: for setting up fixtures and reading results
// independently of the code under test.

#include "runtime/sql/transaction.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace testsupport {

// True when the test server is reachable: the one ctest's fixture starts in
// the build folder, or one whose settings are in the environment. A database
// test fails without it (QFAIL), never skips.
bool databaseAvailable();

// A path below the source tree, e.g. sourcePath("db/schema.sql").
QString sourcePath(const QString& relative);

class TestDatabase {
public:
    // name: letters, digits and '_' only (the test program's name is a good one).
    explicit TestDatabase(const QString& name, bool loadSchema = true);

    bool isValid() const { return valid_; }
    QString name() const { return db_; }          // the database name
    QString dsn() const { return QStringLiteral("molvek_test"); }
    QString user() const;
    QString password() const;
    int port() const;

    // Fills the connection settings of t as "connect.ini" would for this
    // database: DBMS "ODBC", data source, user and password.
    void configure(rt::Transaction& t) const;
    // configure() and connect(); true when the connect succeeded.
    bool connect(rt::Transaction& t) const;

    // Drops and recreates the database with the schema (and nothing else).
    bool reset();
    // Empties every table and puts back the rows the schema itself inserts,
    // with the numbering of each table starting again at 1: the same as
    // reset(), without loading the schema again. The first call keeps the
    // schema's own rows in a database beside this one.
    bool emptyTables();
    // Loads db/demo.sql on top of the schema.
    bool loadDemo();

    // Runs SQL text (several statements; DELIMITER is understood) on this
    // database. On failure prints the client's message and returns false.
    bool exec(const QString& sql) const;
    bool load(const QString& path) const;
    // Result rows of a query, each a list of texts; NULL reads "NULL".
    QList<QStringList> rows(const QString& sql) const;
    // The first column of the first row, "" when there is no row.
    QString scalar(const QString& sql) const;

    // The open transactions of the server as information_schema lists them,
    // read so that none ended before the call shows: the server lists them
    // from a copy it keeps up to 0.1 s, which another test's read may just
    // have taken, so the read waits that long first.
    QString freshTransactionCount(const QString& where) const;

    // Runs SQL on the server without selecting this database.
    static bool execServer(const QString& sql);

private:
    bool runClient(const QStringList& args, const QByteArray& input, QByteArray* out) const;
    bool writeDataSource() const;
    QString db_;
    bool valid_ = false;
    QStringList seeded_;   // tables holding rows of the schema's own (emptyTables)
    QStringList tables_;
};

} // namespace testsupport
