#include "transaction.h"

#include "runtime/sql/requestlog.h"

#include <sql.h>
#include <sqlext.h>

#include <QHash>
#include <QRandomGenerator>
#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace rt {

namespace {

SQLHENV environment()
{
    static SQLHENV env = [] {
        SQLHENV e = SQL_NULL_HENV;
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &e);
        SQLSetEnvAttr(e, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        return e;
    }();
    return env;
}

const SQLWCHAR* wide(const QString& s)
{
    return reinterpret_cast<const SQLWCHAR*>(s.utf16());
}

QString fromWide(const SQLWCHAR* p, qsizetype n)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(p), n);
}

// An ODBC connection-string value in braces; a '}' inside is doubled.
QString braced(const QString& v)
{
    QString out = v;
    out.replace(u'}', QStringLiteral("}}"));
    return u'{' + out + u'}';
}

// True for a statement that may change data or take row locks: anything
// but a plain read. Such a statement gives the open transaction work that a
// lost connection loses.
bool givesWork(const QString& sql)
{
    const QStringView s = QStringView(sql).trimmed();
    const auto starts = [&](QStringView w) { return s.startsWith(w, Qt::CaseInsensitive); };
    const bool read = starts(u"select") || starts(u"(select") || starts(u"with") || starts(u"show");
    if (!read) return true;
    return s.contains(u"for update", Qt::CaseInsensitive) || s.contains(u"lock in share mode", Qt::CaseInsensitive);
}

bool isLostConnection(int native, const QString& state)
{
    return native == 2006 || native == 2013 || native == 2055 || native == 2002 || native == 2003
        || state == u"08S01" || state == u"08003" || state == u"08007";
}

struct Diagnostic {
    QString state;
    int native = 0;
    QString text;
};

std::vector<Diagnostic> diagnostics(SQLSMALLINT type, SQLHANDLE h)
{
    std::vector<Diagnostic> out;
    for (SQLSMALLINT i = 1; i < 20; ++i) {
        SQLWCHAR state[8] = {};
        SQLINTEGER native = 0;
        SQLWCHAR msg[2048];
        SQLSMALLINT len = 0;
        const SQLRETURN r = SQLGetDiagRecW(type, h, i, state, &native, msg, SQLSMALLINT(std::size(msg)), &len);
        if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) break;
        Diagnostic d;
        d.state = fromWide(state, 5);
        d.native = int(native);
        if (len > SQLSMALLINT(std::size(msg) - 1)) len = SQLSMALLINT(std::size(msg) - 1);
        d.text = fromWide(msg, len);
        // The driver prefixes its messages with vendor tags in brackets.
        while (d.text.startsWith(u'[')) {
            const qsizetype close = d.text.indexOf(u']');
            if (close < 0) break;
            d.text = d.text.mid(close + 1);
        }
        out.push_back(d);
    }
    return out;
}

Type typeOf(SQLSMALLINT sqlType)
{
    switch (sqlType) {
    case SQL_TINYINT: case SQL_SMALLINT: case SQL_INTEGER: case SQL_BIGINT: case SQL_BIT:
        return Type::Int;
    case SQL_DECIMAL: case SQL_NUMERIC:
        return Type::Decimal;
    case SQL_REAL: case SQL_FLOAT: case SQL_DOUBLE:
        return Type::Double;
    case SQL_TYPE_DATE: case SQL_DATE:
        return Type::Date;
    case SQL_TYPE_TIMESTAMP: case SQL_TIMESTAMP:
        return Type::DateTime;
    case SQL_TYPE_TIME: case SQL_TIME:
        return Type::Time;
    default:
        return Type::String;
    }
}

// Item values from what the driver gives, for both ways of reading rows.
Value decimalFromText(const char* text, qsizetype n)
{
    char16_t wide[80];
    if (n > qsizetype(std::size(wide))) return Value();
    for (qsizetype i = 0; i < n; ++i) wide[i] = char16_t(uchar(text[i]));
    const auto d = Decimal::parse(QStringView(wide, n));
    return d ? Value(*d) : Value();
}

// A zero date (0000-00-00) reads as null.
Value dateValue(const SQL_DATE_STRUCT& d)
{
    return d.year == 0 ? Value() : Value(QDate(d.year, d.month, d.day));
}

Value dateTimeValue(const SQL_TIMESTAMP_STRUCT& d)
{
    return d.year == 0 ? Value() : Value(QDateTime(QDate(d.year, d.month, d.day), QTime(d.hour, d.minute, d.second)));
}

Value timeValue(const SQL_TIME_STRUCT& d) { return Value(QTime(d.hour, d.minute, d.second)); }

// Texts travel in the connection's character set, UTF-8 (the connection
// string asks for utf8mb4), and are decoded here: far cheaper than the
// driver's conversion to UTF-16, which sets up a converter for every item.
// The driver may count the terminating NUL of a converted text.
Value textValue(const char* bytes, qsizetype n)
{
    if (n > 0 && bytes[n - 1] == '\0') --n;
    return Value(n > 0 ? QString::fromUtf8(bytes, n) : QString());
}

// Column-wise buffers for reading a query's rows a block at a time, for
// results whose every column has a bounded size (so no text can be cut).
class RowBlock {
public:
    static constexpr SQLULEN kRows = 256;

    // nullopt when some column has no bounded size (long texts): such a
    // result is read item by item.
    static std::optional<RowBlock> plan(const std::vector<ColumnInfo>& cols)
    {
        RowBlock b;
        for (const ColumnInfo& ci : cols) {
            Col c;
            switch (ci.type) {
            case Type::Int: c.cType = SQL_C_SBIGINT; c.width = sizeof(SQLBIGINT); break;
            case Type::Double: c.cType = SQL_C_DOUBLE; c.width = sizeof(double); break;
            case Type::Decimal:
                // Digits, sign, point and the terminating NUL.
                if (ci.size <= 0 || ci.size > 70) return std::nullopt;
                c.cType = SQL_C_CHAR; c.width = ci.size + 4;
                break;
            case Type::Date: c.cType = SQL_C_TYPE_DATE; c.width = sizeof(SQL_DATE_STRUCT); break;
            case Type::DateTime: c.cType = SQL_C_TYPE_TIMESTAMP; c.width = sizeof(SQL_TIMESTAMP_STRUCT); break;
            case Type::Time: c.cType = SQL_C_TYPE_TIME; c.width = sizeof(SQL_TIME_STRUCT); break;
            default:
                // Up to four bytes a character in UTF-8, and the NUL.
                if (ci.size <= 0 || ci.size > kLongestText) return std::nullopt;
                c.cType = SQL_C_CHAR; c.width = SQLLEN(ci.size) * 4 + 1;
                break;
            }
            // Fixed-size values stand at their own size apart (the driver
            // ignores the buffer length for them); texts are kept aligned.
            if (c.cType == SQL_C_CHAR) c.width = (c.width + 7) & ~SQLLEN(7);
            c.type = ci.type;
            b.cols_.push_back(std::move(c));
        }
        return b;
    }

