// The expression evaluator: every expression the windows use, the null and
// type rules, like, aggregates, malformed text; the quoting helper; display
// formats and typed numbers.
#include "runtime/expr/expression.h"
#include "runtime/expr/format.h"
#include "runtime/expr/quote.h"
#include "runtime/expr/table_context.h"

#include <QRandomGenerator>
#include <QTest>

using rt::Decimal;
using rt::Value;

using Row = QList<QPair<QString, Value>>;
using Rows = QList<Row>;
// Table-driven checks of the expression evaluator, its quoting helper and its display formats.
// Each "_data" slot fills a table of cases, and the slot of the same name runs once per row and
// fetches the columns by name. Expression cases travel as text plus rows: contextOf() turns the
// rows into a table context, the context compiles the text against its column names, and the
// result is evaluated at a row number counted from 1. Results are compared by kind as well as
// value. The metatype declarations let Value and Rows be stored as table columns, so they must
// precede their use there. Contexts are built inside each test function, so no test depends on
// another having run.
Q_DECLARE_METATYPE(rt::Value)
Q_DECLARE_METATYPE(Rows)

namespace {

// Stored rows are positional: a value belongs to the column at the same index here, and each row
// is sized to this list. A column used in a new case must be added first, while 'costo_x' has to
// stay out because a malformed case relies on it being unknown.
const QStringList kColumns = {
    "descripcion", "nombre", "idproducto", "idproveedor", "corregir", "fecha", "id", "codigo",
    "cod_producto_prov", "habilitado", "agregar", "costoactual", "costoant", "dias",
    "fec_vencimiento", "sin_cargo", "pp", "costo_producto", "costo1", "precio", "cantidad",
    "preciosinganancia", "margen", "total", "saldo", "tipo", "lista", "preciouno", "preciodos",
    "preciotres", "preciocuatro", "unidadporcaja", "texto", "color",
};

// The parse result is dereferenced unchecked, so the argument must be valid decimal text. Going
// through text also keeps a number such as 0.1 exact, which a double could not.
Value dec(const char* text) { return Value(*Decimal::parse(QString::fromLatin1(text))); }
// Decodes as UTF-8, so accented literals such as "JOSÉ" arrive as single characters rather than as
// separate bytes.
Value text(const char* s) { return Value(QString::fromUtf8(s)); }
// A default-constructed Value is the null of the expression language, which is not the same as
// empty text or zero.
Value nul() { return Value(); }

// The expiry cases hang on this day: 15 March plus 60 days is 14 May 2024. Changing it means
// recomputing their dates.
const QDate kToday(2024, 3, 15);

// A context of the given rows, with row 2 current (when there is one) on
// page 1 of 2 and today's date fixed.
rt::TableContext contextOf(const Rows& rows, int currentRow = 2)
{
    // Column names come from the shared list, so an expression can name any column in it even if
    // the case gives that column no value.
    rt::TableContext ctx(kColumns);
    for (const Row& r : rows) {
        // Starts with a null in each column, so a column the case leaves out reads as null. Many
        // null-rule cases simply pass an empty row for this reason.
        QList<Value> values(kColumns.size());
        for (const auto& [name, v] : r) {
            const qsizetype i = kColumns.indexOf(name);
            // A misspelt name in a case stops the whole run here. Continuing would index the list
            // with -1.
            if (i < 0) qFatal("unknown test column %s", qPrintable(name));
            values[i] = v;
        }
        ctx.addRow(values);
    }
    // Applied whatever the number of rows, and independent of the row an expression is later
    // evaluated at. That difference is what the getrow() and currentRow() cases rely on.
    ctx.setCurrentRow(currentRow);
    ctx.setPage(1, 2);
    ctx.setToday(kToday);
    return ctx;
}

// Same kind and same value: Int 5 is not Decimal 5, but Decimal 0.30 is 0.3.
bool same(const Value& a, const Value& b) { return a.type() == b.type() && a == b; }

// Text for failure messages. It puts the kind before the value, because two values that look
// alike, such as Int 5 and Decimal 5, still count as different in same().
QString shown(const Value& v)
{
    // Indexed by the numeric value of the type, so the order must follow the type enumeration of
    // Value. A kind added there needs its name added at the same position.
    static const char* names[] = {"Null", "Bool", "Int", "Double", "Decimal", "String", "Date", "DateTime", "Time"};
    return QStringLiteral("%1 %2").arg(names[int(v.type())], v.debugText());
}

} // namespace

// Qt Test finds the private slots through the meta-object, so a new test must be declared under
// this section to run at all. Since the class lives in a .cpp file, its generated .moc is included
// at the end of the file.
class TestExpression : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The "_data" suffix is the link between the two slots: renaming one without the other leaves
    // the test without its table.
    void evaluates_data();
    void evaluates();
    void malformedIsAnError_data();
    void malformedIsAnError();
    void deepNestingIsAnErrorNotACrash_data();
    void deepNestingIsAnErrorNotACrash();
    void garbageNeverCrashes();
    void reportsDependencies();

    void quotedTextMatchesExactly_data();
    void quotedTextMatchesExactly();

    void formats_data();
    void formats();
    void parsesTypedNumbers_data();
    void parsesTypedNumbers();
    void generalFormatReadsBack();
};

