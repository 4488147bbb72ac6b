// The data store in memory: items and their types, item status, the filter
// and its buffer, sort, find, selection, import and moving rows.
#include "runtime/data/datastore.h"
#include "runtime/data/dataobject_p.h"
#include "runtime/data/datastore_expr.h"
#include "runtime/expr/quote.h"
#include "runtime/core/clock.h"

#include <QRandomGenerator>
#include <QTest>
#include <algorithm>

using rt::Buffer;
using rt::DataStore;
using rt::Decimal;
using rt::ItemStatus;
using rt::Type;
using rt::Value;

// QTest::addColumn and QFETCH carry their data through the Qt meta-type system, so Value has to be
// known there before setItemConvertsToTheColumnType can use it as a column type.
Q_DECLARE_METATYPE(rt::Value)
Q_DECLARE_METATYPE(rt::ItemStatus)

namespace {

// A list with an update table, of every column type the windows use.
const char* kLista = R"~({
  "name": "t_lista",
  "columns": [
    {"name": "id", "type": "long", "dbname": "tl.id", "key": true, "update": true},
    {"name": "descripcion", "type": "char(70)", "dbname": "tl.descripcion", "update": true},
    {"name": "precio", "type": "decimal(2)", "dbname": "tl.precio", "update": true, "initial": "0"},
    {"name": "cantidad", "type": "number", "initial": 1},
    {"name": "fecha", "type": "date"},
    {"name": "codigo", "type": "char(20)"}
  ],
  "update": {"table": "tl"},
  "sort": "descripcion A",
  "objects": [
    {"kind": "column", "name": "descripcion"},
    {"kind": "compute", "name": "total", "expression": "sum(precio for all)"},
    {"kind": "compute", "name": "doble", "expression": "total * 2"},
    {"kind": "compute", "name": "linea", "expression": "precio * cantidad"},
    {"kind": "compute", "name": "numero", "expression": "getrow()"}
  ]
})~";

// The parse result is dereferenced without a check, so the text must be a valid decimal literal.
// Use it for constants written in the tests, not for text whose validity is itself under test.
Value dec(const char* t) { return Value(*Decimal::parse(QString::fromLatin1(t))); }

// Same kind and same value.
bool same(const Value& a, const Value& b) { return a.type() == b.type() && a == b; }

// Fills a store with rows (id, descripcion, precio, codigo) and clears
// their statuses, as a retrieve would leave them.
void fill(DataStore& ds, const QList<std::tuple<int, QString, Value, QString>>& rows)
{
    // The list order is the row order, because each row is appended and then addressed by the
    // number insertRow returned.
    for (const auto& [id, desc, precio, codigo] : rows) {
        // Row 0 means "after the last row". The return value is the position of the new row, so
        // the store need not be empty when fill is called.
        const long r = ds.insertRow(0);
        ds.setItem(r, "id", id);
        ds.setItem(r, "descripcion", desc);
        // The price is set even when it is a null Value, which replaces the declared initial value
        // 0. That is how a test gets a row whose precio is really null.
        ds.setItem(r, "precio", precio);
        // A null QString leaves codigo untouched, while an empty one is stored as a value. The
        // collation test passes "" and the import test passes QString().
        if (!codigo.isNull()) ds.setItem(r, "codigo", codigo);
    }
    // This has to come after the last setItem: it turns the rows into unmodified stored rows and
    // makes the values just set their original values.
    ds.resetUpdate();
}

// Reads the id column of one buffer from top to bottom. Most order checks below compare this list,
// so a row is recognised by its id and not by its position.
QList<qint64> ids(const DataStore& ds, Buffer b = Buffer::Primary)
{
    QList<qint64> out;
    // Each buffer has its own count. Whatever is neither Primary nor Filter is taken as the delete
    // buffer.
    const long n = b == Buffer::Primary ? ds.rowCount() : b == Buffer::Filter ? ds.filteredCount() : ds.deletedCount();
    // Rows are numbered from 1, so the last row is n itself and an empty buffer gives an empty
    // list.
    for (long r = 1; r <= n; ++r) out << ds.getItem(r, "id", b).toInt();
    return out;
}

// A store that counts the layer's own error boxes and the view notifications.
class Probe : public DataStore {
public:
    // The resets counter grows once per completed bracket and changes once per itemChanged call.
    // Tests compare differences or totals, so a new notification in the store shows up as a wrong
    // number.
    int boxes = 0, resets = 0, changes = 0;
    bool bracketOpen = false;

protected:
    // Opens the bracket that resetDone must close. Both overrides only record the call, so the
    // probe does not alter how the store behaves.
    void aboutToReset() override { bracketOpen = true; }
    void resetDone() override
    {
        // A failed QVERIFY returns from this function, so a resetDone without its aboutToReset is
        // reported and also left out of the resets count.
        QVERIFY(bracketOpen);
        bracketOpen = false;
        ++resets;
    }
    void itemChanged(long, int) override { ++changes; }
    void showDbError(const rt::DbError&) override { ++boxes; }
};

} // namespace

// Qt Test runs the private slots in order: initTestCase once, init before each test function or
// data row, and a slot ending in _data first, to supply the rows of its namesake. The definition
// t_lista is loaded once and shared, while each run gets its own store in ds. Tests therefore
// start with no rows, no filter and the declared sort, and do not depend on each other's order.
class TestDataStore : public QObject {
    Q_OBJECT

    std::unique_ptr<DataStore> ds;

    void five()
    {
        // Ids equal the starting positions, so an expected list such as 3, 2, 5, 4, 1 names both.
        // Rows 1 and 5 tie on precio and codigo to show stability, row 3 has a null price and a
        // quote in its code, and row 4 starts with ñ to tell collation from character order.
        fill(*ds, {{1, "pera", dec("10.50"), "A1"},
                   {2, "Manzana", dec("3.00"), "B2"},
                   {3, "banana", Value(), "O'Hara"},
                   {4, "ñandú", dec("7.25"), "C3"},
                   {5, "nuez", dec("10.50"), "A1"}});
    }

private Q_SLOTS:
    void initTestCase()
    {
        // An empty list means the definition loaded without complaint. It has to be registered
        // before init runs, since setDataObject looks it up by name.
        QCOMPARE(rt::DataObjects::loadFromJson(kLista), QStringList());
    }

    void init()
    {
        // Replacing the pointer destroys the store of the previous run together with its rows,
        // filter, sort and row ids.
        ds = std::make_unique<DataStore>();
        // When this check fails in init, Qt Test skips the test function, so the tests can rely on
        // the definition being set.
        QVERIFY(ds->setDataObject("t_lista"));
    }

    void insertRowGivesInitialValuesAndPosition()
    {
        QCOMPARE(ds->insertRow(0), 1L);
        QCOMPARE(ds->insertRow(0), 2L);
        // Marks the second row so that the next insert can be seen to push it down to row 3.
        ds->setItem(2, "id", 20);
        QCOMPARE(ds->insertRow(2), 2L);          // before row 2
        QCOMPARE(ds->getItem(3, "id").toInt(), 20);
        QVERIFY(same(ds->getItem(2, "precio"), dec("0")));
        // The definition writes the initial value as the integer 1, but the column is of type
        // number, so the stored value must be a double. The same() helper checks the type as well
        // as the value.
        QVERIFY(same(ds->getItem(2, "cantidad"), Value(1.0)));
        QVERIFY(ds->getItem(2, "fecha").isNull());
        // There are three rows at this point, so 5 lies beyond any position a new row could take.
        // A refused insert must leave the count at 3.
        QCOMPARE(ds->insertRow(5), -1L);         // past the end
        QCOMPARE(ds->insertRow(-1), -1L);
        QCOMPARE(ds->rowCount(), 3L);
    }

