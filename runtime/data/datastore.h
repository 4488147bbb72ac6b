#pragma once
// The data store: the rows of one data object, in three buffers.
//
// Primary holds the rows shown (filtered rows excluded); Filter holds the
// rows the current filter hides; Delete holds deleted rows until update().
// Rows are numbered from 1 within their buffer. Every item is a typed,
// null-aware rt::Value of its column's type; reading a row that does not
// exist (0, negative or past the end) gives null, never an exception.
//
// Item status per row and per column: NotModified, DataModified, New,
// NewModified. Edits and setItem() set them; retrieve() and resetUpdate()
// clear them. update() writes the changes through the transaction object
// (INSERT of NewModified rows, UPDATE of DataModified rows with the changed
// columns only and WHERE key, DELETE of the delete buffer; rows in the
// filter buffer included), stops at the first failure and never commits;
// the statuses stay until the caller resets them after its commit.
//
// DataWindow (the control) derives from this class and overrides the
// protected notification hooks to keep its view, current row and events.

#include "runtime/core/value.h"

#include <vector>
#include "runtime/data/dataobject.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace rt {

class Transaction;
class Expression;

enum class Buffer { Primary, Filter, Delete };
enum class ItemStatus { NotModified, DataModified, New, NewModified };

// A row in its buffer.
struct RowRef {
    Buffer buffer;
    long row;
};

struct DbError {
    int code = 0;           // the database's native code (2006: connection closed)
    QString text;           // the database's error text
    QString sql;            // the statement
    Buffer buffer = Buffer::Primary;
    long row = 0;
};

class DataStore {
public:
    DataStore();
    virtual ~DataStore();
    DataStore(const DataStore&) = delete;
    DataStore& operator=(const DataStore&) = delete;

    // --- data object and transaction ------------------------------------
    // Changes the data object at run time; every row goes. false (and the
    // store keeps no data object) when the name is unknown.
    virtual bool setDataObject(const QString& name);
    QString dataObject() const;
    const DataObjectDef* definition() const;
    int setTransObject(Transaction* t);    // 1, or -1 without a data object
    Transaction* transObject() const;

    // --- rows --------------------------------------------------------------
    // Reads the rows with the arguments in the order the data object declares
    // them (bound by name into the query). Returns the row count, or -1 after
    // raising dberror. Applies the declared sort and the current filter.
    virtual long retrieve(const QList<Value>& args = {});
    virtual int reset();                   // every buffer emptied, 1
    // Inserts a row with the columns' initial values before row `before`
    // (0 = at the end); returns the new row's number, -1 on failure.
    virtual long insertRow(long before);
    // Moves a primary row to the delete buffer (a New/NewModified row is
    // simply dropped). 1, or -1 when the row does not exist.
    virtual int deleteRow(long row);
    // Moves rows between buffers/stores (used for drag and drop of lines).
    int rowsMove(long first, long last, Buffer from, DataStore* target, long before, Buffer to);
    long rowCount() const;                 // primary rows
    long filteredCount() const;
    long deletedCount() const;
    // Every row a save visits: the shown rows in their order, then the rows
    // the filter hides.
    std::vector<RowRef> everyRow() const;
    long modifiedCount() const;            // rows with DataModified/NewModified in primary + filter

    // --- row identity ------------------------------------------------------
    // Every row gets an id when it enters the store (retrieve, insertRow,
    // importString, rowsMove from another store): unique within the store
    // for the store's life (never given again, also after a reset or a new
    // data object), and kept through filter, sort, deleteRow and rowsMove
    // between the store's own buffers. Row numbers change with those; the
    // id does not, so two rows alike in every item stay apart.
    qint64 rowId(long row, Buffer b = Buffer::Primary) const;   // 0 when the row does not exist
    // The number of the row with that id in buffer b; 0 when no row of
    // that buffer has it (it is in another buffer, or gone).
    long rowOfId(qint64 id, Buffer b = Buffer::Primary) const;