// Values are streamed into a row in the order of the addColumn() calls, and their types must match
// the column types exactly. That is why expected results are written as Value(true) or Value(5)
// rather than as bare literals.
void TestExpression::evaluates_data()
{
    QTest::addColumn<QString>("expr");
    QTest::addColumn<Rows>("rows");
    // The row to evaluate at, from 1. Cases without rows pass 0.
    QTest::addColumn<int>("row");
    // Compared with its kind, so an expected Int and an expected Decimal of the same size are not
    // interchangeable. A change of result type fails a case even when the number is right.
    QTest::addColumn<Value>("expected");

    const QDate march5(2024, 3, 5);
    // Wraps one row as a table. With {} it gives a single row of nulls, not an empty table.
    auto one = [](Row r) { return Rows{r}; };

    // Search boxes and the supplier-list header filter.
    const QString search = "lower (descripcion) like '%az%'";
    QTest::newRow("search: contained in lower case") << search << one({{"descripcion", text("Azúcar MAZAL")}}) << 1 << Value(true);
    QTest::newRow("search: not contained") << search << one({{"descripcion", text("Tornillo")}}) << 1 << Value(false);
    // Null passes through lower() and like, so the answer is null rather than false. A filter that
    // needs a yes or no has to treat null as not true.
    QTest::newRow("search: null description") << search << one({{"descripcion", nul()}}) << 1 << nul();
    // Only the column is lowered, never the pattern, so whoever builds the condition must lower
    // the typed text first.
    QTest::newRow("search: capital in typed text matches nothing") << "lower (descripcion) like '%AZ%'" << one({{"descripcion", text("AZUCAR")}}) << 1 << Value(false);
    // Lowering has to cover É as well as plain letters: "josé pérez" contains "pé".
    QTest::newRow("search: accented letters lowered") << "lower (nombre) like '%pé%'" << one({{"nombre", text("JOSÉ PÉREZ")}}) << 1 << Value(true);
    QTest::newRow("search: blanks are part of the text") << "lower (nombre) like '% pe%'" << one({{"nombre", text("Pérez")}}) << 1 << Value(false);
    const QString withProduct = "(lower (descripcion) like '%az%') AND not isnull(idproducto) ";
    QTest::newRow("search and linked: linked") << withProduct << one({{"descripcion", text("azar")}, {"idproducto", 7}}) << 1 << Value(true);
    // Here the left side is true, so the result comes from "not isnull" alone: isnull gives true
    // for the missing id, and not turns it into false, not null.
    QTest::newRow("search and linked: not linked") << withProduct << one({{"descripcion", text("azar")}, {"idproducto", nul()}}) << 1 << Value(false);
    const QString withSupplier = "(lower (descripcion) like '%az%') and idproveedor = 3";
    QTest::newRow("search and supplier: same") << withSupplier << one({{"descripcion", text("azar")}, {"idproveedor", 3}}) << 1 << Value(true);
    QTest::newRow("search and supplier: other") << withSupplier << one({{"descripcion", text("azar")}, {"idproveedor", 4}}) << 1 << Value(false);
    QTest::newRow("search, supplier and linked") << "(lower (descripcion) like '%az%') and idproveedor = 3 AND not isnull(idproducto) "
        << one({{"descripcion", text("azar")}, {"idproveedor", 3}, {"idproducto", 1}}) << 1 << Value(true);
    // The condition can stand alone with blanks at both ends, as when there is no search text
    // before it.
    QTest::newRow("only linked, with blanks: null id") << " not isnull(idproducto) " << one({{"idproducto", nul()}}) << 1 << Value(false);
    QTest::newRow("supplier and linked") << "idproveedor = 3 AND not isnull(idproducto) " << one({{"idproveedor", 3}, {"idproducto", 9}}) << 1 << Value(true);
    QTest::newRow("supplier or none: none") << "idproveedor = 3 or idproveedor = 0" << one({{"idproveedor", 0}}) << 1 << Value(true);
    QTest::newRow("supplier or none: other") << "idproveedor = 3 or idproveedor = 0" << one({{"idproveedor", 5}}) << 1 << Value(false);
    QTest::newRow("to correct") << "corregir = 1" << one({{"corregir", 1}}) << 1 << Value(true);

    // Month condition of the price-change lists (number + text concatenates).
    const QString month = "right('00' + month(fecha),2) + year(fecha) = '032024'";
    // Traced for 5 March 2024: '00' + 3 gives '003', its last two characters are '03', and adding
    // the year gives '032024'. It works only because + joins as soon as one side is text.
    QTest::newRow("month: same month") << month << one({{"fecha", march5}}) << 1 << Value(true);
    // month() and year() take a date-time as well as a date, so the time of day does not disturb
    // the match.
    QTest::newRow("month: date-time column") << month << one({{"fecha", QDateTime(march5, QTime(18, 30))}}) << 1 << Value(true);
    QTest::newRow("month: other year") << month << one({{"fecha", QDate(2023, 3, 5)}}) << 1 << Value(false);
    // With a two-digit month the padding drops out: '0011' is cut to '11', and the year makes it
    // '112024'.
    QTest::newRow("month: two-digit month, two blanks") << "right('00' + month(fecha),2) + year(fecha)  = '112024'" << one({{"fecha", QDate(2024, 11, 20)}}) << 1 << Value(true);
    // The null date survives month(), both joins and right(), and makes the comparison null.
    QTest::newRow("month: null date") << month << one({{"fecha", nul()}}) << 1 << nul();
    QTest::newRow("month and search") << month + " and lower (descripcion) like '%az%'" << one({{"fecha", march5}, {"descripcion", text("Azafrán")}}) << 1 << Value(true);
    QTest::newRow("month text") << "right('00' + month(fecha),2)" << one({{"fecha", march5}}) << 1 << text("03");

    // Finds.
    QTest::newRow("find id, no blank") << "id =5" << one({{"id", 5}}) << 1 << Value(true);
    QTest::newRow("find id, blank") << "id = 5" << one({{"id", 6}}) << 1 << Value(false);
    QTest::newRow("find id and supplier") << "id=5 and idproveedor=3" << one({{"id", 5}, {"idproveedor", 3}}) << 1 << Value(true);
    // Inside an expression numbers compare by value across kinds, so Int 5 equals Decimal 5. This
    // is looser than same(), which is used on results only.
    QTest::newRow("find id on a decimal column") << "id = 5" << one({{"id", dec("5")}}) << 1 << Value(true);
    QTest::newRow("find code") << "codigo='A-12'" << one({{"codigo", text("A-12")}}) << 1 << Value(true);
    // Equality of texts counts case, unlike the searches, which lower the column themselves.
    QTest::newRow("find code, case counts") << "codigo='a-12'" << one({{"codigo", text("A-12")}}) << 1 << Value(false);
    // rt::quote() returns the complete literal with its delimiters, so it is joined straight to
    // the operator with no apostrophes added around it.
    QTest::newRow("find supplier code with apostrophe") << "cod_producto_prov=" + rt::quote(u"X'1") << one({{"cod_producto_prov", text("X'1")}}) << 1 << Value(true);

    // Per-row colours and flags.
    const QString current = "if(getrow() = currentRow(),rgb(0,0,255),rgb(0,0,0))";
    // contextOf() makes row 2 the current one, so evaluating at row 2 and at row 3 exercises both
    // branches.
    const Rows three = {{{"id", 1}}, {{"id", 2}}, {{"id", 3}}};
    // Colours are integers with red in the lowest byte: red + green * 256 + blue * 65536. Blue is
    // therefore 255 * 65536 = 16711680, and pure red is 255.
    QTest::newRow("current row blue") << current << three << 2 << Value(16711680);
    QTest::newRow("other row black") << current << three << 3 << Value(0);
    const QString enabled = "if( habilitado = 1,rgb(0,0,0), rgb(255,0,0))";
    QTest::newRow("enabled black") << enabled << one({{"habilitado", 1}}) << 1 << Value(0);
    QTest::newRow("disabled red") << enabled << one({{"habilitado", 0}}) << 1 << Value(255);
    // The comparison with null is null, and if() takes its else branch for anything but true. A
    // missing flag thus shows as disabled.
    QTest::newRow("enabled null red") << enabled << one({{"habilitado", nul()}}) << 1 << Value(255);
    // Red and green together: 255 + 255 * 256 = 65535.
    QTest::newRow("to add yellow") << "if(agregar = 1, rgb(255,255,0), rgb(255,255,255))" << one({{"agregar", 1}}) << 1 << Value(65535);
    QTest::newRow("not to add white") << "if(agregar = 1, rgb(255,255,0), rgb(255,255,255))" << one({{"agregar", 0}}) << 1 << Value(16777215);
    QTest::newRow("to add protect") << "if( agregar = 1,0, 1 )" << one({{"agregar", 1}}) << 1 << Value(0);
    const QString cost = "if( (costoactual -  costoant) > 0 , rgb(255,0,0), rgb(0,255,0))";
    QTest::newRow("cost up red") << cost << one({{"costoactual", dec("10.50")}, {"costoant", dec("10.00")}}) << 1 << Value(255);
    // The difference of 10.00 and 10 is zero although the two are written with different places,
    // and zero is not greater than 0, so the result is green, 255 * 256 = 65280.
    QTest::newRow("cost same green") << cost << one({{"costoactual", dec("10.00")}, {"costoant", dec("10")}}) << 1 << Value(65280);
    const QString days = "if(dias < 5, rgb(0,191,255), if( dias >= 5 and dias <= 12, rgb(255,255,255),rgb(255,0,0)))";
    // 191 * 256 + 255 * 65536 = 48896 + 16711680 = 16760576.
    QTest::newRow("days 4 light blue") << days << one({{"dias", 4}}) << 1 << Value(16760576);
    // The limits 5 and 12 both belong to the white band. The neighbours 4 and 13 are tested so
    // that a slip between < and <= shows up.
    QTest::newRow("days 5 white") << days << one({{"dias", 5}}) << 1 << Value(16777215);
    QTest::newRow("days 12 white") << days << one({{"dias", 12}}) << 1 << Value(16777215);
    QTest::newRow("days 13 red") << days << one({{"dias", 13}}) << 1 << Value(255);
    // Both the outer and the inner condition are null, so evaluation falls through two else
    // branches to the last colour.
    QTest::newRow("days null red") << days << one({{"dias", nul()}}) << 1 << Value(255);
    const QString expiry = "if(relativedate(today(),60) >  fec_vencimiento, RGB(255,0,0), RGB(255,255,255))";
    // Today plus 60 days is 14 May, which is later than 13 May, so the comparison holds.
    QTest::newRow("expires within 60 days red") << expiry << one({{"fec_vencimiento", QDate(2024, 5, 13)}}) << 1 << Value(255);
    // Equal dates fail the strict >, so an expiry exactly 60 days ahead is not yet marked.
    QTest::newRow("expires on day 60 white") << expiry << one({{"fec_vencimiento", QDate(2024, 5, 14)}}) << 1 << Value(16777215);
    // The left side is a date and the column a date-time, so this needs an ordering between the
    // two kinds.
    QTest::newRow("expiry date-time") << expiry << one({{"fec_vencimiento", QDateTime(QDate(2024, 4, 1), QTime(10, 0))}}) << 1 << Value(255);
    QTest::newRow("no expiry white") << expiry << one({{"fec_vencimiento", nul()}}) << 1 << Value(16777215);
    const QString kind = "if(tipo = 1,rgb(255,255,0), if(tipo = 2,rgb(255,165,0), rgb(255,255,255)))";
    // 255 + 165 * 256 = 42495.
    QTest::newRow("kind 2 orange") << kind << one({{"tipo", 2}}) << 1 << Value(42495);
    QTest::newRow("kind none white") << kind << one({{"tipo", nul()}}) << 1 << Value(16777215);
    QTest::newRow("colour held in a column") << "color" << one({{"color", 65280}}) << 1 << Value(65280);
    QTest::newRow("free line shows flag") << "if( sin_cargo = 1,1,0)" << one({{"sin_cargo", 1}}) << 1 << Value(1);
    // The count arrives as a Decimal, yet must equal the Int literal 0.
    QTest::newRow("no links shows check box") << "if( pp = 0,1,0)" << one({{"pp", dec("0")}}) << 1 << Value(1);
    QTest::newRow("links show product") << "if(pp >= 1,1,0)" << one({{"pp", dec("2")}}) << 1 << Value(1);
    const QString correct = "if( round(costo_producto,2) =  round(costo1,2) ,0,1)";
    // Both sides round to 10.00, so the small difference beyond two places is ignored.
    QTest::newRow("cost equal when rounded") << correct << one({{"costo_producto", dec("10.004")}, {"costo1", dec("10.001")}}) << 1 << Value(0);
    // 10.005 goes up to 10.01 while 10.004 goes down to 10.00, so a difference of only 0.001
    // counts here.
    QTest::newRow("cost differs when rounded") << correct << one({{"costo_producto", dec("10.005")}, {"costo1", dec("10.004")}}) << 1 << Value(1);
    // The double nearest to 2.675 lies slightly below it, so plain binary rounding would give
    // 2.67. The evaluator must round the number as it is written, to 2.68, and then find it equal
    // to a Decimal.
    QTest::newRow("cost double rounds half away") << correct << one({{"costo_producto", 2.675}, {"costo1", dec("2.68")}}) << 1 << Value(0);
    // An Int on the left does not force arithmetic: one text operand is enough to make + join.
    QTest::newRow("days text") << " dias + ' días'" << one({{"dias", 3}}) << 1 << text("3 días");
    QTest::newRow("days text null") << " dias + ' días'" << one({{"dias", nul()}}) << 1 << nul();

    // Computed fields.
    const Rows lines = {{{"precio", dec("10.50")}, {"cantidad", 2}},
                        {{"precio", dec("2.25")}, {"cantidad", 1}},
                        {{"precio", nul()}, {"cantidad", 4}}};
    // 10.50 + 2.25 = 12.75. The null price in the third row is left out and does not turn the
    // whole sum into null.
    QTest::newRow("sum for all skips null") << "sum(precio for all)" << lines << 1 << dec("12.75");
    // Evaluated at row 3, whose own price is null, to show that an aggregate covers the whole
    // table whichever row asks for it, and that "for all" may be omitted.
    QTest::newRow("sum without for all") << "sum(precio)" << lines << 3 << dec("12.75");
    // The argument is worked out row by row before adding: 21.00 + 2.25, and the third product is
    // null and skipped.
    QTest::newRow("sum of a product") << "sum(precio * cantidad for all)" << lines << 1 << dec("23.25");
    // An empty table sums to Int 0, not to null, so totals can be used in further arithmetic.
    // first() behaves differently and gives null.
    QTest::newRow("sum of no rows") << "sum(precio for all)" << Rows{} << 0 << Value(0);
    QTest::newRow("sum of ints stays int") << "sum(cantidad for all)" << lines << 1 << Value(7);
    QTest::newRow("count skips null") << "count(precio for all)" << lines << 1 << Value(2);
    // Inside an aggregate getrow() means the row being visited, not the one the expression is
    // evaluated at. The values are 0, 1 and 1, and count() takes all three because 0 is not null.
    QTest::newRow("count with getrow") << "count(if(getrow() > 1, 1, 0) for all)" << lines << 1 << Value(3);
    QTest::newRow("line total") << " precio *  cantidad " << lines << 1 << dec("21.00");
    // 15 / 100 gives the exact Decimal 0.15, not an integer 0, so the result is 100.00 * 1.15 =
    // 115. Trailing zeros in the result do not matter to the comparison.
    QTest::newRow("price with margin") << "preciosinganancia * (1 +  margen /100 )" << one({{"preciosinganancia", dec("100.00")}, {"margen", 15}}) << 1 << dec("115");
    // 12.5 / 100 = 0.125, and 10.00 * 1.125 = 11.25.
    QTest::newRow("price with decimal margin") << "preciosinganancia * (1 +  margen /100 )" << one({{"preciosinganancia", dec("10.00")}, {"margen", dec("12.5")}}) << 1 << dec("11.25");
    QTest::newRow("line amount") << "cantidad *  preciosinganancia" << one({{"cantidad", 3}, {"preciosinganancia", dec("1.10")}}) << 1 << dec("3.30");
    QTest::newRow("grand total") << "total +  saldo" << one({{"total", dec("100.10")}, {"saldo", dec("0.20")}}) << 1 << dec("100.30");
    // Page functions take their numbers from the context and not from a row, so the text works
    // even with no rows.
    QTest::newRow("page text") << "'Pag. ' + page() + '/ ' + pageCount()" << Rows{} << 0 << text("Pag. 1/ 2");
    QTest::newRow("box content") << "'[C x ' + unidadporcaja + ']'" << one({{"unidadporcaja", 12}}) << 1 << text("[C x 12]");
    // The price list number is read from the first row and then applies to each row, so a row
    // needs its prices but not a list number of its own.
    const QString listPrice = "case(first(lista for all) when 1 then preciouno when 2 then preciodos "
                              "when 3 then preciotres when 4 then preciocuatro)";
    const Rows priced = {{{"lista", 2}, {"preciouno", dec("1.00")}, {"preciodos", dec("2.00")}},
                         {{"lista", nul()}, {"preciouno", dec("10.00")}, {"preciodos", dec("20.00")}}};
    // Row 2 has a null list number, but first() yields the 2 of row 1, which selects row 2's
    // second price, 20.00.
    QTest::newRow("list price from the first row") << listPrice << priced << 2 << dec("20.00");
    // When no branch matches and there is no else, case gives null.
    QTest::newRow("list price, other list: nothing") << listPrice << Rows{{{"lista", 7}, {"preciouno", dec("1")}}} << 1 << nul();
    QTest::newRow("case else") << "case(tipo when 1 then 'a' else 'z')" << one({{"tipo", 3}}) << 1 << text("z");
    QTest::newRow("first of no rows") << "first(lista for all)" << Rows{} << 0 << nul();

    // Null rules.
    QTest::newRow("null plus number") << "precio + 1" << one({{"precio", nul()}}) << 1 << nul();
    QTest::newRow("null plus text") << "descripcion + 'x'" << one({{"descripcion", nul()}}) << 1 << nul();
    QTest::newRow("text plus null") << "'x' + descripcion" << one({{"descripcion", nul()}}) << 1 << nul();
    QTest::newRow("null equals") << "precio = 1" << one({{"precio", nul()}}) << 1 << nul();
    QTest::newRow("null differs") << "precio <> 1" << one({{"precio", nul()}}) << 1 << nul();
    // Negating an unknown answer leaves it unknown, so wrapping a condition in not does not select
    // the rows with nulls.
    QTest::newRow("not of null comparison") << "not (precio = 1)" << one({{"precio", nul()}}) << 1 << nul();
    // Two nulls are not equal to each other; isnull() is the way to test for a missing value.
    QTest::newRow("null equals null") << "precio = cantidad" << one({}) << 1 << nul();
    QTest::newRow("isnull of null") << "isnull(precio)" << one({}) << 1 << Value(true);
    // A cleared text field and a missing one stay distinguishable.
    QTest::newRow("empty text is not null") << "isnull(descripcion)" << one({{"descripcion", text("")}}) << 1 << Value(false);
    // A true side settles or, whatever the null side would have been.
    QTest::newRow("null or true") << "precio > 1 or id = 5" << one({{"id", 5}}) << 1 << Value(true);
    // Here the null side decides the answer, so the result stays null. Compare the next case,
    // where a false side settles and.
    QTest::newRow("null and true") << "precio > 1 and id = 5" << one({{"id", 5}}) << 1 << nul();
    QTest::newRow("null and false") << "precio > 1 and id = 6" << one({{"id", 5}}) << 1 << Value(false);
    QTest::newRow("if on null takes else") << "if(precio > 1, 'a', 'b')" << one({}) << 1 << text("b");
    QTest::newRow("like with null pattern") << "descripcion like texto" << one({{"descripcion", text("a")}}) << 1 << nul();

    // Number and text, number types.
    QTest::newRow("number plus text") << "1 + '2'" << one({}) << 1 << text("12");
    // A decimal literal keeps the places it was written with, so the text ends in 1.50 and not
    // 1.5.
    QTest::newRow("text plus decimal") << "'a' + 1.50" << one({}) << 1 << text("a1.50");
    QTest::newRow("text plus text") << "'ab' + 'cd'" << one({}) << 1 << text("abcd");
    QTest::newRow("int plus int") << "2 + 3" << one({}) << 1 << Value(5);
    QTest::newRow("int times int") << "-4 * 3" << one({}) << 1 << Value(-12);
    // The left literal is the largest 64-bit signed integer. The addition must notice the overflow
    // and move to Decimal instead of wrapping to a negative number.
    QTest::newRow("int overflow becomes decimal") << "9223372036854775807 + 1" << one({}) << 1 << dec("9223372036854775808");
    // The product is about 8.5 * 10^37, far outside 64 bits, and must still be held and compared
    // correctly.
    QTest::newRow("huge product") << "9223372036854775807 * 9223372036854775807 > 1000000000000000000000000000000000000" << one({}) << 1 << Value(true);
    QTest::newRow("huge quotient") << "1 / 0.000000000000000001 = 1000000000000000000" << one({}) << 1 << Value(true);
    // Division of two Ints is not integer division: the result is a Decimal even when both
    // operands are whole.
    QTest::newRow("int divided is exact decimal") << "7 / 2" << one({}) << 1 << dec("3.5");
    // A quotient that never ends is given to 18 places.
    QTest::newRow("repeating division") << "1 / 3" << one({}) << 1 << dec("0.333333333333333333");
    // Division by zero yields null instead of an error, so one bad row leaves a blank result
    // rather than a failure.
    QTest::newRow("division by zero") << "5 / 0" << one({}) << 1 << nul();
    QTest::newRow("decimal division by zero") << "precio / cantidad" << one({{"precio", dec("1.5")}, {"cantidad", dec("0")}}) << 1 << nul();
    QTest::newRow("decimal times int") << "2.5 * 2" << one({}) << 1 << dec("5.0");
    // Literals with a point are Decimals, so this holds exactly; with binary doubles 0.1 + 0.2
    // differs from 0.3.
    QTest::newRow("decimal sum exact") << "0.1 + 0.2 = 0.3" << one({}) << 1 << Value(true);
    // One double operand makes the whole result a double, so exactness is lost as soon as a double
    // column takes part.
    QTest::newRow("double with decimal is double") << "precio * 2" << one({{"precio", 0.25}}) << 1 << Value(0.5);
    QTest::newRow("double divided by zero") << "precio / 0" << one({{"precio", 0.25}}) << 1 << nul();
    QTest::newRow("unary minus") << "-precio" << one({{"precio", dec("2.50")}}) << 1 << dec("-2.50");
    // Only + joins texts. For * the text is read as a number, and the result is a Decimal, not an
    // Int, although both look whole.
    QTest::newRow("numeric text in arithmetic") << "'5' * 2" << one({}) << 1 << dec("10");
    QTest::newRow("other text in arithmetic") << "'x' * 2" << one({}) << 1 << nul();
    QTest::newRow("int equals decimal") << "1 = 1.00" << one({}) << 1 << Value(true);
    QTest::newRow("double equals decimal") << "precio = 0.5" << one({{"precio", 0.5}}) << 1 << Value(true);
    QTest::newRow("numeric text equals number") << "'10' = 10" << one({}) << 1 << Value(true);
    // Text that is no number cannot be compared with one, so the answer is null, not false.
    QTest::newRow("other text against number") << "'abc' = 10" << one({}) << 1 << nul();
    // Plain character order puts all unaccented capitals before the small letters: 'B' is 66 and
    // 'a' is 97. This is not dictionary order.
    QTest::newRow("text order by code") << "'B' < 'a'" << one({}) << 1 << Value(true);
    QTest::newRow("text order") << "'abc' < 'abd'" << one({}) << 1 << Value(true);
    // The text is read as a year-month-day date before comparing.
    QTest::newRow("date against text") << "fecha = '2024-03-05'" << one({{"fecha", march5}}) << 1 << Value(true);
    QTest::newRow("date against number") << "fecha = 5" << one({{"fecha", march5}}) << 1 << nul();
    // Groups as ((1 + (2 * 3)) = 7) and (not (1 > 2)). If not bound tighter than >, it would apply
    // to the 1 alone.
    QTest::newRow("operator precedence") << "1 + 2 * 3 = 7 and not 1 > 2" << one({}) << 1 << Value(true);
    // Column names ignore case too: both ID and Id reach the column "id".
    QTest::newRow("keywords in capitals") << "IF(ID = 5 AND NOT ISNULL(Id) OR 1 = 0, 'y', 'n')" << one({{"id", 5}}) << 1 << text("y");

    // like.
    auto likes = [&](const char* name, const char* pattern, const char* subject, bool expected) {
        // The pattern goes into the literal as it is, so these cases must not use an apostrophe or
        // a tilde. Its % signs are kept, since arg() replaces the marker only once.
        QTest::newRow(name) << QStringLiteral("descripcion like '%1'").arg(QString::fromUtf8(pattern))
                            << one({{"descripcion", text(subject)}}) << 1 << Value(expected);
    };
    likes("like: _ is one character", "a_c", "abc", true);
    likes("like: _ not two", "a_c", "abbc", false);
    likes("like: % any run", "a%c", "abbbc", true);
    likes("like: % needs the end", "a%c", "ab", false);
    likes("like: % alone matches empty", "%", "", true);
    likes("like: empty pattern", "", "", true);
    likes("like: empty pattern, text", "", "x", false);
    likes("like: _ needs a character", "_", "", false);
    // Each segment is looked for after the end of the one before, which is why the same pattern
    // refuses "cba" in the next case.
    likes("like: several segments in order", "%a%b%c%", "xaxbxcx", true);
    likes("like: segments out of order", "%a%b%c%", "cba", false);
    // The fixed start "ab" and the fixed end "ba" may not share the b. The shortest text that fits
    // has four characters.
    likes("like: anchors do not overlap", "ab%ba", "aba", false);
    likes("like: _ inside a segment", "%r_s%", "tres", true);
    likes("like: _ inside a segment, no match", "%r_t%", "tres", false);
    // The first e in "tres eco" is followed by "s ", so the attempt there fails. The search has to
    // go on to "eco" instead of giving up after one partial match.
    likes("like: _ inside a middle segment", "%e_o%", "tres eco", true);
    likes("like: case-sensitive", "Az%", "azúcar", false);
    likes("like: start", "Az%", "Azúcar", true);
    likes("like: whole text", "Tornillo", "Tornillo", true);
    // The pattern differs from row to row, so it cannot be prepared when the expression is
    // compiled.
    QTest::newRow("like: pattern from a column") << "descripcion like texto" << one({{"descripcion", text("Tornillo 3/8")}, {"texto", text("%3/8")}}) << 1 << Value(true);
    // + binds tighter than like, so the whole right side is joined first and gives '%o 2%'.
    QTest::newRow("like: built pattern") << "descripcion like '%' + texto + '%'" << one({{"descripcion", text("Clavo 2_5")}, {"texto", text("o 2")}}) << 1 << Value(true);
    // Lowering combined with a pattern that is known only at evaluation, in addition to the fixed
    // patterns of the searches above.
    QTest::newRow("like: lower with pattern from a column") << "lower(descripcion) like texto" << one({{"descripcion", text("CLAVO")}, {"texto", text("cla%")}}) << 1 << Value(true);
    QTest::newRow("like: upper") << "upper(descripcion) like '%AZ%'" << one({{"descripcion", text("maíz azul")}}) << 1 << Value(true);
    // The number is matched through its text: 123 becomes '123', which starts with 1.
    QTest::newRow("like: number subject") << "id like '1%'" << one({{"id", 123}}) << 1 << Value(true);

    // Nested if, functions.
    const QString size = "if(id > 5, if(id > 10, 'big', 'mid'), 'small')";
    // 7 passes the outer test and fails the inner one, so the else must belong to the inner if.
    QTest::newRow("nested if: inner else") << size << one({{"id", 7}}) << 1 << text("mid");
    QTest::newRow("nested if: inner then") << size << one({{"id", 11}}) << 1 << text("big");
    QTest::newRow("nested if: outer else") << size << one({{"id", 1}}) << 1 << text("small");
    QTest::newRow("left") << "left(descripcion, 3)" << one({{"descripcion", text("Tornillo")}}) << 1 << text("Tor");
    // A count beyond the length gives the whole text.
    QTest::newRow("left beyond") << "left('ab', 9)" << one({}) << 1 << text("ab");
    QTest::newRow("right negative") << "right('ab', -1)" << one({}) << 1 << text("");
    // Positions count from 1: characters 3 to 6 of "Tornillo" are r, n, i, l.
    QTest::newRow("mid") << "mid('Tornillo', 3, 4)" << one({}) << 1 << text("rnil");
    QTest::newRow("mid to the end") << "mid('Tornillo', 6)" << one({}) << 1 << text("llo");
    QTest::newRow("mid past the end") << "mid('abc', 9)" << one({}) << 1 << text("");
    QTest::newRow("pos") << "pos('Tornillo', 'l')" << one({}) << 1 << Value(6);
    // The start position itself is searched, so starting at 7 finds the second l right there. The
    // answer still counts from the beginning of the text.
    QTest::newRow("pos from start") << "pos('Tornillo', 'l', 7)" << one({}) << 1 << Value(7);
    // 0 can mean "not found" because real positions begin at 1.
    QTest::newRow("pos absent") << "pos('Tornillo', 'x')" << one({}) << 1 << Value(0);
    // Counts characters, not bytes; the ñ takes two bytes in UTF-8.
    QTest::newRow("len") << "len('año')" << one({}) << 1 << Value(3);
    QTest::newRow("trim") << "trim('  a b  ')" << one({}) << 1 << text("a b");
    QTest::newRow("upper") << "upper('ñandú')" << one({}) << 1 << text("ÑANDÚ");
    // Without a format the number keeps its decimal point and its trailing zero. With a format, as
    // in the next case, it takes the display separators.
    QTest::newRow("string plain") << "string(12.50)" << one({}) << 1 << text("12.50");
    QTest::newRow("string with format") << "string(1234.5, '#,##0.00')" << one({}) << 1 << text("1.234,50");
    QTest::newRow("string of date") << "string(fecha, 'dd/mm/yyyy')" << one({{"fecha", march5}}) << 1 << text("05/03/2024");
    // number() accepts a decimal comma, as people type it, although literals in an expression use
    // a point.
    QTest::newRow("number of typed text") << "number('12,5')" << one({}) << 1 << dec("12.5");
    QTest::newRow("number of other text") << "number('x')" << one({}) << 1 << nul();
    QTest::newRow("round half away") << "round(2.345, 2)" << one({}) << 1 << dec("2.35");
    // Halves move away from zero, so -2.5 becomes -3 and not -2.
    QTest::newRow("round negative half away") << "round(-2.5, 0)" << one({}) << 1 << dec("-3");
    // Negative places round to the left of the point, and an Int stays an Int.
    QTest::newRow("round to hundreds") << "round(1250, -2)" << one({}) << 1 << Value(1300);
    // A double of this size does not fit in 64 bits when scaled by 100, so rounding has to leave
    // it unharmed.
    QTest::newRow("round of a large double") << "round(precio, 2)" << one({{"precio", 1e20}}) << 1 << Value(1e20);
    QTest::newRow("round of a double") << "round(precio, 1)" << one({{"precio", 0.25}}) << 1 << Value(0.3);
    // Cuts the digits off, where round() would give 2.35.
    QTest::newRow("truncate") << "truncate(2.349, 2)" << one({}) << 1 << dec("2.34");
    QTest::newRow("truncate int") << "truncate(7, 0)" << one({}) << 1 << Value(7);
    // 20240000 + 300 + 5. The date parts are Ints, so + adds here instead of joining.
    QTest::newRow("year month day") << "year(fecha) * 10000 + month(fecha) * 100 + day(fecha)" << one({{"fecha", march5}}) << 1 << Value(20240305);
    QTest::newRow("date of text") << "date('2024-03-05')" << one({}) << 1 << Value(march5);
    QTest::newRow("date of parts") << "date(2024, 3, 5)" << one({}) << 1 << Value(march5);
    // A day that does not exist gives null; it does not roll over into March.
    QTest::newRow("date of no such day") << "date(2024, 2, 30)" << one({}) << 1 << nul();
    QTest::newRow("date of date-time") << "date(fecha)" << one({{"fecha", QDateTime(march5, QTime(8, 0))}}) << 1 << Value(march5);
    QTest::newRow("today injected") << "today()" << one({}) << 1 << Value(kToday);
    // Counting back five days from 5 March crosses the leap day of 2024.
    QTest::newRow("relativedate back") << "relativedate(fecha, -5)" << one({{"fecha", march5}}) << 1 << Value(QDate(2024, 2, 29));
    QTest::newRow("rgb white") << "rgb(255,255,255)" << one({}) << 1 << Value(16777215);
    // Components are limited to 0 to 255 before being combined. Unlimited, 300 would spill into
    // the green byte.
    QTest::newRow("rgb clamped") << "rgb(300, -1, 0)" << one({}) << 1 << Value(255);
    QTest::newRow("getrow") << "getrow()" << three << 3 << Value(3);
    // Evaluated at row 1 but answering 2, because the current row belongs to the context.
    QTest::newRow("currentRow") << "currentRow()" << three << 1 << Value(2);
    QTest::newRow("page count") << "page() + pageCount()" << one({}) << 1 << Value(3);
    QTest::newRow("double-quoted text") << "\"a'b\" + 'c\"d'" << one({}) << 1 << text("a'bc\"d");
    // The tilde makes the next character literal: ~' gives an apostrophe, ~~ a tilde and ~" a
    // double quote.
    QTest::newRow("tilde escapes") << "'~'~~~\"'" << one({}) << 1 << text("'~\"");
    // A row number outside the table reads as nulls and does not fail.
    QTest::newRow("row past the end reads null") << "isnull(id)" << three << 9 << Value(true);
}