    void readsOutsideTheRowsAreNull_data()
    {
        QTest::addColumn<long>("row");
        QTest::addColumn<QString>("column");
        QTest::newRow("row 0") << 0L << "descripcion";
        QTest::newRow("negative row") << -3L << "descripcion";
        QTest::newRow("past the end") << 6L << "descripcion";
        QTest::newRow("unknown column") << 1L << "nada";
        // Unlike the rows above, this item exists and simply holds null. It must read exactly like
        // an item that is not there.
        QTest::newRow("null item") << 3L << "precio";
    }
    void readsOutsideTheRowsAreNull()
    {
        QFETCH(long, row);
        QFETCH(QString, column);
        five();
        // Each typed getter has its own fallback for a null: a null string, 0.0, 0, a zero decimal
        // and an invalid date. Callers that must tell null from zero have to use getItem.
        QVERIFY(ds->getItem(row, column).isNull());
        QCOMPARE(ds->getItemString(row, column), QString());
        QCOMPARE(ds->getItemNumber(row, column), 0.0);
        QCOMPARE(ds->getItemLong(row, column), 0);
        QVERIFY(ds->getItemDecimal(row, column).isZero());
        QVERIFY(!ds->getItemDate(row, column).isValid());
        QCOMPARE(ds->getItemStatus(row, column), ItemStatus::NotModified);
        // Nothing has been filtered or deleted, so both other buffers are empty, and rows 1 and 3,
        // which do exist in the primary buffer, must be null here too.
        QVERIFY(ds->getItem(row, 1, Buffer::Filter).isNull());
        QVERIFY(ds->getItem(row, 1, Buffer::Delete).isNull());
    }