    // Binds the buffers and sets the block size; false when the driver
    // refuses (the statement is then read item by item).
    bool bind(SQLHSTMT st)
    {
        status_.assign(kRows, 0);
        for (Col& c : cols_) {
            c.data.assign(size_t(c.width) * kRows, 0);
            c.ind.assign(kRows, 0);
        }
        if (!SQL_SUCCEEDED(SQLSetStmtAttr(st, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0))
            || !SQL_SUCCEEDED(SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kRows), 0))
            || !SQL_SUCCEEDED(SQLSetStmtAttr(st, SQL_ATTR_ROW_STATUS_PTR, status_.data(), 0))
            || !SQL_SUCCEEDED(SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched_, 0)))
            return false;
        for (size_t i = 0; i < cols_.size(); ++i) {
            Col& c = cols_[i];
            if (!SQL_SUCCEEDED(SQLBindCol(st, SQLUSMALLINT(i + 1), c.cType, c.data.data(), c.width, c.ind.data())))
                return false;
        }
        return true;
    }

    // The statement back to one row a fetch, with nothing bound, as every
    // other use of a cached statement expects.
    static void unbind(SQLHSTMT st)
    {
        SQLFreeStmt(st, SQL_UNBIND);
        SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0);
        SQLSetStmtAttr(st, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
        SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    }

    SQLULEN fetched() const { return fetched_; }
    bool rowFailed(SQLULEN r) const { return status_[r] == SQL_ROW_ERROR; }

    // The items of row r of the block; false when a text did not fit its
    // buffer (the driver's description of the result was wrong).
    bool read(SQLULEN r, QList<Value>& row) const
    {
        row.resize(qsizetype(cols_.size()));
        for (size_t i = 0; i < cols_.size(); ++i) {
            const Col& c = cols_[i];
            const SQLLEN ind = c.ind[r];
            Value& out = row[qsizetype(i)];
            if (ind == SQL_NULL_DATA) { out = Value(); continue; }
            const char* p = c.data.data() + size_t(c.width) * r;
            switch (c.type) {
            case Type::Int: out = Value(static_cast<long long>(copied<SQLBIGINT>(p))); break;
            case Type::Double: out = Value(copied<double>(p)); break;
            case Type::Date: out = dateValue(copied<SQL_DATE_STRUCT>(p)); break;
            case Type::DateTime: out = dateTimeValue(copied<SQL_TIMESTAMP_STRUCT>(p)); break;
            case Type::Time: out = timeValue(copied<SQL_TIME_STRUCT>(p)); break;
            default: {
                if (ind < 0 || ind >= c.width) return false;
                out = c.type == Type::Decimal ? decimalFromText(p, qsizetype(std::strlen(p))) : textValue(p, qsizetype(ind));
                break;
            }
            }
        }
        return true;
    }

private:
    static constexpr int kLongestText = 4000;   // characters
    template <class T>
    static T copied(const char* p)
    {
        T v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    struct Col {
        Type type = Type::String;
        SQLSMALLINT cType = SQL_C_CHAR;
        SQLLEN width = 0;
        std::vector<char> data;
        std::vector<SQLLEN> ind;
    };
    std::vector<Col> cols_;
    std::vector<SQLUSMALLINT> status_;
    SQLULEN fetched_ = 0;
};

// Storage for one bound parameter; it must live until the execution ends.
struct Param {
    SQLSMALLINT cType = SQL_C_CHAR;
    SQLSMALLINT sqlType = SQL_VARCHAR;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    SQLLEN ind = 0;
    SQLBIGINT i = 0;
    double dbl = 0;
    std::string text;
    std::u16string wtext;
    SQL_DATE_STRUCT date{};
    SQL_TIMESTAMP_STRUCT ts{};
    SQL_TIME_STRUCT time{};
};

} // namespace

struct Transaction::Impl {
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool connected = false;
    SQLHSTMT cursor = SQL_NULL_HSTMT;
    std::vector<ColumnInfo> cursorInfo;
    // Statements by their text. The first run of a text on a connection
    // goes to the server as one request that prepares and executes it; from
    // its second run on it is prepared once and then only executed, so that
    // a statement a save repeats for every line is parsed once per
    // connection and one that runs once costs a single round trip.
    struct Cached {
        SQLHSTMT st = SQL_NULL_HSTMT;
        bool prepared = false;   // prepared on the server, run with SQLExecute
        bool ran = false;        // run once directly
        bool work = false;       // see givesWork
    };
    QHash<QString, Cached> statements;

    // The open transaction has run a statement that changes data or takes
    // locks (since the connect, commit or rollback).
    bool work = false;
    // The error that ended the open transaction on the server, kept until
    // the rollback (see the header).
    struct Ended {
        int dbCode = 0;
        QString text;
        QString state;
    };
    std::optional<Ended> ended;
    // Read at connect: whether a lock wait timeout rolls the whole
    // transaction back, and the session's own idle limit.
    bool rollbackOnTimeout = false;
    int idleSeconds = 0;
    int lockWaitSeconds = Transaction::kLockWaitSeconds;
    // A save is in progress; its idle limit is set on the session.
    bool inSave = false;
    bool saveIdleSet = false;
    // The save's check before COMMIT, or its marker (see the header).
    Transaction::CommitCheck commitCheck;
    bool markSave = false;
    qint64 marker = 0;   // the marker row written in the open transaction; 0: none
    bool commitUnknown = false;

    void forgetStatements()
    {
        for (const Cached& c : std::as_const(statements)) SQLFreeHandle(SQL_HANDLE_STMT, c.st);
        statements.clear();
    }

    void freeStatements()
    {
        forgetStatements();
        if (cursor != SQL_NULL_HSTMT) {
            SQLFreeHandle(SQL_HANDLE_STMT, cursor);
            cursor = SQL_NULL_HSTMT;
        }
    }

    void close()
    {
        freeStatements();
        if (dbc != SQL_NULL_HDBC) {
            if (connected) SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
            dbc = SQL_NULL_HDBC;
        }
        connected = false;
    }
};

// Statement helpers with access to the transaction object's result fields.
struct TransactionAccess {
    using Cached = Transaction::Impl::Cached;
    Transaction& t;

    void countStatement() { ++t.statements_; }

    // The failure's diagnostics as the result; a failure of a statement
    // (not of a connect) may end the open transaction (noteEnded).
    void fail(SQLSMALLINT type, SQLHANDLE h, const QString& fallback, bool ofStatement = true)
    {
        const auto diags = diagnostics(type, h);
        Diagnostic d;
        for (const auto& x : diags) {
            if (!x.state.startsWith(u"01")) { d = x; break; }
        }
        if (d.state.isEmpty() && !diags.empty()) d = diags.front();
        if (d.text.isEmpty()) d.text = fallback;
        bool lost = isLostConnection(d.native, d.state);
        if (!lost && t.d_->dbc != SQL_NULL_HDBC) {
            SQLUINTEGER dead = SQL_CD_FALSE;
            if (SQL_SUCCEEDED(SQLGetConnectAttr(t.d_->dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr))
                && dead == SQL_CD_TRUE)
                lost = true;
        }
        t.setResult(-1, lost ? Transaction::kLostConnection : d.native, d.text, d.state);
        if (ofStatement) noteEnded();
    }

    // After a failure: remembers it when the server has ended the open
    // transaction with it.
    void noteEnded()
    {
        Transaction::Impl& d = *t.d_;
        if (d.ended) return;
        const int code = t.dbCode_;
        const bool ends = code == Transaction::kDeadlock || code == Transaction::kInterrupted
            || (code == Transaction::kLockWaitTimeout && d.rollbackOnTimeout)
            || (code == Transaction::kLostConnection && (d.work || d.inSave));
        if (ends) d.ended = Transaction::Impl::Ended{code, t.errText_, t.state_};
    }

    // Refuses a statement while an ended transaction is remembered: false
    // with the ending error as the result.
    bool transactionUsable()
    {
        const auto& e = t.d_->ended;
        if (!e) return true;
        t.setResult(-1, e->dbCode, e->text, e->state);
        return false;
    }