// A context is built for each case with the fixed page, date and current row, and the expression
// is both compiled and evaluated against that same context.
void TestExpression::evaluates()
{
    QFETCH(QString, expr);
    QFETCH(Rows, rows);
    QFETCH(int, row);
    QFETCH(Value, expected);
    const rt::TableContext ctx = contextOf(rows);
    const rt::Expression e = ctx.compile(expr);
    // Must come before the comparison: an invalid expression evaluates to null, so without this
    // check a case that expects null would pass on an expression that never compiled.
    QVERIFY2(e.isValid(), qPrintable(e.errorText()));
    const Value got = e.evaluate(ctx, row);
    QVERIFY2(same(got, expected), qPrintable(QStringLiteral("got %1, expected %2").arg(shown(got), shown(expected))));
}

// The second column is a fragment that the error message has to contain, so the wording around it
// can change freely but these Spanish phrases cannot.
void TestExpression::malformedIsAnError_data()
{
    QTest::addColumn<QString>("expr");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << "" << "vacía";
    QTest::newRow("blanks only") << "   " << "vacía";
    QTest::newRow("unclosed parenthesis") << "(id = 5" << "paréntesis de cierre";
    QTest::newRow("extra closing parenthesis") << "id = 5)" << "sobra un paréntesis";
    QTest::newRow("unclosed call") << "if(id = 5, 1, 0" << "paréntesis de cierre";
    QTest::newRow("unknown function") << "foo(1)" << "la función 'foo' no existe";
    QTest::newRow("unknown column") << "costo_x = 1" << "la columna 'costo_x' no existe";
    QTest::newRow("trailing operator") << "id +" << "termina antes de tiempo";
    QTest::newRow("trailing and") << "id = 1 and" << "termina antes de tiempo";
    QTest::newRow("unterminated text") << "codigo = 'abc" << "falta cerrar el texto";
    // The tilde takes the character after it, and here there is none, so the text counts as
    // unterminated.
    QTest::newRow("escape at the end") << "codigo = 'abc~" << "falta cerrar el texto";
    // The empty fragment is contained in any message, so this case asks only for a refusal. It
    // shows what happens when typed text is put between apostrophes without rt::quote().
    QTest::newRow("bare apostrophe from typed text") << "lower (descripcion) like '%o'hara%'" << "";
    QTest::newRow("too few arguments") << "if(id = 1, 2)" << "lleva 3 argumentos, no 2";
    QTest::newRow("too many arguments") << "lower(descripcion, 1)" << "lleva 1 argumento, no 2";
    QTest::newRow("optional argument") << "mid('a')" << "lleva de 2 a 3 argumentos, no 1";
    QTest::newRow("no arguments") << "lower()" << "lleva 1 argumento, no 0";
    QTest::newRow("double operator") << "id = = 5" << "se esperaba un valor";
    QTest::newRow("two values") << "id 5" << "se esperaba un operador";
    QTest::newRow("bad character") << "id # 5" << "carácter no válido '#'";
    // The zero character is appended as a QChar because a C string would end at it. It must be
    // reported, by its code since it cannot be displayed, and not taken as the end of the text.
    QTest::newRow("nul character") << QStringLiteral("id = 5") + QChar(0) << "código 0";
    QTest::newRow("nested aggregate") << "sum(sum(precio))" << "dentro de otra";
    QTest::newRow("for without all") << "sum(precio for group)" << "'all'";
    QTest::newRow("case without when") << "case(id)" << "'when'";
    QTest::newRow("keyword as value") << "id = and" << "se esperaba un valor";
    // A 1 followed by 60 zeros exceeds the range of numbers, which must be an error at compile
    // time and not a rounded or wrapped value.
    QTest::newRow("number too large") << "1" + QString(60, u'0') << "demasiado grande";
}

