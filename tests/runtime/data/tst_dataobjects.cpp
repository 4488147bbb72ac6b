// Data object definitions: the JSON format, the checks made when they are
// loaded (each error names its data object), named query arguments and
// sort criteria.
#include "runtime/data/dataobject.h"
#include "runtime/data/dataobject_p.h"

#include <QTemporaryDir>
#include <QTest>

using rt::DataObjectDef;
using rt::DataObjects;
using rt::EditStyle;
using rt::ObjectDef;
using rt::Type;
using rt::Value;

// Lets rt::Type be a column of a test table: addColumn<Type>() and QFETCH store values in a
// QVariant, which needs the type declared, outside any namespace and before its first use.
Q_DECLARE_METATYPE(rt::Type)

namespace {

// A definition with the given columns and extra top-level keys.
QByteArray def(const char* name, const char* columns, const char* extra = "")
{
    // columns goes inside the array brackets, while extra follows the closing one and so must
    // begin with a comma, as in , "sort": "zona A". The arg() with several texts fills all markers
    // in one pass, so a percent sign in an inserted text is not replaced again.
    return QString::fromUtf8(R"~({"name": "%1", "columns": [%2] %3})~")
        .arg(QString::fromUtf8(name), QString::fromUtf8(columns), QString::fromUtf8(extra))
        .toUtf8();
}

// Neither column is updatable, so definitions built on these need no update table. Their order
// matters to sortCriteria(), which expects id as 1 and nombre as 2.
const char* kTwoColumns = R"~({"name": "id", "type": "long", "dbname": "t.id", "key": true},
                             {"name": "nombre", "type": "char(40)", "dbname": "t.nombre"})~";

} // namespace