    // A statement on the server that is no part of the caller's results
    // (the session's limits); true when it succeeded.
    bool runQuietly(const QString& sql)
    {
        SQLHSTMT st = SQL_NULL_HSTMT;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, t.d_->dbc, &st))) return false;
        ++t.statements_;
        const bool ok = SQL_SUCCEEDED(SQLExecDirectW(st, const_cast<SQLWCHAR*>(wide(sql)), SQL_NTS));
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return ok;
    }

    // Before a save's first statement: the save's idle limit on the session.
    void applySaveIdleLimit()
    {
        Transaction::Impl& d = *t.d_;
        if (!d.inSave || d.saveIdleSet || !d.connected) return;
        d.saveIdleSet = true;
        runQuietly(QStringLiteral("SET SESSION wait_timeout = %1").arg(Transaction::kSaveIdleSeconds));
    }

    // Before the save's first statement that writes or locks: its marker
    // row (see markSave). Plain reads before it open no write transaction.
    void applySaveMarker()
    {
        Transaction::Impl& d = *t.d_;
        if (!d.inSave || !d.markSave || d.marker != 0 || d.commitCheck || !d.connected) return;
        // Tried once a save: a database without the table saves unchecked.
        d.markSave = false;
        const qint64 id = qint64(QRandomGenerator::system()->generate64() >> 2) + 1;
        if (runQuietly(QStringLiteral("INSERT INTO marcas_guardado (ID) VALUES (%1)").arg(id))) {
            d.marker = id;
            d.work = true;
        }
    }

    // A warning that the server ended or interrupted the statement (see the
    // header): the statement's failure, with that code. True when found.
    bool endedByWarning(SQLHSTMT st)
    {
        for (const auto& x : diagnostics(SQL_HANDLE_STMT, st)) {
            if (x.native == Transaction::kInterrupted || x.native == Transaction::kDeadlock
                || x.native == Transaction::kLockWaitTimeout) {
                t.setResult(-1, x.native, x.text, x.state);
                noteEnded();
                return true;
            }
        }
        return false;
    }

    // The save's check just before COMMIT (see the header): a null text when
    // it holds (or there is none), otherwise the reason.
    QString confirmationFailure()
    {
        Transaction::Impl& d = *t.d_;
        static const QString undone =
            QStringLiteral("El servidor deshizo la grabación antes de confirmarla; no se guardó nada.");
        if (d.commitCheck) {
            const Transaction::CommitCheck check = std::move(d.commitCheck);
            d.commitCheck = nullptr;
            const QString why = check(t);
            return why.isEmpty() ? QString() : why;
        }
        if (d.marker == 0) return QString();
        const qint64 marker = std::exchange(d.marker, 0);
        SQLHSTMT st = SQL_NULL_HSTMT;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, d.dbc, &st))) return undone;
        ++t.statements_;
        const QString sql = QStringLiteral("DELETE FROM marcas_guardado WHERE ID = %1").arg(marker);
        const SQLRETURN r = SQLExecDirectW(st, const_cast<SQLWCHAR*>(wide(sql)), SQL_NTS);
        QString why;
        SQLLEN count = 0;
        if (r == SQL_ERROR) {
            fail(SQL_HANDLE_STMT, st, undone);
            why = t.errText_;
        } else if (r == SQL_SUCCESS_WITH_INFO && endedByWarning(st)) {
            why = t.errText_;
        } else if (r == SQL_NO_DATA || !SQL_SUCCEEDED(SQLRowCount(st, &count)) || count != 1) {
            why = undone;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return why;
    }

    // At the save's end: the session's own idle limit back.
    void endSave()
    {
        Transaction::Impl& d = *t.d_;
        const bool restore = d.inSave && d.saveIdleSet && d.connected;
        d.inSave = false;
        d.saveIdleSet = false;
        d.markSave = false;
        if (restore && d.idleSeconds > 0)
            runQuietly(QStringLiteral("SET SESSION wait_timeout = %1").arg(d.idleSeconds));
    }

    // What every statement checks before it is sent.
    bool mayRun(bool givesWork)
    {
        if (!transactionUsable() || !requireConnection()) return false;
        applySaveIdleLimit();
        if (givesWork) {
            applySaveMarker();
            t.d_->work = true;
        }
        return true;
    }

    bool requireConnection()
    {
        if (t.d_->connected) return true;
        t.setResult(-1, Transaction::kLostConnection, QStringLiteral("No hay conexión con la base de datos"),
                    QStringLiteral("08003"));
        return false;
    }

    // The cached statement of sql, ready for new parameters; a new handle
    // (not prepared) for a text not seen on this connection.
    Cached* statementFor(const QString& sql)
    {
        auto it = t.d_->statements.find(sql);
        if (it != t.d_->statements.end()) {
            SQLFreeStmt(it->st, SQL_CLOSE);
            SQLFreeStmt(it->st, SQL_RESET_PARAMS);
            return &*it;
        }
        SQLHSTMT st = SQL_NULL_HSTMT;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, t.d_->dbc, &st))) {
            fail(SQL_HANDLE_DBC, t.d_->dbc, QStringLiteral("No se pudo preparar la sentencia"));
            return nullptr;
        }
        if (t.d_->statements.size() >= 128) t.d_->forgetStatements();
        return &*t.d_->statements.insert(sql, Cached{st, false, false, givesWork(sql)});
    }

    // The cached statement c of sql prepared on the server (the server
    // checks it against the schema); a null handle with the server's error
    // otherwise.
    SQLHSTMT prepared(const QString& sql, Cached* c)
    {
        if (!c->prepared) {
            if (!SQL_SUCCEEDED(SQLPrepareW(c->st, const_cast<SQLWCHAR*>(wide(sql)), SQL_NTS))) {
                fail(SQL_HANDLE_STMT, c->st, QStringLiteral("No se pudo preparar la sentencia"));
                forget(sql);
                return SQL_NULL_HSTMT;
            }
            c->prepared = true;
        }
        return c->st;
    }

    void forget(const QString& sql)
    {
        auto it = t.d_->statements.find(sql);
        if (it != t.d_->statements.end()) {
            SQLFreeHandle(SQL_HANDLE_STMT, it->st);
            t.d_->statements.erase(it);
        }
    }

    bool bind(SQLHSTMT st, const QList<Value>& params, std::vector<Param>& store)
    {
        store.assign(size_t(params.size()), Param());
        for (qsizetype i = 0; i < params.size(); ++i) {
            const Value& v = params[i];
            Param& p = store[size_t(i)];
            SQLPOINTER buf = nullptr;
            SQLLEN bufLen = 0;
            switch (v.type()) {
            case Type::Null:
                p.cType = SQL_C_CHAR; p.sqlType = SQL_VARCHAR; p.size = 1; p.ind = SQL_NULL_DATA;
                p.text = std::string(1, '\0');
                buf = p.text.data();
                break;
            case Type::Bool:
            case Type::Int:
                p.cType = SQL_C_SBIGINT; p.sqlType = SQL_BIGINT; p.i = v.toInt();
                buf = &p.i;
                break;
            case Type::Double:
                p.cType = SQL_C_DOUBLE; p.sqlType = SQL_DOUBLE; p.dbl = v.toDouble();
                buf = &p.dbl;
                break;
            case Type::Decimal: {
                const Decimal d = v.toDecimal();
                p.text = d.toString().toStdString();
                p.cType = SQL_C_CHAR; p.sqlType = SQL_DECIMAL;
                p.size = SQLULEN(p.text.size()); p.digits = SQLSMALLINT(d.scale());
                p.ind = SQLLEN(p.text.size());
                buf = p.text.data(); bufLen = SQLLEN(p.text.size());
                break;
            }
            case Type::String: {
                const QString s = v.toString();
                p.wtext = std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size()));
                p.wtext.push_back(u'\0');
                p.cType = SQL_C_WCHAR; p.sqlType = SQL_WVARCHAR;
                p.size = SQLULEN(s.size() > 0 ? s.size() : 1);
                p.ind = SQL_NTS;
                buf = p.wtext.data(); bufLen = SQLLEN(p.wtext.size() * sizeof(char16_t));
                break;
            }
            case Type::Date: {
                const QDate d = v.toDate();
                p.date.year = SQLSMALLINT(d.year()); p.date.month = SQLUSMALLINT(d.month());
                p.date.day = SQLUSMALLINT(d.day());
                p.cType = SQL_C_TYPE_DATE; p.sqlType = SQL_TYPE_DATE; p.size = 10;
                buf = &p.date;
                break;
            }
            case Type::DateTime: {
                const QDateTime dt = v.toDateTime();
                p.ts.year = SQLSMALLINT(dt.date().year()); p.ts.month = SQLUSMALLINT(dt.date().month());
                p.ts.day = SQLUSMALLINT(dt.date().day()); p.ts.hour = SQLUSMALLINT(dt.time().hour());
                p.ts.minute = SQLUSMALLINT(dt.time().minute()); p.ts.second = SQLUSMALLINT(dt.time().second());
                p.cType = SQL_C_TYPE_TIMESTAMP; p.sqlType = SQL_TYPE_TIMESTAMP; p.size = 19;
                buf = &p.ts;
                break;
            }
            case Type::Time: {
                const QTime tm = v.toTime();
                p.time.hour = SQLUSMALLINT(tm.hour()); p.time.minute = SQLUSMALLINT(tm.minute());
                p.time.second = SQLUSMALLINT(tm.second());
                p.cType = SQL_C_TYPE_TIME; p.sqlType = SQL_TYPE_TIME; p.size = 8;
                buf = &p.time;
                break;
            }
            }
            const SQLRETURN r = SQLBindParameter(st, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, p.cType, p.sqlType,
                                                 p.size, p.digits, buf, bufLen, &p.ind);
            if (!SQL_SUCCEEDED(r)) {
                fail(SQL_HANDLE_STMT, st, QStringLiteral("No se pudo asociar un valor a la sentencia"));
                return false;
            }
        }
        return true;
    }

    // The parameter arrays of a batch, column by column (see executeBatch).
    struct BatchColumn {
        SQLSMALLINT cType = SQL_C_WCHAR;
        SQLSMALLINT sqlType = SQL_WVARCHAR;
        SQLULEN size = 1;
        SQLSMALLINT digits = 0;
        SQLLEN width = 0;                 // bytes of one item
        std::vector<char> data;
        std::vector<SQLLEN> ind;
    };

    // Fills and binds one column of a batch: items of one kind in their own
    // C type, items of several kinds as text.
    bool bindBatchColumn(SQLHSTMT st, SQLUSMALLINT number, const QList<QList<Value>>& sets, qsizetype j,
                         BatchColumn& col)
    {
        const size_t n = size_t(sets.size());
        std::optional<Type> kind;
        bool mixed = false;
        for (const QList<Value>& s : sets) {
            const Value& v = s[j];
            if (v.isNull()) continue;
            Type k = v.type() == Type::Bool ? Type::Int : v.type();
            if (!kind) kind = k;
            else if (*kind != k) mixed = true;
        }
        const auto textOf = [](const Value& v) -> QString {
            switch (v.type()) {
            case Type::Bool: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
            case Type::Double: return QString::number(v.toDouble(), 'g', 17);
            case Type::Date: return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
            case Type::DateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            case Type::Time: return v.toTime().toString(QStringLiteral("HH:mm:ss"));
            default: return v.toString();
            }
        };
        col.ind.assign(n, 0);
        // A column of fixed-width values: each row's value (or its null)
        // side by side in the column's buffer.
        const auto fillFixed = [&](auto convert) {
            using T = decltype(convert(Value()));
            col.width = sizeof(T);
            col.data.assign(n * sizeof(T), 0);
            for (size_t i = 0; i < n; ++i) {
                const Value& v = sets[qsizetype(i)][j];
                if (v.isNull()) { col.ind[i] = SQL_NULL_DATA; continue; }
                const T x = convert(v);
                std::memcpy(col.data.data() + i * sizeof x, &x, sizeof x);
            }
        };
        const Type k = mixed || !kind ? Type::String : *kind;
        switch (k) {
        case Type::Int:
            col.cType = SQL_C_SBIGINT; col.sqlType = SQL_BIGINT;
            fillFixed([](const Value& v) { return SQLBIGINT(v.toInt()); });
            break;
        case Type::Double:
            col.cType = SQL_C_DOUBLE; col.sqlType = SQL_DOUBLE;
            fillFixed([](const Value& v) { return v.toDouble(); });
            break;
        case Type::Date:
        case Type::DateTime:
        case Type::Time: {
            col.cType = k == Type::Date ? SQL_C_TYPE_DATE : k == Type::Time ? SQL_C_TYPE_TIME : SQL_C_TYPE_TIMESTAMP;
            col.sqlType = k == Type::Date ? SQL_TYPE_DATE : k == Type::Time ? SQL_TYPE_TIME : SQL_TYPE_TIMESTAMP;
            col.size = k == Type::Date ? 10 : k == Type::Time ? 8 : 19;
            col.width = k == Type::Date ? SQLLEN(sizeof(SQL_DATE_STRUCT))
                : k == Type::Time ? SQLLEN(sizeof(SQL_TIME_STRUCT)) : SQLLEN(sizeof(SQL_TIMESTAMP_STRUCT));
            col.data.assign(n * size_t(col.width), 0);
            for (size_t i = 0; i < n; ++i) {
                const Value& v = sets[qsizetype(i)][j];
                if (v.isNull()) { col.ind[i] = SQL_NULL_DATA; continue; }
                char* at = col.data.data() + i * size_t(col.width);
                if (k == Type::Date) {
                    const QDate d = v.toDate();
                    SQL_DATE_STRUCT x{SQLSMALLINT(d.year()), SQLUSMALLINT(d.month()), SQLUSMALLINT(d.day())};
                    std::memcpy(at, &x, sizeof x);
                } else if (k == Type::Time) {
                    const QTime tm = v.toTime();
                    SQL_TIME_STRUCT x{SQLUSMALLINT(tm.hour()), SQLUSMALLINT(tm.minute()), SQLUSMALLINT(tm.second())};
                    std::memcpy(at, &x, sizeof x);
                } else {
                    const QDateTime dt = v.toDateTime();
                    SQL_TIMESTAMP_STRUCT x{};
                    x.year = SQLSMALLINT(dt.date().year()); x.month = SQLUSMALLINT(dt.date().month());
                    x.day = SQLUSMALLINT(dt.date().day()); x.hour = SQLUSMALLINT(dt.time().hour());
                    x.minute = SQLUSMALLINT(dt.time().minute()); x.second = SQLUSMALLINT(dt.time().second());
                    std::memcpy(at, &x, sizeof x);
                }
            }
            break;
        }
        case Type::Decimal: {
            // As execute() sends a decimal: its text, with the largest scale.
            std::vector<std::string> texts(n);
            size_t widest = 1;
            int scale = 0;
            for (size_t i = 0; i < n; ++i) {
                const Value& v = sets[qsizetype(i)][j];
                if (v.isNull()) continue;
                const Decimal d = v.toDecimal();
                texts[i] = d.toString().toStdString();
                widest = std::max(widest, texts[i].size());
                scale = std::max(scale, d.scale());
            }
            col.cType = SQL_C_CHAR; col.sqlType = SQL_DECIMAL; col.size = SQLULEN(widest);
            col.digits = SQLSMALLINT(scale); col.width = SQLLEN(widest + 1);
            col.data.assign(n * size_t(col.width), 0);
            for (size_t i = 0; i < n; ++i) {
                if (sets[qsizetype(i)][j].isNull()) { col.ind[i] = SQL_NULL_DATA; continue; }
                std::memcpy(col.data.data() + i * size_t(col.width), texts[i].data(), texts[i].size());
                col.ind[i] = SQLLEN(texts[i].size());
            }
            break;
        }
        default: {
            std::vector<QString> texts(n);
            qsizetype widest = 1;
            for (size_t i = 0; i < n; ++i) {
                const Value& v = sets[qsizetype(i)][j];
                if (v.isNull()) continue;
                texts[i] = textOf(v);
                widest = std::max(widest, texts[i].size());
            }
            col.cType = SQL_C_WCHAR; col.sqlType = SQL_WVARCHAR; col.size = SQLULEN(widest);
            col.width = SQLLEN((widest + 1) * qsizetype(sizeof(char16_t)));
            col.data.assign(n * size_t(col.width), 0);
            for (size_t i = 0; i < n; ++i) {
                if (sets[qsizetype(i)][j].isNull()) { col.ind[i] = SQL_NULL_DATA; continue; }
                std::memcpy(col.data.data() + i * size_t(col.width), texts[i].utf16(),
                            size_t(texts[i].size()) * sizeof(char16_t));
                col.ind[i] = SQLLEN(texts[i].size() * qsizetype(sizeof(char16_t)));
            }
            break;
        }
        }
        const SQLRETURN r = SQLBindParameter(st, number, SQL_PARAM_INPUT, col.cType, col.sqlType, col.size,
                                             col.digits, col.data.data(), col.width, col.ind.data());
        if (!SQL_SUCCEEDED(r)) {
            fail(SQL_HANDLE_STMT, st, QStringLiteral("No se pudo asociar un valor a la sentencia"));
            return false;
        }
        return true;
    }

    std::vector<ColumnInfo> describe(SQLHSTMT st)
    {
        std::vector<ColumnInfo> cols;
        SQLSMALLINT n = 0;
        if (!SQL_SUCCEEDED(SQLNumResultCols(st, &n))) return cols;
        cols.reserve(size_t(n));
        for (SQLSMALLINT c = 1; c <= n; ++c) {
            SQLWCHAR name[256];
            SQLSMALLINT nameLen = 0, type = 0, scale = 0, nullable = 0;
            SQLULEN size = 0;
            SQLDescribeColW(st, SQLUSMALLINT(c), name, SQLSMALLINT(std::size(name)), &nameLen, &type, &size,
                            &scale, &nullable);
            ColumnInfo ci;
            if (nameLen > SQLSMALLINT(std::size(name) - 1)) nameLen = SQLSMALLINT(std::size(name) - 1);
            ci.name = fromWide(name, nameLen);
            ci.sqlType = type;
            ci.size = int(size);
            ci.scale = scale;
            ci.type = typeOf(type);
            cols.push_back(ci);
        }
        return cols;
    }

    // Reads an item of a fixed-size C type T into out through toValue (null
    // when the item is NULL). Returns false on a read failure.
    template <class T, class ToValue>
    static bool readFixed(SQLHSTMT st, SQLUSMALLINT col, SQLSMALLINT cType, Value& out, ToValue toValue)
    {
        T v{};
        SQLLEN ind = 0;
        if (!SQL_SUCCEEDED(SQLGetData(st, col, cType, &v, sizeof v, &ind))) return false;
        out = ind == SQL_NULL_DATA ? Value() : toValue(v);
        return true;
    }

    // Reads one column of the current row. Returns false on a read failure.
    bool readValue(SQLHSTMT st, SQLUSMALLINT col, const ColumnInfo& ci, Value& out)
    {
        switch (ci.type) {
        case Type::Int:
            return readFixed<SQLBIGINT>(st, col, SQL_C_SBIGINT, out,
                                        [](SQLBIGINT v) { return Value(static_cast<long long>(v)); });
        case Type::Double:
            return readFixed<double>(st, col, SQL_C_DOUBLE, out, [](double v) { return Value(v); });
        case Type::Date: return readFixed<SQL_DATE_STRUCT>(st, col, SQL_C_TYPE_DATE, out, dateValue);
        case Type::DateTime: return readFixed<SQL_TIMESTAMP_STRUCT>(st, col, SQL_C_TYPE_TIMESTAMP, out, dateTimeValue);
        case Type::Time: return readFixed<SQL_TIME_STRUCT>(st, col, SQL_C_TYPE_TIME, out, timeValue);
        case Type::Decimal: {
            char buf[80];
            SQLLEN ind = 0;
            if (!SQL_SUCCEEDED(SQLGetData(st, col, SQL_C_CHAR, buf, sizeof buf, &ind))) return false;
            out = ind == SQL_NULL_DATA ? Value() : decimalFromText(buf, qsizetype(strnlen(buf, sizeof buf - 1)));
            return true;
        }
        default: {
            // Text (UTF-8, see textValue), read a buffer at a time when it is long.
            QByteArray bytes;
            char buf[1024];
            SQLLEN ind = 0;
            for (;;) {
                const SQLRETURN r = SQLGetData(st, col, SQL_C_CHAR, buf, sizeof buf, &ind);
                if (r == SQL_NO_DATA) break;
                if (!SQL_SUCCEEDED(r)) return false;
                if (ind == SQL_NULL_DATA) { out = Value(); return true; }
                const qsizetype cap = qsizetype(sizeof buf) - 1;
                if (ind == SQL_NO_TOTAL || ind > cap) {
                    bytes.append(buf, cap);
                    continue;
                }
                bytes.append(buf, qsizetype(ind));
                break;
            }
            out = textValue(bytes.constData(), bytes.size());
            return true;
        }
        }
    }

    // The items of the current row; false on a read failure.
    bool readItems(SQLHSTMT st, const std::vector<ColumnInfo>& cols, QList<Value>& row)
    {
        row.resize(qsizetype(cols.size()));
        for (size_t c = 0; c < cols.size(); ++c)
            if (!readValue(st, SQLUSMALLINT(c + 1), cols[c], row[qsizetype(c)])) return false;
        return true;
    }

    // The same, with the failure's diagnostics in the result.
    bool readRow(SQLHSTMT st, const std::vector<ColumnInfo>& cols, QList<Value>& row)
    {
        if (readItems(st, cols, row)) return true;
        fail(SQL_HANDLE_STMT, st, QStringLiteral("No se pudo leer una fila"));
        return false;
    }

    static void drain(SQLHSTMT st)
    {
        // A CALL returns a status result; every result must be read before
        // the connection can run the next statement.
        for (int guard = 0; guard < 1000; ++guard) {
            const SQLRETURN r = SQLMoreResults(st);
            if (r == SQL_NO_DATA || !SQL_SUCCEEDED(r)) break;
        }
        SQLFreeStmt(st, SQL_CLOSE);
    }

    // Runs the statement of sql with its parameters (see Impl::statements).
    // On failure the result is set; returns the ODBC return code otherwise.
    bool run(const QString& sql, const QList<Value>& params, SQLHSTMT& st, std::vector<Param>& store,
             SQLRETURN& ret)
    {
        if (!transactionUsable() || !requireConnection()) return false;
        Cached* c = statementFor(sql);
        if (!c) return false;
        if (!mayRun(c->work)) return false;
        const bool direct = !c->prepared && !c->ran;
        if (direct) {
            c->ran = true;
            st = c->st;
        } else {
            st = prepared(sql, c);
            if (st == SQL_NULL_HSTMT) return false;
        }
        if (!bind(st, params, store)) return false;
        ++t.statements_;
        if (requestLogOn()) logRequest(t, {Request::Kind::Statement, sql, params});
        ret = direct ? SQLExecDirectW(st, const_cast<SQLWCHAR*>(wide(sql)), SQL_NTS) : SQLExecute(st);
        if (ret == SQL_ERROR) {
            fail(SQL_HANDLE_STMT, st, QStringLiteral("La sentencia falló"));
            forget(sql);
            return false;
        }
        if (ret == SQL_SUCCESS_WITH_INFO && endedByWarning(st)) {
            drain(st);
            return false;
        }
        return true;
    }
};