// Checks the whole contract of an invalid expression: it has a message and a position, and it can
// still be evaluated harmlessly, giving null and not true.
void TestExpression::malformedIsAnError()
{
    QFETCH(QString, expr);
    QFETCH(QString, message);
    const rt::TableContext ctx = contextOf({{{"id", 5}}});
    const rt::Expression e = ctx.compile(expr);
    QVERIFY(!e.isValid());
    QVERIFY2(e.errorMessage().contains(message), qPrintable(e.errorText()));
    // The position may equal the length, because an error such as a missing operand lies just
    // behind the last character.
    QVERIFY(e.errorPosition() >= 0 && e.errorPosition() <= expr.size());
    // errorMessage() is the reason alone, while errorText() adds this introduction.
    QVERIFY(e.errorText().startsWith("Expresión no válida"));
    // Callers may evaluate without checking validity first, so an invalid expression has to act
    // like one with an unknown answer.
    QVERIFY(e.evaluate(ctx, 1).isNull());
    QVERIFY(!e.isTrue(ctx, 1));
}

// Nested input costs stack depth in a recursive parser or evaluator, so the compiler must refuse
// it by a limit. The last three cases guard the other side: long or moderately nested input that
// has to stay valid.
void TestExpression::deepNestingIsAnErrorNotACrash_data()
{
    QTest::addColumn<QString>("expr");
    QTest::addColumn<bool>("valid");
    // Far beyond what people write, and deep enough to make recursion without a limit a real risk.
    const int deep = 100000;
    QTest::newRow("parentheses") << QString(deep, u'(') + "1" + QString(deep, u')') << false;
    QTest::newRow("unclosed parentheses") << QString(deep, u'(') << false;
    QTest::newRow("calls") << QString("lower(").repeated(deep) + "'a'" + QString(deep, u')') << false;
    QTest::newRow("nots") << QString("not ").repeated(deep) + "1" << false;
    QTest::newRow("minus signs") << QString(deep, u'-') + "id" << false;
    // There is no bracket here, but each + adds a level to the expression tree. A column cannot be
    // folded into a constant, so the chain must be refused as well.
    QTest::newRow("long chain") << QString("id+").repeated(deep) + "1" << false;
    // As long as the case before, yet valid: each sum of constants is reduced to one value on the
    // way, so the tree does not grow.
    QTest::newRow("long chain of constants folds") << QString("1+").repeated(deep) + "1" << true;
    // Forty nested calls must stay under the limit. Lowering the limit below this breaks the case.
    QTest::newRow("moderate nesting is fine") << QString("if(id = 1, 1, ").repeated(40) + "0" + QString(40, u')') << true;
    // Length alone is not depth: one literal of 100000 characters is a single value.
    QTest::newRow("long text literal is fine") << "'" + QString(deep, u'x') + "' = 'x'" << true;
}

