#pragma once
// The transaction object: the program's one connection to the database,
// through an ODBC data source.
//
// Auto-commit is off: every statement runs inside the open transaction until
// an explicit commit() or rollback(). After each operation sqlCode() holds
// 0 (success), 100 (no row found, or an UPDATE/DELETE that matched no row)
// or -1 (failure), with the database's own native code and text. A lost
// connection is always reported with the native code 2006, as the windows
// expect; so is a statement on a transaction object that is not connected.
//
// Every value travels as a bound parameter ('?' in the SQL text); no value is
// ever spliced into a statement.
//
// A transaction the server has ended by itself (a deadlock, a lost
// connection while the transaction held work, a lock wait timeout when the
// server rolls back on it) is remembered until rollback(), also across a
// reconnection: until then no statement is sent, each returns -1 with the
// code and text of the error that ended the transaction, and commit() fails
// the same way. So nothing a save does after such an error can run in a new
// transaction and be committed as if it were the whole save.
//
// A statement that "succeeds" with a warning saying that the server ended or
// interrupted it (1317, and 1213 or 1205 given as a warning) fails as if it
// had returned that error, and ends the transaction as that error does; a
// Galera node that aborts a transaction for a write from another node may
// report no more than that.
//
// Before COMMIT a save checks, inside its transaction, that what it wrote
// first is still there (setCommitCheck, or the save's marker: markSave):
// when the server ended the transaction without an error reaching the
// program, the statements that followed ran in a new one, and committing it
// would store the save by halves. Such a commit rolls back instead and fails
// with kNotConfirmed and the reason.
//
// Every connection limits how long the server may keep it waiting: 10 s to
// connect, 20 s for a read or a write; and a statement waits at most
// lockWaitTimeout() seconds (15) for a row another session has locked.

#include "runtime/core/value.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace rt {

struct ColumnInfo {
    QString name;       // as the query labels it
    Type type = Type::String;
    int sqlType = 0;    // the ODBC SQL type
    int size = 0;       // column size (characters or digits)
    int scale = 0;      // decimal places
};

class Transaction {
public:
    static constexpr int kLostConnection = 2006;
    static constexpr int kDeadlock = 1213;
    static constexpr int kLockWaitTimeout = 1205;
    static constexpr int kInterrupted = 1317;
    // A commit refused by the save's check (see the top of the file).
    static constexpr int kNotConfirmed = 1180;
    // Seconds a statement waits for a row lock, by default.
    static constexpr int kLockWaitSeconds = 15;
    // Seconds the server keeps an idle session during a save (see beginSave).
    static constexpr int kSaveIdleSeconds = 30;
    // Seconds to connect, and to read or write a reply, before the attempt fails.
    static constexpr int kConnectSeconds = 10;
    static constexpr int kReadSeconds = 20;
    static constexpr int kWriteSeconds = 20;

    Transaction();
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Connection settings, as the program fills them before connect().
    // The ODBC connection string is built from database (the data source),
    // userId and dbPass, each brace-quoted so that ';' or '}' in a value
    // cannot add keywords. dbParm is kept for the caller's records only.
    QString dbms;
    QString database;
    QString userId;
    QString dbPass;
    QString dbParm;

    // Result of the last operation.
    int sqlCode() const { return code_; }
    int sqlDbCode() const { return dbCode_; }
    QString sqlErrText() const { return errText_; }
    QString sqlState() const { return state_; }
    qint64 sqlNRows() const { return nrows_; }

    bool isConnected() const;

    // Connects; a transaction object that is still connected drops its old
    // connection first (uncommitted work on it is rolled back by the server).
    // Every connection runs READ COMMITTED, keeps STRICT_TRANS_TABLES and
    // lets a division by zero give NULL.
    int connect();
    // Commits, then closes the connection.
    int disconnect();
    int commit();
    int rollback();