    void setItemConvertsToTheColumnType_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<Value>("given");
        QTest::addColumn<int>("result");
        QTest::addColumn<Value>("stored");
        QTest::newRow("text to decimal") << "precio" << Value("12.5") << 1 << dec("12.5");
        QTest::newRow("int to decimal") << "precio" << Value(3) << 1 << dec("3");
        // setItem cuts the fraction off, 2.7 becoming 2. Import is stricter: it refuses "1.5" for
        // the same kind of column, as importResultCodes checks.
        QTest::newRow("double to long truncates") << "id" << Value(2.7) << 1 << Value(2);
        QTest::newRow("decimal to number") << "cantidad" << dec("1.25") << 1 << Value(1.25);
        QTest::newRow("number to text") << "descripcion" << Value(12) << 1 << Value("12");
        QTest::newRow("text to date") << "fecha" << Value("2024-03-05") << 1 << Value(QDate(2024, 3, 5));
        QTest::newRow("null") << "precio" << Value() << 1 << Value();
        // For a refused value the stored column holds what the test put there beforehand, 9.99 or
        // 1 January 2000, which proves that a failed conversion leaves the old item in place.
        QTest::newRow("not a number") << "precio" << Value("abc") << -1 << dec("9.99");
        QTest::newRow("not a date") << "fecha" << Value("mañana") << -1 << Value(QDate(2000, 1, 1));
    }
    void setItemConvertsToTheColumnType()
    {
        QFETCH(QString, column);
        QFETCH(Value, given);
        QFETCH(int, result);
        QFETCH(Value, stored);
        ds->insertRow(0);
        // Known values go in first so that a refused conversion can be told from one that stored
        // null or the initial value.
        ds->setItem(1, "precio", dec("9.99"));
        ds->setItem(1, "fecha", QDate(2000, 1, 1));
        // Clears the marks left by the preparation. Without it precio and fecha would already be
        // DataModified and the status check below could not see a refused edit.
        ds->resetUpdate();
        QCOMPARE(ds->setItem(1, column, given), result);
        QVERIFY2(same(ds->getItem(1, column), stored), qPrintable(ds->getItem(1, column).debugText()));
        // The status follows the result: an accepted value marks the column, null included, and a
        // refused one leaves it NotModified.
        QCOMPARE(ds->getItemStatus(1, column), result == 1 ? ItemStatus::DataModified : ItemStatus::NotModified);
        QCOMPARE(ds->setItem(2, column, given), -1);       // no such row
        QCOMPARE(ds->setItem(1, "nada", given), -1);
    }

    void itemStatusFollowsEditsAndResets()
    {
        // A new row stays New until an item is set.
        ds->insertRow(0);
        // Column 0 stands for the row as a whole; columns proper are numbered from 1. The same
        // convention holds for setItemStatus.
        QCOMPARE(ds->getItemStatus(1, 0), ItemStatus::New);
        QCOMPARE(ds->modifiedCount(), 0L);
        ds->setItem(1, "descripcion", "uno");
        QCOMPARE(ds->getItemStatus(1, 0), ItemStatus::NewModified);
        // The row says whether it is to be inserted or updated, while a column only says whether
        // it was changed. So a column of a new row is DataModified, not NewModified.
        QCOMPARE(ds->getItemStatus(1, "descripcion"), ItemStatus::DataModified);
        QCOMPARE(ds->getItemStatus(1, "precio"), ItemStatus::NotModified);
        // The count went from 0 to 1 with the edit: a row that is merely New does not count as
        // modified.
        QCOMPARE(ds->modifiedCount(), 1L);

        // After the caller's commit, the row is a stored row.
        ds->resetUpdate();
        QCOMPARE(ds->getItemStatus(1, 0), ItemStatus::NotModified);
        QCOMPARE(ds->getItemStatus(1, "descripcion"), ItemStatus::NotModified);
        // The price goes from 0 to 5 and then to 6. The original value is the one held at the last
        // resetUpdate, here the initial 0, and it must not move to 5 with the second edit.
        ds->setItem(1, "precio", dec("5"));
        QCOMPARE(ds->getItemStatus(1, 0), ItemStatus::DataModified);
        QVERIFY(same(ds->getItem(1, "precio", Buffer::Primary, true), dec("0")));   // original value
        ds->setItem(1, "precio", dec("6"));
        QVERIFY(same(ds->getItem(1, "precio", Buffer::Primary, true), dec("0")));   // still the first

        // Setting the only changed column back to NotModified clears the row.
        QCOMPARE(ds->setItemStatus(1, 3, Buffer::Primary, ItemStatus::NotModified), 1);
        // Column 3 is precio, the only one edited since resetUpdate. With no changed column left,
        // the row itself falls back to NotModified.
        QCOMPARE(ds->getItemStatus(1, 0), ItemStatus::NotModified);
        // A column marked by hand marks its row.
        QCOMPARE(ds->setItemStatus(1, 2, Buffer::Primary, ItemStatus::DataModified), 1);
        QCOMPARE(ds->getItemStatus(1, 0), ItemStatus::DataModified);
        // New describes a row, so it is refused for a single column.
        QCOMPARE(ds->setItemStatus(1, 2, Buffer::Primary, ItemStatus::New), -1);
        // A row set NotModified takes its current values as original.
        QCOMPARE(ds->setItemStatus(1, 0, Buffer::Primary, ItemStatus::NotModified), 1);
        // Setting the row status to NotModified acts like a resetUpdate of that one row: the
        // original price is now 6, no longer 0.
        QVERIFY(same(ds->getItem(1, "precio", Buffer::Primary, true), dec("6")));
        QCOMPARE(ds->getItemStatus(1, "descripcion"), ItemStatus::NotModified);
        // A row marked changed by hand has every column changed.
        QCOMPARE(ds->setItemStatus(1, 0, Buffer::Primary, ItemStatus::DataModified), 1);
        for (int c = 1; c <= ds->columnCount(); ++c) QCOMPARE(ds->getItemStatus(1, c), ItemStatus::DataModified);
        // New marks a row to be inserted only once it is edited.
        QCOMPARE(ds->setItemStatus(1, 0, Buffer::Primary, ItemStatus::New), 1);
        // The row had every column changed a moment ago, yet as New it drops out of the count
        // until the next edit.
        QCOMPARE(ds->modifiedCount(), 0L);
        QCOMPARE(ds->setItemStatus(7, 0, Buffer::Primary, ItemStatus::New), -1);
    }

    void deletedRowsGoToTheDeleteBuffer()
    {
        five();
        ds->insertRow(0);                       // a new row: simply dropped
        // The sixth row is still New, so no database row stands behind it and nothing needs to be
        // remembered for a later save.
        QCOMPARE(ds->deleteRow(6), 1);
        QCOMPARE(ds->deletedCount(), 0L);
        QCOMPARE(ds->deleteRow(2), 1);          // Manzana
        QCOMPARE(ds->deletedCount(), 1L);
        QCOMPARE(ids(*ds, Buffer::Delete), QList<qint64>({2}));
        // Rows below the deleted one move up, so position 2 now holds id 3. Code that deletes
        // several rows must allow for this.
        QCOMPARE(ids(*ds), QList<qint64>({1, 3, 4, 5}));
        QCOMPARE(ds->deleteRow(0), -1);
        // Four rows are left after the deletion, which makes 5 the first number past the end.
        QCOMPARE(ds->deleteRow(5), -1);
        ds->resetUpdate();
        // resetUpdate also empties the delete buffer, since after a commit those rows no longer
        // have to be deleted from the table.
        QCOMPARE(ds->deletedCount(), 0L);
    }

    void filterKeepsHiddenRowsAndBringsThemBack()
    {
        five();
        // setFilter only compiles and keeps the expression. The rows move between the buffers when
        // filter() is called.
        QCOMPARE(ds->setFilter("precio = 10.5"), 1);
        QCOMPARE(ds->filter(), 1);
        QCOMPARE(ids(*ds), QList<qint64>({1, 5}));
        QCOMPARE(ids(*ds, Buffer::Filter), QList<qint64>({2, 3, 4}));
        // Edits of hidden rows are kept and come back with them.
        ds->setItem(1, "descripcion", "pera nueva");
        // The new filter is tested against the hidden rows as well. Manzana, banana and ñandú
        // contain "an", while "pera nueva" and nuez do not, so 1 and 5 trade places with 2, 3 and
        // 4.
        QCOMPARE(ds->setFilter("lower (descripcion) like '%an%'"), 1);
        ds->filter();
        QCOMPARE(ids(*ds), QList<qint64>({2, 3, 4}));
        QCOMPARE(ds->modifiedCount(), 1L);     // the hidden edited row counts
        // A save visits the shown rows, then the hidden ones.
        QList<qint64> visited;
        // A RowRef names a buffer and a row within it, so both have to be passed on: row 1 occurs
        // once among the shown rows and once among the hidden ones.
        for (const rt::RowRef& r : ds->everyRow()) visited << ds->getItem(r.row, "id", r.buffer).toIntOr(0);
        QCOMPARE(visited, QList<qint64>({2, 3, 4, 1, 5}));
        // A bad expression leaves the filter in force.
        QVERIFY(ds->setFilter("lower (descripcion like") < 0);
        // A refused expression changes nothing, so the following filter() runs the earlier one
        // again and shows the same three rows.
        QCOMPARE(ds->filterExpression(), QString("lower (descripcion) like '%an%'"));
        QCOMPARE(ds->filter(), 1);
        QCOMPARE(ids(*ds), QList<qint64>({2, 3, 4}));
        // No filter: every row, in the order they had.
        QCOMPARE(ds->setFilter(""), 1);
        ds->filter();
        // Two filters have moved rows back and forth, yet the order is the one before the first of
        // them. Rows are not simply appended when they return.
        QCOMPARE(ids(*ds), QList<qint64>({1, 2, 3, 4, 5}));
        QCOMPARE(ds->getItemString(1, "descripcion"), QString("pera nueva"));
        QCOMPARE(ds->filteredCount(), 0L);
    }

    void searchTextGoesInThroughTheQuotingHelper()
    {
        five();
        // Text typed by a user cannot end the literal or add conditions.
        QCOMPARE(ds->setFilter("codigo = " + rt::quote(u"O'Hara")), 1);
        ds->filter();
        // The quote inside the name has to arrive as part of the value. Exactly the one row with
        // the code O'Hara may remain.
        QCOMPARE(ids(*ds), QList<qint64>({3}));
        QCOMPARE(ds->setFilter("codigo = " + rt::quote(u"x' or '1'='1")), 1);
        ds->filter();
        // The whole text is compared as one code, which no row has. Had the inner quotes ended the
        // literal, '1'='1' would have been true and all five rows would have stayed.
        QCOMPARE(ds->rowCount(), 0L);
    }

    // A filter that reads row numbers (getrow(), first(), a computed field
    // made of them) sees the rows in their order, not as they lie in memory.
    void filterReadsRowsInTheirOrder_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QList<qint64>>("kept");
        // After sorting by id descending the rows stand as 5, 4, 3, 2, 1, so the first two are ids
        // 5 and 4. In the order of insertion the result would have been 1 and 2.
        QTest::newRow("getrow") << "getrow() <= 2" << QList<qint64>{5, 4};
        QTest::newRow("first") << "id = first(id for all)" << QList<qint64>{5};
        // The field numero is getrow(), and row 3 is id 3. Numbers are those before filtering: if
        // rows were renumbered while the first two were being dropped, none would ever reach 3.
        QTest::newRow("computed field") << "numero = 3" << QList<qint64>{3};
    }
    void filterReadsRowsInTheirOrder()
    {
        QFETCH(QString, expression);
        QFETCH(QList<qint64>, kept);
        five();
        // Sorting first makes the row order differ from the order of insertion, without which the
        // two could not be told apart.
        ds->setSort("id D");
        ds->sort();
        QCOMPARE(ds->setFilter(expression), 1);
        ds->filter();
        QCOMPARE(ids(*ds), kept);
    }

    void sortOrdersRows_data()
    {
        QTest::addColumn<QString>("criteria");
        QTest::addColumn<QList<qint64>>("order");
        // The texts sort as the database's Spanish collation does.
        QTest::newRow("text ascending") << "descripcion A" << QList<qint64>{3, 2, 5, 4, 1};
        QTest::newRow("text descending") << "descripcion desc" << QList<qint64>{1, 4, 5, 2, 3};
        QTest::newRow("null first, then stable") << "precio asc" << QList<qint64>{3, 2, 4, 1, 5};
        // Rows 1 and 5 both cost 10.50 and keep their order in the descending sort too. Descending
        // reverses the comparison, not the finished list.
        QTest::newRow("null last descending") << "precio D" << QList<qint64>{1, 5, 4, 2, 3};
        QTest::newRow("two keys") << "precio D, id D" << QList<qint64>{5, 1, 4, 2, 3};
        QTest::newRow("without direction") << "codigo" << QList<qint64>{1, 5, 2, 4, 3};
        // The key is 0 for a null price or one above 5, which holds for ids 1, 3, 4 and 5, and 1
        // for id 2 at 3.00. Within the zeros the second key puts the higher id first.
        QTest::newRow("expression key") << "if(isnull(precio) or precio > 5, 0, 1) A, id D" << QList<qint64>{5, 4, 3, 1, 2};
    }
    void sortOrdersRows()
    {
        QFETCH(QString, criteria);
        QFETCH(QList<qint64>, order);
        five();
        // Like setFilter, setSort only stores the criteria; sort() is what orders the rows.
        QCOMPARE(ds->setSort(criteria), 1);
        QCOMPARE(ds->sort(), 1);
        QCOMPARE(ids(*ds), order);
    }

    void sortOfTextsAlikeButForCaseAccentsAndLength()
    {
        // Equal under the collation: the shorter first, then by character code.
        fill(*ds, {{1, "arroz 1", Value(), ""}, {2, "arroz", Value(), ""}, {3, "Arroz ", Value(), ""},
                   {4, "ARROZ", Value(), ""}, {5, "Árbol", Value(), ""}, {6, "Arroz", Value(), ""}});
        QCOMPARE(ds->setSort("descripcion A"), 1);
        QCOMPARE(ds->sort(), 1);
        // Árbol leads because b comes before r once the accent is set aside. The three five-letter
        // spellings follow by character code, ARROZ, Arroz, arroz, then "Arroz " with six
        // characters and "arroz 1" with seven.
        QCOMPARE(ids(*ds), (QList<qint64>{5, 4, 6, 2, 3, 1}));
        QCOMPARE(ds->setSort("descripcion D"), 1);
        QCOMPARE(ds->sort(), 1);
        // The exact reverse: length and character code belong to the comparison, so descending
        // turns them round as well. Only texts identical in every character count as ties and keep
        // their order.
        QCOMPARE(ids(*ds), (QList<qint64>{1, 3, 2, 6, 4, 5}));
    }

    // Rows given by description (null: no description), numbered 1.. in
    // that order, sorted ascending by description; ids in sorted order.
    void sortOfTextsByCollation_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<qint64>>("order");
        const QString apple = QString::fromUtf8("🍎");
        const QString wide = QString(QChar(0xFF21));   // a full-width A: weighed after every ASCII letter
        // Null and empty are distinct keys. Rows 2 and 5 are null, 3 and 6 are empty, and each
        // pair keeps its order of insertion.
        QTest::newRow("null, then empty, then texts")
            << QStringList{"b", QString(), "", "a", QString(), ""} << QList<qint64>{2, 5, 3, 6, 4, 1};
        // The plain n of "manana" weighs less than ñ, so it comes first. The next three differ
        // only in case and go by character code, and "mañaña" is last because its second ñ
        // outweighs an n.
        QTest::newRow("alike but for case and accents, by character code")
            << QStringList{"mañana", "Mañana", "MAÑANA", "manana", "mañaña"} << QList<qint64>{4, 3, 2, 1, 5};
        QTest::newRow("identical texts keep their order")
            << QStringList{"sal", "Sal", "sal", "azúcar", "sal"} << QList<qint64>{4, 2, 1, 3, 5};
        // The shared beginning is 32 characters long, so the texts differ only after a long equal
        // stretch. A sort that compares just a leading part of each text would leave them in the
        // wrong order.
        const QString prefix = QStringLiteral("Galletitas de agua sin sal 12 x ");
        QTest::newRow("a long shared beginning, the shorter first")
            << QStringList{prefix + "200 g", prefix + "20", prefix + "200", prefix + "1", prefix}
            << QList<qint64>{5, 4, 2, 3, 1};
        // After z come 中, the emoji and the full-width A. That is the order of their UTF-16 units,
        // 4E2D, D83C and FF21; by whole code points the emoji at 1F34E would come last.
        QTest::newRow("characters weighed past 16 bits and emojis")
            << QStringList{wide + "b", "z", apple + "a", wide, apple, QString::fromUtf8("中"), "ñ", "n", "o"}
            << QList<qint64>{8, 7, 9, 2, 6, 5, 3, 4, 1};
        // Texts of seven, eight and nine characters lie on both sides of the boundary. The two of
        // eight differ only in case, so the capitals win by character code, and length decides the
        // rest.
        QTest::newRow("the end of a text on a multiple of eight characters")
            << QStringList{"abcdefgh", "abcdefg", "abcdefghi", "ABCDEFGH"} << QList<qint64>{2, 4, 1, 3};
    }
    void sortOfTextsByCollation()
    {
        QFETCH(QStringList, texts);
        QFETCH(QList<qint64>, order);
        for (int i = 0; i < texts.size(); ++i) {
            const long r = ds->insertRow(0);
            ds->setItem(r, "id", i + 1);
            // A null text leaves the item unset, and descripcion has no initial value, so it stays
            // null. An empty text is set and stays apart from null in the sort.
            if (!texts[i].isNull()) ds->setItem(r, "descripcion", texts[i]);
        }
        QCOMPARE(ds->setSort("descripcion A"), 1);
        QCOMPARE(ds->sort(), 1);
        QCOMPARE(ids(*ds), order);
    }

    // Many rows of texts that differ late, in case, accents and length,
    // with nulls: every sort criterion orders them as a stable sort by the
    // collation comparison of one pair of items at a time does.
    void sortAgreesWithTheCollationComparison_data()
    {
        // The criteria are also read by the test itself, which looks for their column names,
        // directions and comma. A new row must keep this spelling and use only these two columns.
        QTest::addColumn<QString>("criteria");
        QTest::newRow("text") << "descripcion A";
        QTest::newRow("text, then a number") << "descripcion A, precio D";
        QTest::newRow("text descending") << "descripcion D";
        QTest::newRow("number, then text") << "precio A, descripcion A";
    }
    void sortAgreesWithTheCollationComparison()
    {
        QFETCH(QString, criteria);
        const QStringList pieces = {"a", "A", QString::fromUtf8("á"), QString::fromUtf8("Á"), "n", QString::fromUtf8("ñ"),
                                    QString::fromUtf8("Ñ"), "o", " ", "Galletitas de agua ", QString::fromUtf8("🍎"),
                                    QString::fromUtf8("中"), QString(QChar(0xFF21)), "z", "10", "9"};
        // The fixed seed gives the same rows on each run, so a failure can be repeated.
        QRandomGenerator random(7);
        struct Item {
            qint64 id;
            Value text, price;
        };
        QList<Item> items;
        for (int i = 1; i <= 3000; ++i) {
            QString t;
            // Joins zero to five pieces. With so few pieces many texts are equal, or equal but for
            // case or accent, which is where a fast sort could stray from the comparison.
            for (int k = int(random.bounded(6)); k > 0; --k) t += pieces[int(random.bounded(int(pieces.size())))];
            const long r = ds->insertRow(0);
            ds->setItem(r, "id", i);
            // About one description in twenty is left null.
            if (random.bounded(20) != 0) ds->setItem(r, "descripcion", t);
            // Only four prices, 0 to 3, over 3000 rows: ties are frequent, so the second key and
            // the stability of the sort really decide the result.
            ds->setItem(r, "precio", Decimal(qint64(random.bounded(4))));
        }
        // The values are read back from the store, so the reference sort compares what was stored
        // and not what was given. Rows were appended with ids 1, 2, 3 and so on, which is why the
        // row number serves as the id.
        for (long r = 1; r <= ds->rowCount(); ++r)
            items.append({r, ds->getItem(r, "descripcion"), ds->getItem(r, "precio")});
        const bool textFirst = criteria.startsWith("descripcion");
        const bool textDown = criteria.startsWith("descripcion D");
        const bool priceDown = criteria.contains("precio D");
        // Must be a stable sort, as rows equal in every key have to stay in the order of insertion
        // for the lists to agree.
        std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
            const int t = rt::detail::compareForSort(a.text, b.text) * (textDown ? -1 : 1);
            const int p = rt::detail::compareForSort(a.price, b.price) * (priceDown ? -1 : 1);
            // The first key is whichever column the criteria begin with. Price counts as the
            // second key only when there is a comma; otherwise it is 0 and the tie is left to
            // stability.
            const int first = textFirst ? t : p, second = textFirst ? (criteria.contains(',') ? p : 0) : t;
            return first != 0 ? first < 0 : second < 0;
        });
        QList<qint64> expected;
        for (const Item& it : items) expected << it.id;
        QCOMPARE(ds->setSort(criteria), 1);
        QCOMPARE(ds->sort(), 1);
        QCOMPARE(ids(*ds), expected);
    }

    void sortCriteriaErrorsAndDefault()
    {
        five();
        QCOMPARE(ds->setSort("id D"), 1);
        QCOMPARE(ds->setSort("nada A"), -1);          // criteria in force stay
        QCOMPARE(ds->setSort("if(id > , 1) A"), -1);
        ds->sort();
        // Both refused criteria left "id D" in force, so the rows come out in descending order of
        // id.
        QCOMPARE(ids(*ds), QList<qint64>({5, 4, 3, 2, 1}));
        // Empty criteria do not mean unsorted: the definition declares "descripcion A", and that
        // takes over again.
        QCOMPARE(ds->setSort(""), 1);                 // the declared sort
        ds->sort();
        QCOMPARE(ids(*ds), QList<qint64>({3, 2, 5, 4, 1}));
    }

    // Sorted once, the rows are ordered again by the next sort when a sorted
    // column changed (also one of a row the filter hides), and stay as they
    // stand when only other columns did.
    void sortAfterAnEditOrdersAgainOnlyWhenASortedColumnChanged()
    {
        five();
        QCOMPARE(ds->setSort("descripcion A, id A"), 1);
        ds->sort();
        QCOMPARE(ids(*ds), QList<qint64>({3, 2, 5, 4, 1}));
        // Row 1 is id 3 after the sort. Neither precio nor codigo is a sort key, so the order must
        // stand.
        ds->setItem(1, "precio", Value(99));
        ds->setItem(1, "codigo", QStringLiteral("zz"));
        ds->sort();
        QCOMPARE(ids(*ds), QList<qint64>({3, 2, 5, 4, 1}));
        // With "zzz" the row has to go from first to last, so the store may not rely on having
        // sorted by these criteria before.
        ds->setItem(1, "descripcion", QStringLiteral("zzz"));
        ds->sort();
        QCOMPARE(ids(*ds), QList<qint64>({2, 5, 4, 1, 3}));
        ds->setFilter("id <> 2");
        ds->filter();
        // Row 1 of the filter buffer is id 2, the only row hidden. Its new text places it after
        // "zzz" although it is not shown while the sort runs.
        ds->setFilteredItem(1, "descripcion", QStringLiteral("zzzz"));
        ds->sort();
        ds->setFilter("");
        ds->filter();
        // No sort follows the removal of the filter, so id 2 can be last only because the sort
        // above had already placed it among all the rows.
        QCOMPARE(ids(*ds), QList<qint64>({5, 4, 1, 3, 2}));
    }

    void sortReachesFilteredRows()
    {
        five();
        ds->setFilter("id <> 3");
        ds->filter();
        ds->setSort("id D");
        ds->sort();
        QCOMPARE(ids(*ds), QList<qint64>({5, 4, 2, 1}));
        ds->setFilter("");
        ds->filter();
        // Id 3 returns between 4 and 2 without another sort, which shows that the hidden row was
        // ordered together with the visible ones.
        QCOMPARE(ids(*ds), QList<qint64>({5, 4, 3, 2, 1}));
    }

    void findRows_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<long>("start");
        QTest::addColumn<long>("end");
        QTest::addColumn<long>("found");
        QTest::newRow("id") << "id = 4" << 1L << 5L << 4L;
        QTest::newRow("no blanks") << "id=4" << 1L << 5L << 4L;
        QTest::newRow("decimal column, int constant") << "precio = 3" << 1L << 5L << 2L;
        // Row 1 matches too, but the search starts at row 2 and so finds row 5. Both conditions
        // must hold for the same row.
        QTest::newRow("two equalities") << "precio=10.50 and codigo='A1'" << 2L << 5L << 5L;
        QTest::newRow("quoted text") << "codigo=" + rt::quote(u"O'Hara") << 1L << 5L << 3L;
        QTest::newRow("none") << "id = 99" << 1L << 5L << 0L;
        QTest::newRow("null item is never equal") << "precio = 0" << 1L << 5L << 0L;
        QTest::newRow("outside the range") << "id = 4" << 1L << 3L << 0L;
        QTest::newRow("end past the rows") << "id = 5" << 2L << 99L << 5L;
        // A start greater than the end searches upwards. Rows 1 and 5 both match, and the first
        // one met from below is 5.
        QTest::newRow("backwards") << "precio = 10.5" << 5L << 1L << 5L;
        // A start past the last row is brought back to it, in the same way as an end past the rows
        // above.
        QTest::newRow("backwards from past the end") << "precio = 10.5" << 99L << 2L << 5L;
        QTest::newRow("backwards stops at end") << "id = 1" << 5L << 2L << 0L;
        QTest::newRow("general expression") << "lower (descripcion) like 'man%'" << 1L << 5L << 2L;
        // Comparing a text column with a number is a search without a match, giving 0. Only an
        // expression that cannot be compiled gives a negative result.
        QTest::newRow("text against number") << "codigo = 1" << 1L << 5L << 0L;
        QTest::newRow("bad expression") << "id =" << 1L << 5L << -1L;
        QTest::newRow("unknown column") << "nada = 1" << 1L << 5L << -1L;
    }
    void findRows()
    {
        QFETCH(QString, expression);
        QFETCH(long, start);
        QFETCH(long, end);
        QFETCH(long, found);
        five();
        const long r = ds->find(expression, start, end);
        // Any negative number counts as an error here, while 0 must be matched exactly because it
        // means "not found".
        if (found < 0) QVERIFY(r < 0);
        else QCOMPARE(r, found);
    }

    // The quick path of "col = constant" finds gives what the evaluator gives.
    void quickEqualitiesAgreeWithTheEvaluator_data()
    {
        QTest::addColumn<QString>("expression");
        // True when simpleEqualities is expected to recognise the expression as column = constant,
        // alone or joined by "and". False means it has to be left to the general evaluator.
        QTest::addColumn<bool>("quick");
        QTest::newRow("int") << "id = 2" << true;
        QTest::newRow("negative") << "id = -2" << true;
        QTest::newRow("decimal") << "precio = 10.50" << true;
        QTest::newRow("decimal vs int") << "precio = 3" << true;
        QTest::newRow("number column, double") << "cantidad = 1" << true;
        QTest::newRow("text") << "codigo = 'A1'" << true;
        QTest::newRow("text with escape") << "codigo = 'O~'Hara'" << true;
        QTest::newRow("text, other case") << "codigo = 'a1'" << true;
        QTest::newRow("double quotes") << "codigo = \"B2\"" << true;
        QTest::newRow("conjunction") << "id = 1 AND codigo = 'A1'" << true;
        QTest::newRow("parentheses") << "(id = 1) and (codigo = 'A1')" << true;
        // The right side is not a literal but reads no column, so it can be worked out beforehand
        // and still counts as a constant.
        QTest::newRow("constant part") << "id = 1 + 1" << true;
        QTest::newRow("computed field") << "linea = 4" << false;
        QTest::newRow("text column vs number") << "codigo = 1" << false;
        QTest::newRow("or") << "id = 1 or id = 2" << false;
        QTest::newRow("other operator") << "id >= 2" << false;
        // The constant is a text and the column a date, a pair the quick path does not take on.
        QTest::newRow("date column") << "fecha = '2024-01-01'" << false;
    }
    void quickEqualitiesAgreeWithTheEvaluator()
    {
        QFETCH(QString, expression);
        QFETCH(bool, quick);
        five();
        const rt::DataObjectDef& def = *ds->definition();
        const rt::Expression e = rt::detail::compileFor(def, expression);
        QVERIFY(e.isValid());
        const auto eq = rt::detail::simpleEqualities(def, e);
        QCOMPARE(bool(eq), quick);
        // An expression without simple equalities has no second result to compare; that it was
        // turned down is the whole check.
        if (!eq) return;
        // The context works on plain pointers, so owned keeps the rows alive for as long as rows
        // and ctx are in use.
        std::vector<rt::detail::RowPtr> owned;
        std::vector<rt::detail::Row*> rows;
        for (long r = 1; r <= ds->rowCount(); ++r) {
            auto row = rt::detail::Row::create(size_t(ds->columnCount()));
            // Columns are numbered from 1 in the store but lie from 0 in the values of a row.
            for (int c = 1; c <= ds->columnCount(); ++c) row->values[size_t(c - 1)] = ds->getItem(r, c);
            // The plain pointer has to be taken before the next line moves the ownership away.
            rows.push_back(row.get());
            owned.push_back(std::move(row));
        }
        rt::detail::ExpressionCache cache;
        // The cache is tied to the definition before the context that uses it is built.
        cache.reset(&def);
        rt::detail::RowsContext ctx(def, rows, cache);
        for (size_t i = 0; i < rows.size(); ++i)
            QCOMPARE(rt::detail::matches(*rows[i], *eq), e.isTrue(ctx, int(i + 1)));
    }

    // Over many rows finds go through an index; after every kind of change
    // they give what the evaluator gives ("... or 1 = 0" takes the general path).
    void indexedFindsAgreeWithTheEvaluator()
    {
        QString text;
        // The fields are id, description, price from 0 to 12, two empty ones for cantidad and
        // fecha, and a code from c0 to c4. Ids are unique while prices and codes repeat, so both
        // single and multiple matches occur.
        for (int i = 1; i <= 1500; ++i)
            text += QStringLiteral("%1\tp%2\t%3\t\t\tc%4\n").arg(i).arg(i % 7).arg(i % 13).arg(i % 5);
        QCOMPARE(ds->importString(text), 1500L);
        ds->resetUpdate();
        auto agree = [&](const char* step) {
            const QStringList finds = {"id = 1", "id = 1500", "id = 750", "precio = 3", "precio = 3.00",
                                       "codigo = 'c2'", "codigo = 'c2' and precio = 4", "id = 9999"};
            // The ranges cover an end past the rows, a partial range, two backward searches and a
            // single row.
            const QList<QPair<long, long>> ranges = {{1, 99999}, {700, 1500}, {1500, 1}, {760, 2}, {3, 3}};
            for (const QString& f : finds)
                for (const auto& [from, to] : ranges) {
                    const long quick = ds->find(f, from, to);
                    // Adding "or 1 = 0" does not change which rows match, but an expression with
                    // "or" is no simple equality, so this find is answered by the evaluator.
                    const long general = ds->find("(" + f + ") or 1 = 0", from, to);
                    // QFAIL returns only from the lambda. The message therefore names the step,
                    // the expression and the range that disagreed.
                    if (quick != general)
                        QFAIL(qPrintable(QStringLiteral("%1: %2 from %3 to %4 gives %5, the evaluator %6")
                                             .arg(step, f).arg(from).arg(to).arg(quick).arg(general)));
                }
        };
        agree("loaded");
        ds->setSort("precio D, id A");
        ds->sort();
        agree("sorted");
        QCOMPARE(ds->setFilter("precio <> 4 or id > 1400"), 1);
        ds->filter();
        QVERIFY(ds->filteredCount() > 0);
        agree("filtered");
        // The sort has moved the row, so it is looked up first. Afterwards "id = 1500" must find
        // nothing, which would go wrong if the old value were still indexed.
        ds->setItem(ds->find("id = 1500", 1, ds->rowCount()), "id", 4000);
        ds->setItem(10, "codigo", "c2");
        agree("items set");
        ds->insertRow(5);
        // The id 750 now exists twice, at row 5 and at its older place further down. Searches from
        // the top and from the bottom must therefore give different rows.
        ds->setItem(5, "id", 750);
        ds->deleteRow(20);
        agree("inserted and deleted");
        ds->setFilter("");
        ds->filter();
        // The hidden rows are back and row numbers have shifted again, so positions remembered
        // from the filtered state would now be wrong.
        agree("filter removed");
    }

    void evaluateAndComputedFields()
    {
        five();
        // 10.50 + 3.00 + 7.25 + 10.50 makes 31.25; the null price of row 3 is left out of the sum
        // and does not make it null.
        QVERIFY(same(ds->computedValue("total", 1), dec("31.25")));
        // Row 0 is accepted because the field depends on no single row: it doubles a total over
        // all of them.
        QVERIFY(same(ds->computedValue("doble", 0), dec("62.50")));   // a field naming a field
        QVERIFY(ds->computedValue("nada", 1).isNull());
        // The product keeps the two decimals of the price, hence "21.00" and not "21".
        QCOMPARE(ds->evaluate("precio * 2", 1).toString(), QString("21.00"));
        QVERIFY(ds->evaluate("precio * 2", 3).isNull());              // null item
        // evaluate gives null for a broken expression just as it does for a null item.
        // checkExpression tells them apart: it returns a message, or an empty text when the
        // expression is sound.
        QVERIFY(ds->evaluate("precio *", 1).isNull());
        QVERIFY(!ds->checkExpression("precio *").isEmpty());
        QVERIFY(ds->checkExpression("linea + 1").isEmpty());
        // The last two arguments are the current page and the page count, 2 and 3, which page()
        // and pageCount() give back. Joined to a text, the numbers turn into text.
        QCOMPARE(ds->evaluate("'Pag. ' + page() + '/ ' + pageCount()", 1, 2, 3).toString(), QString("Pag. 2/ 3"));
    }

    void todayIsTheWorkstationClock()
    {
        // Expressions of the store read today() from the clock the program
        // (and a test) sets, as the windows' own dates do.
        five();
        // Sixty days after 1 April 2024 is 31 May. Rows 1 and 2 lie one day before that limit and
        // exactly on it.
        rt::test::setClock(QDateTime(QDate(2024, 4, 1), QTime(9, 0)));
        ds->setItem(1, "fecha", QDate(2024, 5, 30));
        ds->setItem(2, "fecha", QDate(2024, 5, 31));
        QCOMPARE(ds->evaluate("today()", 1).toDate(), QDate(2024, 4, 1));
        // Expires within 60 days: red.
        const QString expiry = "if(relativedate(today(),60) >  fecha, RGB(255,0,0), RGB(255,255,255))";
        // 30 May is before the limit, giving red, RGB(255,0,0), which is 255. 31 May is not, so
        // row 2 gets white, 255 + 255 * 256 + 255 * 65536 = 16777215.
        QCOMPARE(ds->evaluate(expiry, 1).toInt(), 255);
        QCOMPARE(ds->evaluate(expiry, 2).toInt(), 16777215);
        QCOMPARE(ds->find("fecha < relativedate(today(), 60)", 1, 5), 1L);
        rt::test::advanceClock(24 * 3600);
        // One day later the limit is 1 June and row 2 matches as well. The same expression was
        // used a moment ago, so the value of today() may not be kept from one find to the next.
        QCOMPARE(ds->find("fecha < relativedate(today(), 60)", 2, 5), 2L);
        // The clock outlives the store of this test, so it has to be put back or later tests would
        // go on with the date of 2024.
        rt::test::resetClock();
        QCOMPARE(ds->evaluate("today()", 1).toDate(), QDate::currentDate());
    }

    void selection()
    {
        five();
        // Row 0 addresses all rows at once, both for selecting and for clearing.
        QCOMPARE(ds->selectRow(0, true), 1);
        for (long r = 1; r <= 5; ++r) QVERIFY(ds->isSelected(r));
        QCOMPARE(ds->selectRow(0, false), 1);
        QCOMPARE(ds->getSelectedRow(0), 0L);
        ds->selectRow(2, true);
        ds->selectRow(4, true);
        QCOMPARE(ds->getSelectedRow(0), 2L);
        // The search begins after the row given, so passing the last result back in walks through
        // the selection: 0 gives 2, 2 gives 4, and 4 gives 0, the end.
        QCOMPARE(ds->getSelectedRow(2), 4L);
        QCOMPARE(ds->getSelectedRow(4), 0L);
        QCOMPARE(ds->selectRow(6, true), -1);
        QVERIFY(!ds->isSelected(0));
        QVERIFY(!ds->isSelected(9));
    }

    void importResultCodes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<long>("startRow");
        QTest::addColumn<long>("endRow");
        QTest::addColumn<int>("startColumn");
        QTest::addColumn<int>("dwStartColumn");
        QTest::addColumn<long>("result");
        const QString block = "Id\tDescripción\tPrecio\r\n7\tuva\t1.234,50\r\n8\tkiwi\t2.5\r\n9\tlima\t\r\n";
        QTest::newRow("rows after the heading") << block << 2L << 0L << 1 << 1 << 3L;
        QTest::newRow("up to an end row") << block << 2L << 3L << 1 << 1 << 2L;
        QTest::newRow("end row past the text") << block << 3L << 40L << 1 << 1 << 2L;
        QTest::newRow("heading only") << QString("Id\tDescripción\tPrecio\r\n") << 2L << 0L << 1 << 1 << -1L;
        QTest::newRow("empty text") << QString() << 1L << 0L << 1 << 1 << -1L;
        // A start beyond the text is treated like an empty text, -1, while a start of 0 or an end
        // before the start is a wrong argument, -3.
        QTest::newRow("start row past the end") << block << 9L << 0L << 1 << 1 << -1L;
        QTest::newRow("start row 0") << block << 0L << 0L << 1 << 1 << -3L;
        QTest::newRow("end before start") << block << 3L << 2L << 1 << 1 << -3L;
        QTest::newRow("no such column") << block << 2L << 0L << 1 << 9 << -3L;
        QTest::newRow("text in a number column") << block << 1L << 0L << 1 << 1 << -4L;
        QTest::newRow("fraction in a long column") << QString("1.5\tx\n") << 1L << 0L << 1 << 1 << -4L;
        // The last argument makes column 4 the first to be filled, so 1 goes into cantidad and
        // "mañana" into the date column fecha, which refuses it.
        QTest::newRow("bad date") << QString("1\tmañana\n") << 1L << 0L << 1 << 4 << -4L;
    }
    void importResultCodes()
    {
        QFETCH(QString, text);
        QFETCH(long, startRow);
        QFETCH(long, endRow);
        QFETCH(int, startColumn);
        QFETCH(int, dwStartColumn);
        QFETCH(long, result);
        fill(*ds, {{1, "pera", dec("1"), QString()}});
        QCOMPARE(ds->importString(text, startRow, endRow, startColumn, 0, dwStartColumn), result);
        // Negative results are codes and not counts, so they are raised to 0 before being added to
        // the one row already there.
        QCOMPARE(ds->rowCount(), 1 + std::max(result, 0L));   // a failed import adds nothing
    }

    // Numbers as a spreadsheet copies them: either separator, with or
    // without grouping; a group mark out of place is no number.
    void importReadsNumbers_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");   // "" when refused
        QTest::newRow("comma point, dot groups") << "1.234,50" << "1234.5";
        QTest::newRow("dot point, comma groups") << "-1,234,567.5" << "-1234567.5";
        QTest::newRow("comma point") << "1234,5" << "1234.5";
        // A decimal sign can occur only once, so a repeated dot must be a group mark.
        QTest::newRow("groups only") << "1.234.567" << "1234567";
        // The dot stands before two digits where a group needs three, so the field is refused
        // rather than read as 1234.5.
        QTest::newRow("group mark out of place") << "12.34,5" << "";
        QTest::newRow("two points") << "1,2,3.4.5" << "";
    }
    void importReadsNumbers()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        const auto v = rt::detail::importField(field, rt::Type::Decimal);
        // Here v is optional: empty means the field was refused, which is not the same as a field
        // read as null.
        if (value.isEmpty()) QVERIFY(!v);
        else QVERIFY2(v && same(*v, dec(qPrintable(value))), qPrintable(v ? v->debugText() : QString("refused")));
    }

    void importedRowsAreNewAndTyped()
    {
        // The first line has a tab inside quotes, the second doubled quotes inside quotes, and the
        // third quotes around only part of the field, which stay as text. The third line also has
        // a seventh field, one more than the store has columns.
        const QString block = "7\t\"uva\tblanca\"\t1.234,50\t3\t05/03/2024\r\n"
                              "8\t\"dice \"\"hola\"\"\"\t2.5\r\n"
                              "9\t\"Super\" marca\t\t\t\t\textra\r\n";
        QCOMPARE(ds->importString(block), 3L);
        QCOMPARE(ds->rowCount(), 3L);
        QVERIFY(same(ds->getItem(1, "id"), Value(7)));
        QCOMPARE(ds->getItemString(1, "descripcion"), QString("uva\tblanca"));
        QVERIFY(same(ds->getItem(1, "precio"), dec("1234.50")));
        QVERIFY(same(ds->getItem(1, "cantidad"), Value(3.0)));
        // The text 05/03/2024 is read with the day first, as 5 March.
        QCOMPARE(ds->getItemDate(1, "fecha"), QDate(2024, 3, 5));
        QCOMPARE(ds->getItemString(2, "descripcion"), QString("dice \"hola\""));
        QVERIFY(same(ds->getItem(2, "precio"), dec("2.5")));
        QVERIFY(same(ds->getItem(2, "cantidad"), Value(1.0)));      // not imported: the initial value
        QCOMPARE(ds->getItemString(3, "descripcion"), QString("\"Super\" marca"));
        // An empty field sets null even though precio has the initial value 0. This differs from
        // row 2, whose line ends early and leaves cantidad at its initial value.
        QVERIFY(ds->getItem(3, "precio").isNull());                 // empty field
        for (long r = 1; r <= 3; ++r) QCOMPARE(ds->getItemStatus(r, 0), ItemStatus::NewModified);
        QCOMPARE(ds->getItemStatus(1, "descripcion"), ItemStatus::DataModified);
        // A field that was empty does not mark its column as changed, although the row as a whole
        // is NewModified.
        QCOMPARE(ds->getItemStatus(3, "precio"), ItemStatus::NotModified);
        // Into columns from the third on, from the second field on.
        QCOMPARE(ds->importString("x\t4,75\t2\n", 1, 0, 2, 0, 3), 1L);
        QVERIFY(same(ds->getItem(4, "precio"), dec("4.75")));
        QVERIFY(same(ds->getItem(4, "cantidad"), Value(2.0)));
        QVERIFY(ds->getItem(4, "id").isNull());
    }

    void rowsMoveWithinAndBetweenStores()
    {
        five();
        // Within the primary buffer: rows 1-2 before row 5.
        QCOMPARE(ds->rowsMove(1, 2, Buffer::Primary, ds.get(), 5, Buffer::Primary), 1);
        // The target row is counted before anything is taken out: rows 1 and 2 land in front of id
        // 5, which stood at row 5.
        QCOMPARE(ids(*ds), QList<qint64>({3, 4, 1, 2, 5}));
        // To the delete buffer of the same store: statuses kept.
        QCOMPARE(ds->rowsMove(5, 5, Buffer::Primary, ds.get(), 0, Buffer::Delete), 1);
        QCOMPARE(ids(*ds, Buffer::Delete), QList<qint64>({5}));
        QCOMPARE(ds->getItemStatus(1, 0, Buffer::Delete), ItemStatus::NotModified);
        // To another store: new rows there.
        DataStore other;
        QVERIFY(other.setDataObject("t_lista"));
        // Rows 2 and 3 are ids 4 and 1 by now. Target row 0 appends them in the order they had.
        QCOMPARE(ds->rowsMove(2, 3, Buffer::Primary, &other, 0, Buffer::Primary), 1);
        QCOMPARE(ids(*ds), QList<qint64>({3, 2}));
        QCOMPARE(ids(other), QList<qint64>({4, 1}));
        // The row was unmodified in its old store, but the table behind the new one does not know
        // it, so there it is a row to be inserted.
        QCOMPARE(other.getItemStatus(1, 0), ItemStatus::NewModified);
        // Only two rows are left in the source, so row 3 does not exist and the move is refused.
        QCOMPARE(ds->rowsMove(3, 3, Buffer::Primary, &other, 0, Buffer::Primary), -1);
        QCOMPARE(ds->rowsMove(1, 1, Buffer::Primary, nullptr, 0, Buffer::Primary), -1);
    }

    void rowIdsStayWithTheirRows()
    {
        // Two rows alike in every item: only their ids tell them apart.
        fill(*ds, {{7, "maza", dec("1.00"), "X"}, {2, "arroz", dec("2.00"), "Y"}, {7, "maza", dec("1.00"), "X"}});
        const qint64 first = ds->rowId(1), twin = ds->rowId(3), other = ds->rowId(2);
        QVERIFY(first > 0 && twin > 0 && other > 0);
        QVERIFY(first != twin && first != other && twin != other);
        // 0 is the answer for a row that does not exist, and real ids are positive, so 0 can never
        // be mistaken for one.
        QCOMPARE(ds->rowId(0), qint64(0));
        QCOMPARE(ds->rowId(4), qint64(0));
        QCOMPARE(ds->rowOfId(0), 0L);

        ds->setFilter("descripcion = 'maza'");
        ds->filter();
        QCOMPARE(ds->rowOfId(first), 1L);
        QCOMPARE(ds->rowOfId(twin), 2L);
        // rowOfId looks in one buffer only, the primary one unless told otherwise. A filtered row
        // has kept its id but is found only when its own buffer is named.
        QCOMPARE(ds->rowOfId(other), 0L);                     // not in the primary buffer
        QCOMPARE(ds->rowOfId(other, Buffer::Filter), 1L);
        QCOMPARE(ds->rowId(1, Buffer::Filter), other);

        ds->setFilter("");
        ds->filter();
        QVERIFY(ds->setSort("descripcion A, id A") == 1);
        ds->sort();                                           // arroz, maza, maza (stable)
        QCOMPARE(ds->rowOfId(other), 1L);
        // Both rows have id 7 and the same text, so the sort keys tie and the stable order keeps
        // first ahead of twin.
        QCOMPARE(ds->rowOfId(first), 2L);
        QCOMPARE(ds->rowOfId(twin), 3L);

        // Deletion and moves within the store keep the id.
        ds->deleteRow(2);
        QCOMPARE(ds->rowOfId(first), 0L);
        QCOMPARE(ds->rowOfId(first, Buffer::Delete), 1L);
        QCOMPARE(ds->rowOfId(twin), 2L);
        // Brings the deleted row back in front of row 1, still under the id it had before the
        // deletion.
        QCOMPARE(ds->rowsMove(1, 1, Buffer::Delete, ds.get(), 1, Buffer::Primary), 1);
        QCOMPARE(ds->rowOfId(first), 1L);
        QCOMPARE(ds->rowsMove(1, 1, Buffer::Primary, ds.get(), 0, Buffer::Primary), 1);
        // The move to row 0 took it from the top to the end, behind arroz and twin, so it is now
        // third.
        QCOMPARE(ds->rowOfId(first), 3L);

        // Rows new to the store, and rows moved into another one, get fresh ids.
        const long added = ds->insertRow(1);
        const qint64 fresh = ds->rowId(added);
        QVERIFY(fresh != first && fresh != twin && fresh != other);
        // The row inserted at the top pushes the others down by one, from 3 to 4; the id follows
        // the row and not the position.
        QCOMPARE(ds->rowOfId(first), 4L);
        DataStore target;
        QVERIFY(target.setDataObject("t_lista"));
        // The target gets a row of its own first, so that the id given to the arriving row can be
        // checked against one already in use.
        target.insertRow(0);
        const qint64 kept = target.rowId(1);
        QCOMPARE(ds->rowsMove(4, 4, Buffer::Primary, &target, 0, Buffer::Primary), 1);
        QCOMPARE(ds->rowOfId(first), 0L);
        QVERIFY(target.rowId(2) != kept);
        QCOMPARE(target.rowOfId(kept), 1L);

        // Ids are never given twice, a reset or a retrieve between.
        ds->reset();
        QCOMPARE(ds->rowOfId(twin), 0L);
        ds->insertRow(0);
        // reset drops the rows but does not restart the numbering, so an id held from before can
        // never point to a row added later.
        QVERIFY(ds->rowId(1) > fresh);
    }

    void notificationsBracketEveryChangeOfTheRowSet()
    {
        Probe p;
        QVERIFY(p.setDataObject("t_lista"));
        // Setting the data object may itself notify, so counting starts from here.
        const int base = p.resets;
        p.insertRow(0);
        p.setItem(1, "id", 1);
        p.insertRow(0);
        p.deleteRow(2);
        p.setFilter("id = 1");
        p.filter();
        p.sort();
        p.importString("5\tx\n");
        p.reset();
        // The seven are two inserts, one delete, filter, sort, import and reset. setItem and
        // setFilter leave the set of rows as it is and open no bracket.
        QCOMPARE(p.resets - base, 7);
        // Only the explicit setItem counts. Initial values and imported fields arrive within a
        // bracket and are not announced item by item.
        QCOMPARE(p.changes, 1);
        QVERIFY(!p.bracketOpen);
    }

    void withoutADataObject()
    {
        DataStore none;
        // A failed setDataObject leaves the store without a definition. Each call after it has to
        // return its error code or an empty result instead of reaching for columns.
        QVERIFY(!none.setDataObject("t_no_existe"));
        QCOMPARE(none.dataObject(), QString());
        QCOMPARE(none.insertRow(0), -1L);
        QCOMPARE(none.setTransObject(nullptr), -1);
        QCOMPARE(none.retrieve(), -1L);
        QCOMPARE(none.rowCount(), 0L);
        QVERIFY(none.getItem(1, 1).isNull());
        QVERIFY(none.find("id = 1", 1, 1) < 0);
        // The code is -3, the one for wrong arguments, and not the -1 that stands for an empty
        // text.
        QCOMPARE(none.importString("1\n"), -3L);
        QCOMPARE(none.groupCalc(), -1);
        // Changing to an unknown data object drops the rows.
        five();
        // The old rows cannot stay, because the definition their columns belonged to is no longer
        // set.
        QVERIFY(!ds->setDataObject("t_no_existe"));
        QCOMPARE(ds->rowCount(), 0L);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The .moc file is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDataStore)
#include "tst_datastore.moc"