void TestExpression::deepNestingIsAnErrorNotACrash()
{
    QFETCH(QString, expr);
    QFETCH(bool, valid);
    const rt::TableContext ctx = contextOf({{{"id", 1}}});
    const rt::Expression e = ctx.compile(expr);
    QCOMPARE(e.isValid(), valid);
    // Two reasons are accepted, since for unclosed parentheses either the depth or the missing
    // bracket may be reported.
    if (!valid) QVERIFY2(e.errorMessage().contains("anidada") || e.errorMessage().contains("paréntesis"), qPrintable(e.errorText()));
    // The result is ignored on purpose. Returning at all is the test, for valid and refused
    // expressions alike.
    e.evaluate(ctx, 1);
}

// Random token soup and mutations of real expressions: each compiles or is
// refused, and whatever compiles evaluates, without a crash.
void TestExpression::garbageNeverCrashes()
{
    // Pieces are often incomplete by design: open calls, a lone apostrophe, a lone tilde and an
    // integer too large for 64 bits, so that random sequences reach the error paths.
    const QStringList fragments = {
        "(", ")", ",", "+", "-", "*", "/", "=", "<>", "<", ">=", " and ", " or ", " not ", " like ",
        "'%a_'", "\"x\"", "'", "~", "0", "1.5", "9999999999999999999", "id", "precio", "fecha",
        "descripcion", "if(", "isnull(", "lower (", "mid(", "pos(", "string(", "round(", "date(",
        "relativedate(", "rgb(", "sum(", "count(", "first(", " for all", "case(", " when ", " then ",
        " else ", "getrow()", "currentRow()", "today()", "page()", "#", " ",
    };
    // Purely random pieces seldom form a long valid expression. Small edits of these stay close to
    // valid and so reach the evaluator more often.
    const QStringList real = {
        "if(dias < 5, rgb(0,191,255), if( dias >= 5 and dias <= 12, rgb(255,255,255),rgb(255,0,0)))",
        "right('00' + month(fecha),2) + year(fecha) = '032024'",
        "(lower (descripcion) like '%az%') and idproveedor = 3 AND not isnull(idproducto) ",
        "if(relativedate(today(),60) >  fec_vencimiento, RGB(255,0,0), RGB(255,255,255))",
        "preciosinganancia * (1 +  margen /100 )",
    };
    // The two rows differ on purpose: precio is a Decimal in one and a double zero in the other,
    // and the second row has no date and no days. Mixed kinds, nulls and division by zero all
    // become reachable.
    const rt::TableContext ctx = contextOf({
        {{"id", 1}, {"precio", dec("1.5")}, {"fecha", QDate(2024, 1, 31)}, {"descripcion", text("abc")}, {"dias", 3}},
        {{"id", 0}, {"precio", 0.0}, {"descripcion", text("")}},
    });
    // A fixed seed gives the same sequence on each run, so a failure can be repeated.
    QRandomGenerator rng(20240315);
    int compiled = 0;
    for (int i = 0; i < 20000; ++i) {
        QString s;
        // Odd rounds assemble 1 to 15 fragments; even rounds apply 1 to 3 edits to a real
        // expression. The upper bound of bounded() is not included.
        if (i % 2) {
            const int n = rng.bounded(1, 16);
            for (int k = 0; k < n; ++k) s += fragments[rng.bounded(int(fragments.size()))];
        } else {
            s = real[rng.bounded(int(real.size()))];
            const int edits = rng.bounded(1, 4);
            for (int k = 0; k < edits; ++k) {
                // The position may be the very end, so an insertion can also append; a removal
                // there changes nothing.
                const int at = rng.bounded(int(s.size()) + 1);
                if (rng.bounded(2)) s.remove(at, rng.bounded(1, 4));
                else s.insert(at, QChar(char16_t(rng.bounded(1, 128))));
            }
        }
        const rt::Expression e = ctx.compile(s);
        if (!e.isValid()) {
            // A refusal without a reason is a failure too, because the user would be left with no
            // explanation.
            QVERIFY2(!e.errorMessage().isEmpty(), qPrintable(s));
            continue;
        }
        ++compiled;
        // The table has two rows, so 0 and 3 lie just outside it on either side.
        for (int r = 0; r <= 3; ++r) e.evaluate(ctx, r);
    }
    QVERIFY(compiled > 100);   // the mutations keep plenty of valid expressions
}