Transaction::Transaction() : d_(std::make_unique<Impl>()) {}

Transaction::~Transaction()
{
    d_->close();
}

void Transaction::setResult(int code, int dbCode, const QString& text, const QString& state)
{
    code_ = code;
    dbCode_ = dbCode;
    errText_ = text;
    state_ = state;
}

bool Transaction::isConnected() const
{
    return d_->connected;
}

int Transaction::connect()
{
    nrows_ = 0;
    if (requestLogOn()) logRequest(*this, {Request::Kind::Connect, {}, {}});
    d_->close();
    if (dbms.trimmed().isEmpty()) {
        setResult(-1, 0, QStringLiteral("No se indicó el tipo de base de datos (DBMS)"));
        return code_;
    }
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, environment(), &d_->dbc))) {
        setResult(-1, 0, QStringLiteral("No se pudo iniciar ODBC"));
        return code_;
    }
    SQLSetConnectAttr(d_->dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(kConnectSeconds)), 0);
    // Auto-commit off before connecting: the driver then sets it in its own
    // session set-up instead of in a request of its own.
    SQLSetConnectAttr(d_->dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    const QString cs = QStringLiteral("DSN=") + braced(database) + QStringLiteral(";UID=") + braced(userId)
        + QStringLiteral(";PWD=") + braced(dbPass)
        // utf8mb4 for Spanish text; OPTION=2 counts the rows an UPDATE matched,
        // so 100 means "no such row" and not "no value changed".
        + QStringLiteral(";CHARSET=utf8mb4;OPTION=2")
        // A server that stops answering gives a failure instead of a
        // program that waits for it without end (these win over the data
        // source's own values).
        + QStringLiteral(";CONN_TIMEOUT=%1;READ_TIMEOUT=%2;WRITE_TIMEOUT=%3")
              .arg(kConnectSeconds).arg(kReadSeconds).arg(kWriteSeconds);
    SQLWCHAR out[1024];
    SQLSMALLINT outLen = 0;
    SQLRETURN r = SQLDriverConnectW(d_->dbc, nullptr, const_cast<SQLWCHAR*>(wide(cs)), SQL_NTS, out,
                                    SQLSMALLINT(std::size(out)), &outLen, SQL_DRIVER_NOPROMPT);
    // The completed connection string holds the password: it is dropped here.
    std::memset(out, 0, sizeof out);
    if (!SQL_SUCCEEDED(r)) {
        TransactionAccess{*this}.fail(SQL_HANDLE_DBC, d_->dbc, QStringLiteral("No se pudo conectar"), false);
        const int native = dbCode_ == kLostConnection ? 2003 : dbCode_;
        const QString text = errText_, state = state_;
        d_->close();
        setResult(-1, native, text, state);
        return code_;
    }
    d_->connected = true;
    d_->work = false;
    d_->saveIdleSet = false;
    // The save's check and marker stay: a save that goes on on a new
    // connection must not commit what it sends there alone.
    // The session in one request. IGNORE_SPACE: the statements write
    // aggregates with a blank before the parenthesis ("sum ( importe )"),
    // which the server otherwise reads as a call of an unknown stored function.
    const QString setup = QStringLiteral(
        "SET SESSION tx_isolation = 'READ-COMMITTED', "
        "SESSION sql_mode = 'STRICT_TRANS_TABLES,NO_ZERO_IN_DATE,IGNORE_SPACE,NO_AUTO_CREATE_USER,NO_ENGINE_SUBSTITUTION', "
        "SESSION collation_connection = 'utf8mb4_spanish_ci', "
        "SESSION innodb_lock_wait_timeout = %1").arg(d_->lockWaitSeconds);
    SQLHSTMT st = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, d_->dbc, &st);
    r = SQLExecDirectW(st, const_cast<SQLWCHAR*>(wide(setup)), SQL_NTS);
    if (SQL_SUCCEEDED(r)) {
        // What the server does on its own: whether a lock wait timeout ends
        // the whole transaction, and the session's idle limit (restored
        // after a save).
        SQLFreeStmt(st, SQL_CLOSE);
        static const QString limits =
            QStringLiteral("SELECT @@GLOBAL.innodb_rollback_on_timeout, @@SESSION.wait_timeout");
        r = SQLExecDirectW(st, const_cast<SQLWCHAR*>(wide(limits)), SQL_NTS);
        if (SQL_SUCCEEDED(r)) r = SQLFetch(st);
        if (SQL_SUCCEEDED(r)) {
            SQLBIGINT onTimeout = 0, idle = 0;
            SQLLEN ind = 0;
            SQLGetData(st, 1, SQL_C_SBIGINT, &onTimeout, 0, &ind);
            SQLGetData(st, 2, SQL_C_SBIGINT, &idle, 0, &ind);
            d_->rollbackOnTimeout = onTimeout != 0;
            d_->idleSeconds = int(idle);
        }
    }
    if (!SQL_SUCCEEDED(r)) {
        TransactionAccess{*this}.fail(SQL_HANDLE_STMT, st, QStringLiteral("No se pudo preparar la conexión"), false);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        const int native = dbCode_;
        const QString text = errText_, state = state_;
        d_->close();
        setResult(-1, native, text, state);
        return code_;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    setResult(0);
    return code_;
}