// Feeds JSON to the DataObjects registry and checks what it stores, what it refuses and the
// helpers that read types, arguments and sort criteria. The registry is shared by all slots:
// loadFromJson() adds one definition, loadAll() replaces the whole set. An empty error list means
// success, and find() then returns the definition. Slots run in the order of declaration, so the
// ones that call loadAll() stand last, after those that need the drop-down child registered at the
// start.
class TestDataObjects : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before the other slots. The drop-down in t_clientes and the row for an
    // unknown child column both refer to this object, which has to be registered before they load.
    void initTestCase()
    {
        QCOMPARE(DataObjects::loadFromJson(R"~({
            "name": "t_dddw_vendedores", "query": "SELECT id, nombre FROM vendedor",
            "columns": [{"name": "id", "type": "long"}, {"name": "nombre", "type": "char(40)"}]})~"),
                 QStringList());
    }

    void loadsEveryPartOfADefinition()
    {
        // The spelling varies on purpose: "ID" in capitals, "Char( 40 )" with blanks and an
        // argument given as ":vendedor" with its colon. The checks below expect each in its normal
        // form.
        const QByteArray json = R"~({
          "name": "t_clientes", "style": "grid",
          "query": "SELECT cliente.id, cliente.nombre, cliente.ganancia, cliente.vendedor, cliente.sin_cargo, cliente.alta FROM cliente WHERE cliente.listaprecio = :lista AND cliente.vendedor = :vendedor",
          "arguments": [{"name": "lista", "type": "number"}, {"name": ":vendedor", "type": "long"}],
          "columns": [
            {"name": "ID", "type": "long", "dbname": "cliente.id", "key": true, "update": true},
            {"name": "nombre", "type": "Char( 40 )", "dbname": "cliente.nombre", "update": true},
            {"name": "ganancia", "type": "decimal(2)", "dbname": "cliente.ganancia", "update": true, "initial": "15"},
            {"name": "vendedor", "type": "long", "dbname": "cliente.vendedor"},
            {"name": "sin_cargo", "type": "number", "initial": 0},
            {"name": "alta", "type": "date", "initial": "2024-01-31"}
          ],
          "update": {"table": "cliente"},
          "sort": "nombre A, id D", "filter": "ganancia > 0",
          "bands": {"header": 80, "detail": 72, "footer": 60},
          "groups": [{"by": ["vendedor"], "header": 60, "trailer": 40, "newPage": true}],
          "objects": [
            {"kind": "text", "name": "nombre_t", "band": "header", "text": "Cliente"},
            {"kind": "column", "name": "nombre", "x": 9, "width": 517, "height": 72, "tab": 10, "header": "Cliente",
             "background": "if(getrow() = currentRow(),rgb(0,0,255),rgb(0,0,0))", "color": 16777215,
             "font": {"face": "Tahoma", "size": 9, "bold": true}, "align": "right", "edit": {"style": "edit", "limit": 40}},
            {"kind": "column", "name": "vendedor", "edit": {"style": "dddw", "dddw": "t_dddw_vendedores", "display": "nombre", "data": "id", "width": 200}},
            {"kind": "column", "name": "sin_cargo", "visible": "if( sin_cargo = 1,1,0)", "edit": {"style": "checkbox", "on": 1, "off": 0, "text": "SC"}},
            {"kind": "column", "name": "id", "protect": 1, "edit": {"style": "mask", "mask": "#####"}},
            {"kind": "compute", "name": "total", "band": "footer", "expression": "sum(ganancia for all)", "format": "#,##0.00"},
            {"kind": "compute", "name": "pagina", "band": "trailer.1", "expression": "'Pag. ' + page() + '/ ' + pageCount()"},
            {"kind": "button", "name": "b_eliminar", "picture": "borrar.png"},
            {"kind": "line", "band": "footer", "width": 900}
          ],
          "report": {"paper": "A4", "orientation": "landscape", "margins": [5, 6, 7, 8]}
        })~";
        // The second argument is the name expected from the file, and the definition's own name
        // must match it.
        QCOMPARE(DataObjects::loadFromJson(json, "t_clientes"), QStringList());
        const DataObjectDef* d = DataObjects::find("t_clientes");
        QVERIFY(d);
        QCOMPARE(d->columns.size(), 6);
        QCOMPARE(d->columns[0].name, QString("id"));          // names are lower case
        // The lookup ignores case and counts from 1: nombre is columns[1] in the list but column 2
        // here.
        QCOMPARE(d->columnIndex("NOMBRE"), 2);
        // The type text is normalised too, from "Char( 40 )" to "char(40)".
        QCOMPARE(d->columns[1].typeText, QString("char(40)"));
        QCOMPARE(d->columns[1].length, 40);
        QCOMPARE(d->columns[2].type, Type::Decimal);
        QCOMPARE(d->columns[2].decimals, 2);
        QCOMPARE(d->columns[2].initial.toDecimal().toString(), QString("15"));
        // The JSON 0 is turned into the column's type: a "number" column holds doubles, so the
        // initial value is no integer.
        QCOMPARE(d->columns[4].initial.type(), Type::Double);
        QCOMPARE(d->columns[5].initial, Value(QDate(2024, 1, 31)));
        // vendedor does not mention "update", and a column that leaves it out is not updatable.
        QVERIFY(d->columns[0].key && d->columns[0].updatable && !d->columns[3].updatable);
        QCOMPARE(d->arguments.size(), 2);
        // The colon in ":vendedor" is dropped, so the name matches what bindNamedArguments()
        // returns for the query.
        QCOMPARE(d->arguments[1].name, QString("vendedor"));
        QCOMPARE(d->arguments[1].type, Type::Int);
        QCOMPARE(d->updateTable, QString("cliente"));
        QCOMPARE(d->sort, QString("nombre A, id D"));
        QCOMPARE(d->filter, QString("ganancia > 0"));
        QCOMPARE(d->headerHeight, 80);
        QCOMPARE(d->footerHeight, 60);
        QCOMPARE(d->groups.size(), 1);
        QCOMPARE(d->groups[0].by, QStringList{"vendedor"});
        QVERIFY(d->groups[0].newPage);
        QVERIFY(d->landscape);
        // The last of the four margins is the bottom one, hence 8 from [5, 6, 7, 8].
        QCOMPARE(d->marginBottom, 8);

        const ObjectDef* nombre = d->object("nombre");
        QVERIFY(nombre);
        QCOMPARE(nombre->tabOrder, 10);
        // The colour is a number in the JSON but is kept as text, since such a property may also
        // hold an expression, as the background of this object does.
        QCOMPARE(nombre->color, QString("16777215"));
        QCOMPARE(nombre->alignment, QString("right"));
        QVERIFY(nombre->font.bold);
        QCOMPARE(nombre->font.size, 9);
        QCOMPARE(nombre->edit.limit, 40);
        const ObjectDef* vendedor = d->object("vendedor");
        QCOMPARE(vendedor->edit.kind, EditStyle::DropDown);
        QCOMPARE(vendedor->edit.displayColumn, QString("nombre"));
        QCOMPARE(vendedor->edit.dddwWidth, 200);
        const ObjectDef* sc = d->object("sin_cargo");
        QCOMPARE(sc->edit.kind, EditStyle::CheckBox);
        QCOMPARE(sc->edit.onValue, Value(1.0));              // in the column's type
        QCOMPARE(sc->edit.checkText, QString("SC"));
        // The JSON number 1 becomes text here as well, in the same form an expression would have.
        QCOMPARE(d->object("id")->protect, QString("1"));
        QCOMPARE(d->object("id")->edit.mask, QString("#####"));
        QCOMPARE(d->object("total")->kind, ObjectDef::Compute);
        // The band is accepted because the definition has one group; the number after the point
        // says which group's trailer is meant.
        QCOMPARE(d->object("pagina")->band, QString("trailer.1"));
        QCOMPARE(d->object("b_eliminar")->picture, QString("borrar.png"));
        // The count includes the line, which has no name: objects without one are kept, not
        // dropped or refused.
        QCOMPARE(d->objects.size(), 9);
        // An unknown name gives a null pointer, so the result must be tested before use.
        QVERIFY(!d->object("nada"));
    }

    void columnTypes_data()
    {
        // length is filled only for char types and decimals only for decimal types; both stay 0
        // otherwise.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<Type>("type");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("decimals");
        QTest::newRow("long") << "long" << true << Type::Int << 0 << 0;
        QTest::newRow("ulong") << "ulong" << true << Type::Int << 0 << 0;
        QTest::newRow("int") << "int" << true << Type::Int << 0 << 0;
        QTest::newRow("number") << "number" << true << Type::Double << 0 << 0;
        QTest::newRow("real") << "real" << true << Type::Double << 0 << 0;
        QTest::newRow("decimal(0)") << "decimal(0)" << true << Type::Decimal << 0 << 0;
        // Type names ignore case; the row is written with a capital to show it.
        QTest::newRow("decimal(2)") << "Decimal(2)" << true << Type::Decimal << 0 << 2;
        QTest::newRow("char(8)") << "char(8)" << true << Type::String << 8 << 0;
        QTest::newRow("date") << "date" << true << Type::Date << 0 << 0;
        QTest::newRow("datetime") << "datetime" << true << Type::DateTime << 0 << 0;
        QTest::newRow("time") << "time" << true << Type::Time << 0 << 0;
        // For this and the other refused types the last three cells are fillers, as columnTypes()
        // returns before it compares them.
        QTest::newRow("empty") << "" << false << Type::Null << 0 << 0;
        QTest::newRow("unknown") << "varchar(10)" << false << Type::Null << 0 << 0;
        // A char type needs its length; none is assumed.
        QTest::newRow("char without length") << "char" << false << Type::Null << 0 << 0;
        // The number of places has an upper limit: 2 is accepted above, 30 is not.
        QTest::newRow("too many places") << "decimal(30)" << false << Type::Null << 0 << 0;
    }
    void columnTypes()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(Type, type);
        QFETCH(int, length);
        QFETCH(int, decimals);
        const auto s = rt::detail::parseColumnType(text);
        QCOMPARE(bool(s), valid);
        // For a refused type there is nothing to dereference, and the check of valid has already
        // done the row's work.
        if (!s) return;
        QCOMPARE(s->type, type);
        QCOMPARE(s->length, length);
        QCOMPARE(s->decimals, decimals);
    }

    // Each row is a definition with one mistake, under a name of its own so that no earlier row
    // can have registered it. hint stands for the file's name, and an empty hint skips the
    // comparison with it. error is only the start of the first message.
    void errorsNameTheDataObject_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("error");
        // Broken JSON yields no name, so the message falls back on the hint.
        QTest::newRow("not JSON") << QByteArray("{\"name\": ") << "t_roto" << "t_roto: JSON no válido";
        // With neither a name nor a hint, the message uses a fixed text in place of the name.
        QTest::newRow("no name") << QByteArray(R"~({"columns": []})~") << "" << "(sin nombre): falta el nombre";
        // When both names are known but differ, the message begins with the one in the JSON and
        // gives the file's in brackets.
        QTest::newRow("name not the file's") << def("t_otro", kTwoColumns) << "t_archivo"
                                             << "t_otro: el nombre no coincide con el del archivo (t_archivo)";
        QTest::newRow("unknown style") << def("t_e1", kTwoColumns, R"~(, "style": "crosstab")~") << ""
                                       << "t_e1: estilo desconocido 'crosstab'";
        QTest::newRow("unknown type") << def("t_e2", R"~({"name": "a", "type": "varchar(3)"})~") << ""
                                      << "t_e2: tipo desconocido 'varchar(3)' en la columna 'a'";
        // "a" and "A" collide because names are stored in lower case, which is also how the
        // message shows them.
        QTest::newRow("duplicate column") << def("t_e3", R"~({"name": "a", "type": "long"}, {"name": "A", "type": "long"})~")
                                          << "" << "t_e3: columna repetida 'a'";
        QTest::newRow("column without name") << def("t_e4", R"~({"type": "long"})~") << ""
                                             << "t_e4: una columna no tiene nombre";
        QTest::newRow("bad initial value") << def("t_e5", R"~({"name": "a", "type": "decimal(2)", "initial": "x"})~") << ""
                                           << "t_e5: valor inicial no válido para la columna 'a'";
        QTest::newRow("object names unknown column")
            << def("t_e6", kTwoColumns, R"~(, "objects": [{"kind": "column", "name": "apellido"}])~") << ""
            << "t_e6: el objeto nombra la columna desconocida 'apellido'";
        QTest::newRow("compute does not compile")
            << def("t_e7", kTwoColumns, ", \"objects\": [{\"kind\": \"compute\", \"name\": \"c\", \"expression\": \"sum(nombre for\"}]")
            << "" << "t_e7: expresión de 'c'";
        // This expression has correct syntax but uses a column that does not exist, so names are
        // checked at loading and not left until the expression is evaluated.
        QTest::newRow("compute names unknown column")
            << def("t_e8", kTwoColumns, R"~(, "objects": [{"kind": "compute", "name": "c", "expression": "precio * 2"}])~")
            << "" << "t_e8: expresión de 'c'";
        // Here x is no column of the object, so expressions in display properties are checked for
        // names as well.
        QTest::newRow("colour expression")
            << def("t_e9", kTwoColumns, R"~(, "objects": [{"kind": "column", "name": "nombre", "background": "if(x = 1, 0, 1)"}])~")
            << "" << "t_e9: fondo de 'nombre'";
        QTest::newRow("visible expression")
            << def("t_e10", kTwoColumns, ", \"objects\": [{\"kind\": \"column\", \"name\": \"nombre\", \"visible\": \"if(id = 1, 0\"}]")
            << "" << "t_e10: visible de 'nombre'";
        QTest::newRow("sort unknown column") << def("t_e11", kTwoColumns, R"~(, "sort": "apellido A")~") << ""
                                             << "t_e11: orden: 'apellido'";
        QTest::newRow("filter does not compile") << def("t_e12", kTwoColumns, R"~(, "filter": "id = = 1")~") << ""
                                                 << "t_e12: filtro";
        // Query and argument list must agree both ways: this row uses a name that is not declared,
        // the next declares one that is not used.
        QTest::newRow("argument not declared")
            << def("t_e13", kTwoColumns, R"~(, "query": "SELECT id, nombre FROM t WHERE id = :cliente")~") << ""
            << "t_e13: la consulta usa el argumento no declarado ':cliente'";
        QTest::newRow("argument not used")
            << def("t_e14", kTwoColumns, R"~(, "query": "SELECT id, nombre FROM t", "arguments": [{"name": "lista"}])~")
            << "" << "t_e14: el argumento 'lista' no se usa en la consulta";
        QTest::newRow("argument type")
            << def("t_e15", kTwoColumns, R"~(, "query": "SELECT id, nombre FROM t WHERE id = :a", "arguments": [{"name": "a", "type": "entero"}])~")
            << "" << "t_e15: tipo desconocido 'entero' del argumento 'a'";
        // Without a key column there is no way to tell which row of the table an update should
        // change.
        QTest::newRow("update table without key")
            << def("t_e16", R"~({"name": "a", "type": "long", "update": true})~", R"~(, "update": {"table": "t"})~") << ""
            << "t_e16: la tabla de actualización 't' no tiene columna clave";
        // The opposite of the row above: a column to be saved, but no table to save it in.
        QTest::newRow("updatable without table") << def("t_e17", R"~({"name": "a", "type": "long", "update": true})~") << ""
                                                 << "t_e17: la columna 'a' es actualizable pero no hay tabla";
        // The table is read from the dbname: "localidad.nombre" is not in cliente. The same column
        // without "update" would be allowed, as a query may join other tables.
        QTest::newRow("updatable from another table")
            << def("t_e18", R"~({"name": "id", "type": "long", "key": true}, {"name": "n", "type": "char(9)", "dbname": "localidad.nombre", "update": true})~",
                   R"~(, "update": {"table": "cliente"})~")
            << "" << "t_e18: la columna actualizable 'n' no es de la tabla 'cliente'";
        // The child object must be registered, or be part of the same loadAll(), for the reference
        // to hold.
        QTest::newRow("unknown drop-down child")
            << def("t_e19", kTwoColumns, R"~(, "objects": [{"kind": "column", "name": "id", "edit": {"style": "dddw", "dddw": "t_nada", "display": "nombre", "data": "id"}}])~")
            << "" << "t_e19: la lista desplegable de 'id' usa el objeto de datos desconocido 't_nada'";
        // The child exists since initTestCase() but has only id and nombre, so the check gets as
        // far as its columns.
        QTest::newRow("unknown child column")
            << def("t_e20", kTwoColumns, R"~(, "objects": [{"kind": "column", "name": "id", "edit": {"style": "dddw", "dddw": "t_dddw_vendedores", "display": "apodo", "data": "id"}}])~")
            << "" << "t_e20: la lista desplegable de 'id' nombra la columna desconocida 'apodo'";
        QTest::newRow("group by unknown column") << def("t_e21", kTwoColumns, R"~(, "groups": [{"by": ["zona"]}])~") << ""
                                                 << "t_e21: el grupo nombra la columna desconocida 'zona'";
        // A numbered band needs a group with that number, and this definition has no groups.
        QTest::newRow("unknown band")
            << def("t_e22", kTwoColumns, R"~(, "objects": [{"kind": "text", "name": "t", "band": "header.1"}])~") << ""
            << "t_e22: banda desconocida 'header.1'";
        QTest::newRow("unknown edit style")
            << def("t_e23", kTwoColumns, R"~(, "objects": [{"kind": "column", "name": "id", "edit": {"style": "spin"}}])~") << ""
            << "t_e23: estilo de edición desconocido 'spin'";
        // Objects share one set of names whatever their kind, so a text and a button cannot both
        // be t_1.
        QTest::newRow("duplicate object")
            << def("t_e24", kTwoColumns, R"~(, "objects": [{"kind": "text", "name": "t_1"}, {"kind": "button", "name": "t_1"}])~")
            << "" << "t_e24: objeto repetido 't_1'";
    }
    void errorsNameTheDataObject()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, hint);
        QFETCH(QString, error);
        const QStringList errors = DataObjects::loadFromJson(json, hint);
        QVERIFY2(!errors.isEmpty(), "no error");
        // Comparing only the start lets rows for expressions, such as "t_e7: expresión de 'c'",
        // leave out the details that follow.
        QVERIFY2(errors.first().startsWith(error), qPrintable(errors.join('\n')));
        // A definition with errors is not registered.
        const QString name = error.section(u':', 0, 0);
        // The name is the part of the message before its first colon. The row without a name is
        // passed over, as there is nothing to look up.
        if (name.startsWith("t_")) QVERIFY(!DataObjects::find(name));
    }

    // names has one entry for each marker, in the order of the text, so values can be bound by
    // position.
    void namedArgumentsBecomeMarkers_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("none") << "SELECT 1" << "SELECT 1" << QStringList();
        QTest::newRow("in order of the text")
            << "SELECT (CASE :lista WHEN 1 THEN a END) FROM p, f WHERE f.c = :cliente"
            << "SELECT (CASE ? WHEN 1 THEN a END) FROM p, f WHERE f.c = ?" << QStringList{"lista", "cliente"};
        // A name used twice appears twice in the list, since each marker takes its own value. Both
        // are in lower case although the query writes :X.
        QTest::newRow("a name twice") << "WHERE a = :x OR b = :X" << "WHERE a = ? OR b = ?" << QStringList{"x", "x"};
        // Colons inside quotes of any kind are left alone. The doubled quote in 'it''s :no' does
        // not end the text, so :no still counts as quoted.
        QTest::newRow("quoted texts and identifiers")
            << "SELECT ':no', \"a:b\", `c:d`, 'it''s :no' FROM t WHERE h = '10:30' AND x = :si"
            << "SELECT ':no', \"a:b\", `c:d`, 'it''s :no' FROM t WHERE h = '10:30' AND x = ?" << QStringList{"si"};
        // In the SQL this is a backslash followed by a quote, which does not close the text.
        // Reading it as the end would turn :no into a marker.
        QTest::newRow("escaped quote") << "WHERE a = 'x\\':no' AND b = :si" << "WHERE a = 'x\\':no' AND b = ?"
                                       << QStringList{"si"};
        // The first comment ends at the line break, so the scan has to resume there to find :si;
        // the last one runs to the end of the query.
        QTest::newRow("comments") << "SELECT a -- :no\nFROM t /* :no */ WHERE b = :si # :no"
                                  << "SELECT a -- :no\nFROM t /* :no */ WHERE b = ? # :no" << QStringList{"si"};
        // The colon of := is followed by no name, so it stays as it is.
        QTest::newRow("assignment and time") << "SELECT @v := 1, :a" << "SELECT @v := 1, ?" << QStringList{"a"};
    }
    void namedArgumentsBecomeMarkers()
    {
        QFETCH(QString, query);
        QFETCH(QString, sql);
        QFETCH(QStringList, names);
        const auto b = rt::detail::bindNamedArguments(query);
        QCOMPARE(b.sql, sql);
        QCOMPARE(b.names, names);
    }

    void sortCriteria_data()
    {
        QTest::addColumn<QString>("criteria");
        QTest::addColumn<QString>("keys");     // column number or "e", then + or -, per key
        QTest::newRow("empty") << "" << "";
        QTest::newRow("column A") << "nombre A" << "2+";
        QTest::newRow("column D") << "nombre D" << "2-";
        // Directions may also be written as words: "asc" and "desc" give the same keys as A and D.
        QTest::newRow("asc and desc") << "id desc, nombre asc" << "1- 2+";
        // A criterion without a direction sorts upwards.
        QTest::newRow("no direction") << "Nombre" << "2+";
        // Only commas outside brackets separate criteria. Splitting at each one would break the
        // if() into three pieces.
        QTest::newRow("expression with commas") << "if(id > 1, 1, 0) D, nombre" << "e- 2+";
    }
    void sortCriteria()
    {
        QFETCH(QString, criteria);
        QFETCH(QString, keys);
        // This runs again for each row, so loading a name that is already registered must replace
        // it without an error.
        QCOMPARE(DataObjects::loadFromJson(def("t_orden", kTwoColumns)), QStringList());
        const auto parsed = rt::detail::parseSortCriteria(*DataObjects::find("t_orden"), criteria, nullptr);
        // Empty criteria are valid and give a result with no keys, which differs from a failed
        // parse.
        QVERIFY(parsed);
        QStringList got;
        // The stored column counts from 0 and is negative for an expression. Adding 1 gives the
        // numbers in the rows: nombre has index 1 and is written "2+".
        for (const auto& k : *parsed)
            got << (k.column < 0 ? QString("e") : QString::number(k.column + 1)) + (k.descending ? "-" : "+");
        QCOMPARE(got.join(' '), keys);
    }

    void loadAllReadsADirectory()
    {
        QTemporaryDir dir;
        // Each file is closed when the lambda ends, so its content is on disk before loadAll()
        // reads the directory.
        auto write = [&](const QString& file, const QByteArray& json) {
            QFile f(dir.filePath(file));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(json);
        };
        // A drop-down child defined in another file is found.
        write("t_a.json", def("t_a", kTwoColumns,
                              R"~(, "objects": [{"kind": "column", "name": "id", "edit": {"style": "dddw", "dddw": "t_b", "display": "nombre", "data": "id"}}])~"));
        // t_a, first by name, refers to this object, so drop-down references must not depend on
        // the order in which the files are read.
        write("t_b.json", def("t_b", kTwoColumns));
        // zona is not among the two columns, which makes this the one definition expected to fail.
        write("t_c.json", def("t_c", kTwoColumns, R"~(, "sort": "zona A")~"));
        // Only .json files are read; this text would otherwise add a second error.
        write("notas.txt", "not a definition");
        const QStringList errors = DataObjects::loadAll(dir.path());
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().startsWith("t_c: "));
        // One faulty file does not keep the others from loading. The objects registered by earlier
        // slots, such as t_dddw_vendedores, are gone, as loadAll() replaces the registry.
        QCOMPARE(DataObjects::names(), QStringList({"t_a", "t_b"}));
        QVERIFY(DataObjects::find("t_a"));
        QVERIFY(!DataObjects::find("t_c"));
        // Back to the program's own definitions.
        QCOMPARE(DataObjects::loadAll(), QStringList());
        QVERIFY(!DataObjects::find("t_a"));
    }

    void compiledInDefinitionsLoad()
    {
        const QStringList errors = DataObjects::loadAll();
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        // Each name that names() lists must also be found by find(), so callers may go from one to
        // the other.
        for (const QString& n : DataObjects::names()) QVERIFY(DataObjects::find(n));
    }
};

QTEST_GUILESS_MAIN(TestDataObjects)
#include "tst_dataobjects.moc"