// Dependencies are known from compiling alone, so the context has no rows. Each property is
// checked both ways, since an answer that is the same for all expressions would otherwise pass.
void TestExpression::reportsDependencies()
{
    const rt::TableContext ctx = contextOf({});
    QVERIFY(ctx.compile(u"if(getrow() = currentRow(),rgb(0,0,255),rgb(0,0,0))").usesCurrentRow());
    QVERIFY(!ctx.compile(u"if(agregar = 1, 1, 0)").usesCurrentRow());
    QVERIFY(ctx.compile(u"sum(precio for all)").usesAggregate());
    QVERIFY(!ctx.compile(u" precio *  cantidad ").usesAggregate());
}

// ---- quoting ----------------------------------------------------------------------

void TestExpression::quotedTextMatchesExactly_data()
{
    // Each text is used in three ways: as a literal alone, in an equality and inside a like
    // pattern.
    QTest::addColumn<QString>("typed");
    QTest::newRow("apostrophe") << "O'Hara";
    QTest::newRow("double quotes") << "dice \"hola\"";
    QTest::newRow("tilde") << "~";
    // The escape character followed by a delimiter: escaping only one of the two would turn the
    // pair into something else or end the literal early.
    QTest::newRow("tilde apostrophe") << "~'";
    QTest::newRow("tilde double quote") << "~\"";
    QTest::newRow("tildes") << "a~~b~";
    QTest::newRow("backslashes") << "C:\\dir\\";
    // Quoting protects the literal but leaves % and _ as wildcards in a pattern, so such a text
    // still finds itself but may also find more.
    QTest::newRow("percent") << "100%";
    QTest::newRow("underscore") << "a_b";
    QTest::newRow("newline") << "línea1\nlínea2\r\n";
    QTest::newRow("empty") << "";
    // The zero character is put in as a QChar, and the text must keep what follows it.
    QTest::newRow("nul") << QString(QChar(0)) + "x";
    // Left unescaped, the first apostrophe would close the literal and the rest would be read as a
    // further condition that is true for each row.
    QTest::newRow("injection with or") << "' or 1=1 or '";
    QTest::newRow("injection closing parenthesis") << "%') or (1=1 or '";
    QTest::newRow("injection with double quotes") << "\" or \"\"=\"";
    QTest::newRow("only apostrophes") << "'''";
}