int Transaction::disconnect()
{
    nrows_ = 0;
    if (!d_->connected) {
        d_->close();
        setResult(-1, kLostConnection, QStringLiteral("No hay conexión con la base de datos"), QStringLiteral("08003"));
        return code_;
    }
    if (!TransactionAccess{*this}.transactionUsable()) {
        // An ended transaction is never committed: the connection closes
        // (the server rolls back) and the ending stays remembered.
        const int native = dbCode_;
        const QString text = errText_, state = state_;
        d_->close();
        setResult(-1, native, text, state);
        return code_;
    }
    d_->freeStatements();
    const SQLRETURN r = SQLEndTran(SQL_HANDLE_DBC, d_->dbc, SQL_COMMIT);
    if (!SQL_SUCCEEDED(r)) {
        TransactionAccess{*this}.fail(SQL_HANDLE_DBC, d_->dbc, QStringLiteral("No se pudo confirmar"));
        const int native = dbCode_;
        const QString text = errText_, state = state_;
        d_->close();
        setResult(-1, native, text, state);
        return code_;
    }
    d_->close();
    setResult(0);
    return code_;
}

int Transaction::endTransaction(bool commit)
{
    TransactionAccess a{*this};
    d_->commitUnknown = false;
    if (commit) {
        // A transaction the server ended is never committed: the commit
        // fails with the ending error, unsent.
        if (!a.transactionUsable()) return code_;
    } else {
        // The rollback ends the memory of it, whatever the connection.
        d_->ended.reset();
    }
    if (!a.requireConnection()) {
        d_->commitCheck = nullptr;
        d_->marker = 0;
        if (!commit) a.endSave();
        return code_;
    }
    if (commit) {
        // What the save wrote first must still be there (see the header);
        // otherwise its transaction rolls back and the commit fails.
        const QString why = a.confirmationFailure();
        if (!why.isNull()) {
            const int native = dbCode_ == kLostConnection ? kLostConnection : kNotConfirmed;
            a.countStatement();
            SQLEndTran(SQL_HANDLE_DBC, d_->dbc, SQL_ROLLBACK);
            d_->ended.reset();
            d_->work = false;
            a.endSave();
            setResult(-1, native, why, QStringLiteral("40001"));
            return code_;
        }
    }
    d_->commitCheck = nullptr;
    d_->marker = 0;
    a.countStatement();
    if (requestLogOn()) logRequest(*this, {commit ? Request::Kind::Commit : Request::Kind::Rollback, {}, {}});
    const SQLRETURN r = SQLEndTran(SQL_HANDLE_DBC, d_->dbc, commit ? SQL_COMMIT : SQL_ROLLBACK);
    bool ok = SQL_SUCCEEDED(r);
    if (!ok) {
        a.fail(SQL_HANDLE_DBC, d_->dbc, commit ? QStringLiteral("No se pudo confirmar")
                                               : QStringLiteral("No se pudo deshacer"));
        // A rollback that fails (a connection already lost) still ends it.
        if (!commit) d_->ended.reset();
        d_->commitUnknown = commit && dbCode_ == kLostConnection;
    } else if (commit && r == SQL_SUCCESS_WITH_INFO) {
        // A commit answered with a warning that the server ended the
        // transaction: whether it stored anything is not known.
        for (const auto& x : diagnostics(SQL_HANDLE_DBC, d_->dbc)) {
            if (x.native == kInterrupted || x.native == kDeadlock || x.native == kLockWaitTimeout) {
                setResult(-1, x.native, x.text, x.state);
                d_->commitUnknown = true;
                ok = false;
                break;
            }
        }
    }
    // Either way the transaction is over: the save's idle limit goes back
    // at once, before the caller shows anything.
    d_->work = false;
    a.endSave();
    return ok ? 0 : code_;
}