    // --- items -------------------------------------------------------------
    int columnCount() const;
    int columnIndex(const QString& column) const;   // 1-based, 0 unknown
    QString columnName(int column) const;
    Value getItem(long row, const QString& column, Buffer b = Buffer::Primary, bool original = false) const;
    Value getItem(long row, int column, Buffer b = Buffer::Primary, bool original = false) const;
    // Typed readers; null reads as 0 / "" / invalid date.
    QString getItemString(long row, const QString& column) const;
    Decimal getItemDecimal(long row, const QString& column) const;
    double getItemNumber(long row, const QString& column) const;
    qint64 getItemLong(long row, const QString& column) const;   // truncated toward zero
    QDate getItemDate(long row, const QString& column) const;
    QDateTime getItemDateTime(long row, const QString& column) const;
    // Sets an item, converting the value to the column's type. Marks the
    // column DataModified and the row DataModified (NewModified for a new
    // row), also when the value is the one it had. 1 on success; -1 on a bad
    // row or column, or a value that does not convert (a text that does not
    // read as a number on a number column): the item then keeps its value.
    virtual int setItem(long row, const QString& column, const Value& v);
    virtual int setItem(long row, int column, const Value& v);
    // The same for a row the filter hides (row of the filter buffer).
    int setFilteredItem(long row, const QString& column, const Value& v);

    // Whether the number v fits where the column is stored: within the range
    // of its database column as the last retrieve described it (INT, DECIMAL(9,2)),
    // otherwise of its declared type ("long" and "decimal(0)" as INT,
    // "decimal(n)" as DECIMAL(18,n), "number" unbounded). Other values fit.
    bool numberFits(int column, const Value& v) const;

    ItemStatus getItemStatus(long row, int column /*0 = the row*/, Buffer b = Buffer::Primary) const;
    ItemStatus getItemStatus(long row, const QString& column, Buffer b = Buffer::Primary) const;
    int setItemStatus(long row, int column /*0 = the row*/, Buffer b, ItemStatus s);
    // After a commit: every status NotModified, the delete buffer emptied,
    // the current values become the original ones.
    int resetUpdate();

    // --- filter, sort, find, expressions -----------------------------------
    // "" removes the filter. -1 when the expression does not compile (the
    // filter in force stays).
    int setFilter(const QString& expression);
    QString filterExpression() const;
    // Applies the filter in force to every row of the primary and filter
    // buffers: the rows it keeps stand in the primary buffer, the others in
    // the filter buffer, both in the rows' common order (so a row a filter
    // hid comes back in its place). The declared filter is in force after
    // setDataObject(); retrieve() applies the filter in force. 1 or -1.
    virtual int filter();
    // "descripcion A", "fecha D", "fecha desc", "a asc, b", "a A, b D", or an
    // expression as a key ("if(x > 0, 1, 2) D"); a key without A/D is
    // ascending. "" = the declared sort. -1 for an unknown column or a bad
    // expression (the criteria in force stay).
    int setSort(const QString& criteria);
    // Applies the criteria in force to every row, the filtered ones too;
    // stable. Null first ascending; texts as the database's Spanish
    // collation orders them (case and accents aside, "ñ" after "n").
    virtual int sort();                    // 1 or -1
    // The first primary row from start to end (either direction; both are
    // clamped to the rows) where the expression is true; 0 for none;
    // negative for a bad expression.
    long find(const QString& expression, long start, long end) const;
    // Evaluates an expression for a row (computed fields, describe("evaluate"));
    // null when it does not compile. currentRow() is expressionCurrentRow();
    // page() and pageCount() are 1 unless given (report bands).
    Value evaluate(const QString& expression, long row) const;
    Value evaluate(const QString& expression, long row, int page, int pageCount) const;
    // "" when the expression compiles against the columns and computed
    // fields, else why not (Spanish, for a message).
    QString checkExpression(const QString& expression) const;
    Value computedValue(const QString& computeName, long row) const;
    // Recomputes the group breaks from the rows in their present order (after
    // a sort, say): a view shows each group's bands where its rows now stand.
    // 1, or -1 without a data object.
    int groupCalc();