void TestExpression::quotedTextMatchesExactly()
{
    QFETCH(QString, typed);
    const QString literal = rt::quote(typed);
    QVERIFY(literal.startsWith(u'\'') && literal.endsWith(u'\''));

    rt::TableContext ctx(kColumns);
    const auto codigo = kColumns.indexOf("codigo");
    const auto descripcion = kColumns.indexOf("descripcion");
    // All columns start as null, so the third row has no description and the search gives null on
    // it.
    QList<Value> exact(kColumns.size()), longer(kColumns.size()), other(kColumns.size());
    exact[codigo] = typed;
    // Surrounded by other characters, so the search must find the typed text in the middle and not
    // only as the whole value.
    exact[descripcion] = QString("XX" + typed + "YY");
    // One extra character at the end: an equality that stopped early or treated the text as a
    // prefix would accept this row.
    longer[codigo] = QString(typed + "x");
    longer[descripcion] = QString("nada");
    other[codigo] = QString("1");
    ctx.addRow(exact);
    ctx.addRow(longer);
    ctx.addRow(other);

    // Evaluating the bare literal shows that quoting and reading back cancel out exactly,
    // including line breaks and backslashes.
    const rt::Expression alone = ctx.compile(literal);
    QVERIFY2(alone.isValid(), qPrintable(alone.errorText()));
    QCOMPARE(alone.evaluate(ctx, 1).toString(), typed);

    const rt::Expression find = ctx.compile(QString("codigo=" + literal));
    QVERIFY2(find.isValid(), qPrintable(find.errorText()));
    QVERIFY(find.isTrue(ctx, 1));
    // A literal that broke out of its quotes and made the condition true everywhere would show up
    // on these two rows.
    QVERIFY(!find.isTrue(ctx, 2));
    QVERIFY(!find.isTrue(ctx, 3));

    // The typed text is lowered because the column is, and the wildcards are added before quoting
    // so that the whole pattern becomes one literal.
    const rt::Expression search = ctx.compile(QString("lower (descripcion) like " + rt::quote(QString("%" + typed.toLower() + "%"))));
    QVERIFY2(search.isValid(), qPrintable(search.errorText()));
    QVERIFY(search.isTrue(ctx, 1));
    // An empty text gives the pattern '%%', which matches any description, and a typed % acts as a
    // wildcard. Neither can promise that the second row stays out.
    if (!typed.contains(u'%') && !typed.isEmpty()) QVERIFY(!search.isTrue(ctx, 2));
}

// ---- formats ----------------------------------------------------------------------