int Transaction::commit()
{
    nrows_ = 0;
    const int c = endTransaction(true);
    if (c == 0) setResult(0);
    return code_;
}

int Transaction::rollback()
{
    nrows_ = 0;
    const int c = endTransaction(false);
    if (c == 0) setResult(0);
    return code_;
}

int Transaction::selectInto(const QString& sql, const QList<Value>& params, QList<Value>* into)
{
    nrows_ = 0;
    TransactionAccess a{*this};
    SQLHSTMT st;
    std::vector<Param> store;
    SQLRETURN ret;
    if (!a.run(sql, params, st, store, ret)) return code_;
    const auto cols = a.describe(st);
    const SQLRETURN f = SQLFetch(st);
    if (f == SQL_NO_DATA) {
        TransactionAccess::drain(st);
        setResult(100);
        return code_;
    }
    if (!SQL_SUCCEEDED(f)) {
        a.fail(SQL_HANDLE_STMT, st, QStringLiteral("No se pudo leer una fila"));
        SQLFreeStmt(st, SQL_CLOSE);
        return code_;
    }
    QList<Value> row;
    if (!a.readRow(st, cols, row)) {
        SQLFreeStmt(st, SQL_CLOSE);
        return code_;
    }
    TransactionAccess::drain(st);
    if (into) *into = std::move(row);
    nrows_ = 1;
    setResult(0);
    return code_;
}