    // A singleton SELECT: on a row, its values go into *into (resized to the
    // column count) and the code is 0; with no row the code is 100 and *into
    // is left unchanged.
    int selectInto(const QString& sql, const QList<Value>& params, QList<Value>* into);
    // INSERT, UPDATE, DELETE, CALL or any statement without rows to read.
    // Result sets a statement returns (a CALL) are read to the end.
    int execute(const QString& sql, const QList<Value>& params = {});
    // The id the database assigned to the row this connection inserted last.
    qint64 lastInsertId();
    // One statement run once for each of many parameter sets, sent together
    // as an array of parameters (one request with MariaDB's driver, where
    // execute() would send one a set). Each set binds as execute() binds its
    // parameters; a column whose items differ in kind goes as text. The
    // result is execute()'s for the whole: sqlNRows() the rows the sets
    // changed together; an INSERT ... VALUES fails unless every set stored
    // its row; 100 for an UPDATE or DELETE that changed nothing. After a
    // failure which sets ran is not known: the caller rolls back. Only for
    // sets that do not depend on one another (no set needs an id another
    // one generates).
    int executeBatch(const QString& sql, const QList<QList<Value>>& sets);

    // A query whose rows go to sink one by one (moved). columns, when given,
    // receives the description of the result before the first row.
    using RowSink = std::function<void(QList<Value>&&)>;
    int query(const QString& sql, const QList<Value>& params, const RowSink& sink,
              QList<ColumnInfo>* columns = nullptr);
    // Prepares a statement on the server without running it, so that a
    // query can be checked against the schema; columns receives its result
    // description.
    int prepare(const QString& sql, QList<ColumnInfo>* columns = nullptr);

    // The one cursor: open with its arguments, fetch until 100, close.
    int openCursor(const QString& sql, const QList<Value>& params = {});
    int fetch(QList<Value>* row);
    int closeCursor();

    // The lock wait of every connection (innodb_lock_wait_timeout), set at
    // every connect and at once on a connected session.
    void setLockWaitTimeout(int seconds);
    int lockWaitTimeout() const;

    // A save runs between beginSave() and the next commit() or rollback()
    // (or endSave(), for a save that ends without either). Before the save's
    // first statement the session's wait_timeout becomes kSaveIdleSeconds,
    // so that the server ends the session, and frees its locks, when the
    // workstation stops answering in the middle of the save; the session's
    // own value comes back right after the commit or rollback.
    void beginSave();
    void endSave();
    bool saveInProgress() const;

    // The check of the open transaction, run inside it by commit() just
    // before COMMIT: an empty text when what the transaction wrote first is
    // still there, otherwise the reason it is not. It replaces the save's
    // marker. Cleared by commit() and rollback(), not by a reconnection.
    using CommitCheck = std::function<QString(Transaction&)>;
    void setCommitCheck(CommitCheck check);
    // For the save in progress (after beginSave): before its first
    // statement that writes or locks, a row of its own goes into marcas_guardado, and commit()
    // deletes it first; when it is no longer there, the transaction that
    // wrote it is gone and the commit fails. One insert and one delete a
    // save; for saves that have no row of their own to check.
    void markSave();
    // The last commit() failed in a way that leaves its outcome unknown (the
    // connection was lost on it, or the server answered it with a warning
    // that it ended the transaction).
    bool commitOutcomeUnknown() const;

    // True from the error that ended the open transaction on the server
    // until the next rollback().
    bool transactionAborted() const;

    // Statements sent to the server since the object was created, commits
    // and rollbacks included, one request each (for measuring a save's round
    // trips). Not counted: the requests of connecting and of disconnecting
    // (its commit included), and the prepare of a statement for its later
    // runs (its first run on a connection prepares and executes it in one
    // request).
    qint64 statementCount() const { return statements_; }

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
    int code_ = 0;
    int dbCode_ = 0;
    QString errText_;
    QString state_;
    qint64 nrows_ = 0;
    qint64 statements_ = 0;

    void setResult(int code, int dbCode = 0, const QString& text = QString(), const QString& state = QString());
    int endTransaction(bool commit);
    friend struct TransactionAccess;
};

// The application's single transaction object.
Transaction& sqlca();

} // namespace rt