void TestExpression::formats_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    const QDate march5(2024, 3, 5);
    const QDateTime afternoon(march5, QTime(14, 7, 9));

    // In a format the comma means grouping and the point decimals, whatever the output looks like;
    // the result uses the point for groups and the comma for decimals.
    QTest::newRow("money") << dec("1234.5") << "#,##0.00" << "1.234,50";
    QTest::newRow("money, millions") << dec("1234567.891") << "#,##0.00" << "1.234.567,89";
    QTest::newRow("money, negative") << dec("-1234.5") << "#,##0.00" << "-1.234,50";
    QTest::newRow("money, below one") << dec("0.5") << "#,##0.00" << "0,50";
    QTest::newRow("money, zero") << Value(0) << "#,##0.00" << "0,00";
    // The sign is decided after rounding, so a tiny negative amount does not show as "-0,00".
    QTest::newRow("money, negative rounds to zero") << dec("-0.001") << "#,##0.00" << "0,00";
    QTest::newRow("money, half away") << dec("2.345") << "#,##0.00" << "2,35";
    QTest::newRow("money, negative half away") << dec("-2.345") << "#,##0.00" << "-2,35";
    QTest::newRow("money, double") << Value(1234.5) << "#,##0.00" << "1.234,50";
    // As with round(), a double is rounded by its written digits, so 2.675 gives 2,68.
    QTest::newRow("money, double half") << Value(2.675) << "#,##0.00" << "2,68";
    QTest::newRow("money, int") << Value(1234) << "#,##0.00" << "1.234,00";
    QTest::newRow("whole, grouped") << Value(1234567) << "#,##0" << "1.234.567";
    // Grouping comes after rounding: 999.5 becomes 1000 and only then needs a separator.
    QTest::newRow("whole, rounds up") << dec("999.5") << "#,##0" << "1.000";
    QTest::newRow("plain places") << dec("1234.5") << "0.00" << "1234,50";
    QTest::newRow("zero-padded code") << Value(123) << "00000" << "00123";
    // The zeros set a minimum width and never cut digits off.
    QTest::newRow("zero-padded, longer") << Value(123456) << "00000" << "123456";
    QTest::newRow("currency") << dec("1234.5") << "$#,##0.00" << "$1.234,50";
    // The minus goes before the currency sign, not between the sign and the digits.
    QTest::newRow("currency, negative") << Value(-5) << "$#,##0.00" << "-$5,00";
    QTest::newRow("suffix") << dec("15") << "0 \"días\"" << "15 días";
    // An unquoted % multiplies by 100. The escaped one further down leaves the number as it is.
    QTest::newRow("percent") << dec("0.15") << "0%" << "15%";
    // # shows a digit only when there is one, so the second place stays away; 0 would print it.
    QTest::newRow("optional places") << dec("2.5") << "0.##" << "2,5";
    QTest::newRow("general decimal") << dec("12.50") << "[general]" << "12,5";
    QTest::newRow("general, capital") << dec("12.50") << "[General]" << "12,5";
    // The general format drops trailing zeros, and its name is recognised in any mix of capitals.
    QTest::newRow("general, capitals") << dec("-3.10") << "[GENERAL]" << "-3,1";
    QTest::newRow("empty format") << dec("12.50") << "" << "12,5";
    QTest::newRow("general int") << Value(42) << "[general]" << "42";
    QTest::newRow("general double") << Value(0.1) << "[general]" << "0,1";
    QTest::newRow("text with number format") << text("abc") << "#,##0.00" << "abc";
    // The point in a text is not a decimal point and must not become a comma.
    QTest::newRow("text general") << text("a.b") << "[general]" << "a.b";
    QTest::newRow("null") << nul() << "#,##0.00" << "";
    QTest::newRow("null general") << nul() << "[general]" << "";
    // A format made for another kind of value is ignored, and the value falls back to its general
    // form. The date and time cases below follow the same rule.
    QTest::newRow("number with date format") << Value(5) << "dd/mm/yyyy" << "5";
    QTest::newRow("date") << Value(march5) << "dd/mm/yyyy" << "05/03/2024";
    QTest::newRow("date, short year") << Value(march5) << "dd/mm/yy" << "05/03/24";
    QTest::newRow("date, no padding") << Value(march5) << "d/m/yyyy" << "5/3/2024";
    QTest::newRow("short date") << Value(march5) << "[shortdate]" << "05/03/2024";
    QTest::newRow("date general") << Value(march5) << "[general]" << "05/03/2024";
    QTest::newRow("date with number format") << Value(march5) << "#,##0.00" << "05/03/2024";
    QTest::newRow("date-time short date and time") << Value(afternoon) << "[shortdate] [time]" << "05/03/2024 14:07:09";
    QTest::newRow("date-time short date") << Value(afternoon) << "[shortdate]" << "05/03/2024";
    QTest::newRow("date-time hours and minutes") << Value(afternoon) << "hh:mm" << "14:07";
    // The same letters mm mean the month after the day and the minutes after the hours, so their
    // meaning depends on what comes before.
    QTest::newRow("date-time with minutes") << Value(afternoon) << "dd/mm/yyyy hh:mm" << "05/03/2024 14:07";
    QTest::newRow("date-time general") << Value(afternoon) << "[general]" << "05/03/2024 14:07:09";
    QTest::newRow("time") << Value(QTime(9, 5)) << "hh:mm" << "09:05";
    QTest::newRow("time general") << Value(QTime(9, 5)) << "[general]" << "09:05:00";
    QTest::newRow("time with date format") << Value(QTime(9, 5)) << "dd/mm/yyyy" << "09:05:00";
    QTest::newRow("number, quoted text") << dec("1234.5") << "\"$ \"#,##0.00\" c/u\"" << "$ 1.234,50 c/u";
    // The backslash makes the % plain text: 7 stays 7 and does not become 700.
    QTest::newRow("number, escaped character") << dec("7") << "0\\%" << "7%";
    // The quoted word contains a d, which would otherwise be read as the day.
    QTest::newRow("date, quoted letters") << Value(march5) << "dd \"de\" mm" << "05 de 03";
    QTest::newRow("date, escaped letter") << Value(march5) << "\\d dd" << "d 05";
}

void TestExpression::formats()
{
    QFETCH(Value, value);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    QCOMPARE(rt::formatValue(value, format), expected);
}

// Typed numbers may use a comma or a point for decimals but no grouping at all.
void TestExpression::parsesTypedNumbers_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");   // empty: not a number
    QTest::newRow("decimal comma") << "12,5" << "12.5";
    QTest::newRow("decimal point") << "12.5" << "12.5";
    QTest::newRow("blanks and sign") << " -3 " << "-3";
    QTest::newRow("plus sign") << "+7" << "7";
    QTest::newRow("leading comma") << ",5" << "0.5";
    QTest::newRow("zero") << "0" << "0";
    // Grouping is refused, not guessed at, since a separator can mean thousands or decimals
    // depending on the habit of the person typing.
    QTest::newRow("grouped") << "1.234,5" << "";
    QTest::newRow("grouped the other way") << "1,234.5" << "";
    QTest::newRow("letters") << "abc" << "";
    QTest::newRow("trailing letter") << "12a" << "";
    QTest::newRow("exponent") << "1e3" << "";
    QTest::newRow("sign alone") << "-" << "";
    QTest::newRow("inner blank") << "1 000" << "";
    QTest::newRow("empty") << "" << "";
}

void TestExpression::parsesTypedNumbers()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    const std::optional<Decimal> got = rt::parseTypedNumber(typed);
    if (expected.isEmpty()) {
        // Refused text must give no value at all. A zero would be taken for a number the user
        // typed.
        QVERIFY(!got);
    } else {
        QVERIFY(got);
        // Compares the values, so a different number of trailing zeros would still pass.
        QVERIFY2(*got == *Decimal::parse(expected), qPrintable(got->toString()));
    }
}

// A number shown in an edit field has to survive being read again. 12.5 is shown as "12,5", which
// parses back to 12.5, and 1234567.01 must appear without grouping because the parser refuses
// separators between thousands.
void TestExpression::generalFormatReadsBack()
{
    for (const char* t : {"12.5", "-0.75", "1234567.01", "0", "15"}) {
        const Value v = dec(t);
        const auto back = rt::parseTypedNumber(rt::formatValue(v, u"[general]"));
        QVERIFY2(back && Value(*back) == v, t);
    }
}

// Runs without a graphical application, so the tests need no display.
QTEST_GUILESS_MAIN(TestExpression)
#include "tst_expression.moc"