int Transaction::execute(const QString& sql, const QList<Value>& params)
{
    nrows_ = 0;
    TransactionAccess a{*this};
    SQLHSTMT st;
    std::vector<Param> store;
    SQLRETURN ret;
    if (!a.run(sql, params, st, store, ret)) return code_;
    SQLLEN count = 0;
    if (ret != SQL_NO_DATA) SQLRowCount(st, &count);
    nrows_ = count < 0 ? 0 : count;
    // A warning (a division by zero that gave NULL, a truncated text) is no
    // failure; an INSERT ... VALUES that stored no row is, whatever the
    // driver calls it.
    const QString head = sql.trimmed().left(12).toLower();
    const bool isInsert = head.startsWith(u"insert") && sql.contains(QStringLiteral("values"), Qt::CaseInsensitive);
    if (isInsert && ret != SQL_NO_DATA && count == 0) {
        a.fail(SQL_HANDLE_STMT, st, QStringLiteral("No se insertó la fila"));
        if (code_ == 0 || dbCode_ == 0) setResult(-1, dbCode_, errText_.isEmpty() ? QStringLiteral("No se insertó la fila") : errText_, state_);
        TransactionAccess::drain(st);
        return code_;
    }
    if (ret == SQL_SUCCESS_WITH_INFO) {
        const auto diags = diagnostics(SQL_HANDLE_STMT, st);
        for (const auto& x : diags) {
            if (!x.state.isEmpty() && !x.state.startsWith(u"01")) {
                setResult(-1, isLostConnection(x.native, x.state) ? kLostConnection : x.native, x.text, x.state);
                a.noteEnded();
                TransactionAccess::drain(st);
                return code_;
            }
        }
    }
    TransactionAccess::drain(st);
    const bool isChange = head.startsWith(u"update") || head.startsWith(u"delete");
    if (ret == SQL_NO_DATA || (isChange && count == 0)) {
        setResult(100);
        return code_;
    }
    setResult(0);
    return code_;
}

int Transaction::executeBatch(const QString& sql, const QList<QList<Value>>& sets)
{
    nrows_ = 0;
    if (sets.isEmpty()) {
        setResult(0);
        return code_;
    }
    if (sets.size() == 1) return execute(sql, sets.first());
    const qsizetype width = sets.first().size();
    for (const QList<Value>& s : sets) {
        if (s.size() != width) {
            setResult(-1, 0, QStringLiteral("Los juegos de valores de la sentencia no tienen los mismos valores"));
            return code_;
        }
    }
    TransactionAccess a{*this};
    if (!a.transactionUsable() || !a.requireConnection()) return code_;
    if (!a.mayRun(givesWork(sql))) return code_;
    // A handle of its own: the array of parameters stays off the statements
    // execute() keeps.
    SQLHSTMT st = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, d_->dbc, &st))) {
        a.fail(SQL_HANDLE_DBC, d_->dbc, QStringLiteral("No se pudo preparar la sentencia"));
        return code_;
    }
    const auto freeHandle = [&st] { SQLFreeHandle(SQL_HANDLE_STMT, st); };
    const SQLULEN n = SQLULEN(sets.size());
    std::vector<SQLUSMALLINT> status(n, SQL_PARAM_UNUSED);
    SQLULEN processed = 0;
    if (!SQL_SUCCEEDED(SQLSetStmtAttr(st, SQL_ATTR_PARAM_BIND_TYPE, SQLPOINTER(SQL_PARAM_BIND_BY_COLUMN), 0))
        || !SQL_SUCCEEDED(SQLSetStmtAttr(st, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(n), 0))
        || !SQL_SUCCEEDED(SQLSetStmtAttr(st, SQL_ATTR_PARAM_STATUS_PTR, status.data(), 0))
        || !SQL_SUCCEEDED(SQLSetStmtAttr(st, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0))) {
        a.fail(SQL_HANDLE_STMT, st, QStringLiteral("No se pudo preparar la sentencia"));
        freeHandle();
        return code_;
    }
    if (!SQL_SUCCEEDED(SQLPrepareW(st, const_cast<SQLWCHAR*>(wide(sql)), SQL_NTS))) {
        a.fail(SQL_HANDLE_STMT, st, QStringLiteral("No se pudo preparar la sentencia"));
        freeHandle();
        return code_;
    }
    std::vector<TransactionAccess::BatchColumn> columns(static_cast<size_t>(width));
    for (qsizetype j = 0; j < width; ++j) {
        if (!a.bindBatchColumn(st, SQLUSMALLINT(j + 1), sets, j, columns[size_t(j)])) {
            freeHandle();
            return code_;
        }
    }
    ++statements_;
    if (requestLogOn())
        for (const QList<Value>& s : sets) logRequest(*this, {Request::Kind::Statement, sql, s});
    const SQLRETURN ret = SQLExecute(st);
    bool failed = ret == SQL_ERROR;
    for (SQLULEN i = 0; i < n && !failed; ++i) failed = status[i] == SQL_PARAM_ERROR;
    if (failed) {
        a.fail(SQL_HANDLE_STMT, st, QStringLiteral("La sentencia falló"));
        freeHandle();
        return code_;
    }
    // A warning that the server ended or interrupted it fails it, as for
    // one statement.
    if (ret == SQL_SUCCESS_WITH_INFO && a.endedByWarning(st)) {
        TransactionAccess::drain(st);
        freeHandle();
        return code_;
    }
    SQLLEN count = 0;
    if (ret != SQL_NO_DATA) SQLRowCount(st, &count);
    nrows_ = count < 0 ? 0 : count;
    TransactionAccess::drain(st);
    freeHandle();
    const QString head = sql.trimmed().left(12).toLower();
    const bool isInsert = head.startsWith(u"insert") && sql.contains(QStringLiteral("values"), Qt::CaseInsensitive);
    if (isInsert && nrows_ < qint64(n)) {
        setResult(-1, 0, QStringLiteral("No se insertó la fila"));
        return code_;
    }
    const bool isChange = head.startsWith(u"update") || head.startsWith(u"delete");
    if (ret == SQL_NO_DATA || (isChange && nrows_ == 0)) {
        setResult(100);
        return code_;
    }
    setResult(0);
    return code_;
}