    // --- update --------------------------------------------------------------
    // Writes, in this order, with every value bound:
    //   DELETE FROM t WHERE k = ? [AND k2 = ?]     each row of the delete buffer
    //   INSERT INTO t (c, ...) VALUES (?, ...)     each NewModified row (primary,
    //       then filter buffer): its updatable columns that were set or hold
    //       a value; columns never given one take the table's defaults
    //   UPDATE t SET c = ?, ... WHERE k = ? ...    each DataModified row: only
    //       its changed updatable columns (all of them for a row marked
    //       DataModified by hand); none changed, no statement
    // The WHERE uses the key columns' values as read (a key that was edited
    // is found by its old value). Untouched New rows are not inserted. An
    // UPDATE or DELETE that matches no row is no failure.
    // 1 on success (also with nothing to write); -1 at the first failing
    // statement, after raising dberror with the statement, its buffer and
    // row; -1 with nothing written when the data object has no update
    // table or the store no transaction. No commit. When resetFlags is true
    // the statuses are reset on success (the windows pass false and call
    // resetUpdate() after their commit).
    virtual int update(bool acceptText = true, bool resetFlags = false);

    // --- selection -------------------------------------------------------------
    int selectRow(long row /*0 = every row*/, bool select);
    bool isSelected(long row) const;
    long getSelectedRow(long after) const;  // the next selected row after `after`, 0 none

    // --- import ----------------------------------------------------------------
    // Imports tab-separated text (lines by CR LF or LF; quoted fields as a
    // spreadsheet writes them) into new rows appended to the primary
    // buffer: lines startRow..endRow (0 = the last), fields
    // startColumn..endColumn (0 = the last) into the columns from
    // dwStartColumn on; fields past the last column are ignored, columns
    // without a field keep their initial value. The rows are NewModified
    // (update() inserts them), each column that got a value DataModified.
    // Numbers may use ',' or '.' as the decimal separator, with or without
    // grouping; dates dd/mm/yyyy or yyyy-mm-dd. Returns the number of rows
    // imported, or a negative result code, and then adds no row at all:
    //  -1 no rows, or startRow beyond the text's last line,
    //  -3 invalid argument (no data object, a start below 1, an end before
    //     its start, dwStartColumn not a column),
    //  -4 invalid input (a field that does not read as its column's type).
    // (-13 and -14, which the windows also tell apart, cannot happen here:
    // every style takes imports, and there are no nested data objects.)
    long importString(const QString& text, long startRow = 1, long endRow = 0,
                      int startColumn = 1, int endColumn = 0, int dwStartColumn = 1);

    // --- events ------------------------------------------------------------------
    // Raised by a failed retrieve or update. Returning 1 suppresses the
    // layer's own error box; 0 (or no handler) lets the layer show it.
    std::function<int(const DbError&)> dberror;
    std::function<void(long rows)> retrieveend;

protected:
    // Notification hooks for a view over the store. aboutToReset/resetDone
    // bracket any change of the row set (retrieve, reset, filter, sort,
    // insert, delete, move, import, setDataObject); itemChanged follows
    // setItem; groupsChanged follows groupCalc.
    virtual void aboutToReset() {}
    virtual void resetDone() {}
    virtual void itemChanged(long row, int column) {}
    // Raised by groupCalc(): the group breaks are to be read again.
    virtual void groupsChanged() {}
    // Shows the layer's database-error box (a DataWindow overrides it; a
    // plain data store writes the error to standard error).
    virtual void showDbError(const DbError& e);
    // Raises dberror (through runHandler) and, unless it returns 1 or ends
    // by an exception, showDbError.
    void raiseDbError(const DbError& e);
    // What currentRow() gives inside expressions the store evaluates (a
    // DataWindow answers its current row).
    virtual long expressionCurrentRow() const { return 0; }

private:
    int setItemIn(Buffer b, long row, int column, const Value& v);
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace rt