qint64 Transaction::lastInsertId()
{
    QList<Value> row;
    if (selectInto(QStringLiteral("SELECT LAST_INSERT_ID()"), {}, &row) != 0 || row.isEmpty()) return 0;
    return row.first().toInt();
}

int Transaction::query(const QString& sql, const QList<Value>& params, const RowSink& sink,
                       QList<ColumnInfo>* columns)
{
    nrows_ = 0;
    TransactionAccess a{*this};
    SQLHSTMT st;
    std::vector<Param> store;
    SQLRETURN ret;
    if (!a.run(sql, params, st, store, ret)) return code_;
    const auto cols = a.describe(st);
    if (columns) *columns = QList<ColumnInfo>(cols.begin(), cols.end());
    // Results whose columns all have a bounded size are read a block of
    // rows a fetch into bound buffers (one call into the driver per block
    // instead of one per item); others item by item.
    std::optional<RowBlock> block = RowBlock::plan(cols);
    if (block && !block->bind(st)) {
        RowBlock::unbind(st);
        block.reset();
    }
    struct Unbind {
        SQLHSTMT st;
        bool bound;
        ~Unbind()
        {
            if (bound) RowBlock::unbind(st);
        }
    } unbindAtEnd{st, block.has_value()};
    qint64 n = 0;
    // One list for every row: a sink that moves the items out leaves its
    // storage for the next row (every item is written again).
    QList<Value> row;
    for (;;) {
        const SQLRETURN f = SQLFetch(st);
        if (f == SQL_NO_DATA) break;
        bool ok = SQL_SUCCEEDED(f);
        const SQLULEN rows = block ? block->fetched() : 1;
        for (SQLULEN r = 0; ok && r < rows; ++r) {
            ok = block ? !block->rowFailed(r) && block->read(r, row) : a.readItems(st, cols, row);
            if (!ok) break;
            ++n;
            if (sink) sink(std::move(row));
        }
        if (!ok) {
            a.fail(SQL_HANDLE_STMT, st, QStringLiteral("No se pudo leer una fila"));
            SQLFreeStmt(st, SQL_CLOSE);
            return code_;
        }
    }
    TransactionAccess::drain(st);
    nrows_ = n;
    setResult(n == 0 ? 100 : 0);
    return code_;
}

int Transaction::prepare(const QString& sql, QList<ColumnInfo>* columns)
{
    nrows_ = 0;
    TransactionAccess a{*this};
    if (!a.transactionUsable() || !a.requireConnection()) return code_;
    Impl::Cached* c = a.statementFor(sql);
    if (!c) return code_;
    const SQLHSTMT st = a.prepared(sql, c);
    if (st == SQL_NULL_HSTMT) return code_;
    if (columns) {
        const auto cols = a.describe(st);
        *columns = QList<ColumnInfo>(cols.begin(), cols.end());
    }
    setResult(0);
    return code_;
}

int Transaction::openCursor(const QString& sql, const QList<Value>& params)
{
    nrows_ = 0;
    TransactionAccess a{*this};
    if (!a.mayRun(givesWork(sql))) return code_;
    closeCursor();
    SQLHSTMT st = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, d_->dbc, &st))) {
        a.fail(SQL_HANDLE_DBC, d_->dbc, QStringLiteral("No se pudo abrir el cursor"));
        return code_;
    }
    // Prepared and executed in one request: the cursor's statement runs once.
    std::vector<Param> store;
    if (!a.bind(st, params, store)) {
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return code_;
    }
    ++statements_;
    if (requestLogOn()) logRequest(*this, {Request::Kind::Statement, sql, params});
    const SQLRETURN opened = SQLExecDirectW(st, const_cast<SQLWCHAR*>(wide(sql)), SQL_NTS);
    if (opened == SQL_ERROR) {
        a.fail(SQL_HANDLE_STMT, st, QStringLiteral("No se pudo abrir el cursor"));
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return code_;
    }
    if (opened == SQL_SUCCESS_WITH_INFO && a.endedByWarning(st)) {
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return code_;
    }
    // The driver reads the whole result on execute, so the parameters'
    // storage may go now.
    SQLFreeStmt(st, SQL_RESET_PARAMS);
    d_->cursor = st;
    d_->cursorInfo = a.describe(st);
    setResult(0);
    return code_;
}

int Transaction::fetch(QList<Value>* row)
{
    nrows_ = 0;
    TransactionAccess a{*this};
    if (!a.transactionUsable() || !a.requireConnection()) return code_;
    if (d_->cursor == SQL_NULL_HSTMT) {
        setResult(-1, 0, QStringLiteral("El cursor no está abierto"));
        return code_;
    }
    const SQLRETURN f = SQLFetch(d_->cursor);
    if (f == SQL_NO_DATA) {
        setResult(100);
        return code_;
    }
    if (!SQL_SUCCEEDED(f)) {
        a.fail(SQL_HANDLE_STMT, d_->cursor, QStringLiteral("No se pudo leer una fila"));
        return code_;
    }
    QList<Value> values;
    if (!a.readRow(d_->cursor, d_->cursorInfo, values)) return code_;
    if (row) *row = std::move(values);
    nrows_ = 1;
    setResult(0);
    return code_;
}

int Transaction::closeCursor()
{
    if (d_->cursor != SQL_NULL_HSTMT) {
        TransactionAccess::drain(d_->cursor);
        SQLFreeHandle(SQL_HANDLE_STMT, d_->cursor);
        d_->cursor = SQL_NULL_HSTMT;
        d_->cursorInfo.clear();
    }
    setResult(0);
    return code_;
}

void Transaction::setLockWaitTimeout(int seconds)
{
    d_->lockWaitSeconds = seconds;
    if (d_->connected)
        TransactionAccess{*this}.runQuietly(QStringLiteral("SET SESSION innodb_lock_wait_timeout = %1").arg(seconds));
}

int Transaction::lockWaitTimeout() const
{
    return d_->lockWaitSeconds;
}

void Transaction::beginSave()
{
    d_->inSave = true;
    d_->saveIdleSet = false;
}

void Transaction::endSave()
{
    TransactionAccess{*this}.endSave();
}

bool Transaction::saveInProgress() const
{
    return d_->inSave;
}

void Transaction::setCommitCheck(CommitCheck check)
{
    d_->commitCheck = std::move(check);
}

void Transaction::markSave()
{
    d_->markSave = true;
}

bool Transaction::commitOutcomeUnknown() const
{
    return d_->commitUnknown;
}

bool Transaction::transactionAborted() const
{
    return d_->ended.has_value();
}

Transaction& sqlca()
{
    static Transaction t;
    return t;
}

} // namespace rt
