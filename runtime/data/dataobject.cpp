/*
 * Reads data object definitions from JSON, checks them and keeps the accepted ones in a registry
 * shared by the whole process. loadAll parses the files of a directory, checks drop-down
 * references once the full set is known, and replaces the registry; loadFromJson adds or replaces
 * one definition; lookups trigger the first load themselves. Parsing fills a DataObjectDef section
 * by section, in an order that lets later sections look up the columns and groups read before
 * them. Problems are gathered as messages, and a definition that adds a message while being parsed
 * is dropped.
 */
#include "dataobject.h"

#include "dataobject_p.h"
#include "datastore_expr.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSet>

namespace rt {

// --- DataObjectDef -----------------------------------------------------------

int DataObjectDef::columnIndex(const QString& n) const
{
    // The code names a column as the definition does nearly always: that
    // comparison is a length check and a memcmp, so it goes first.
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].name == n) return i + 1;
    // Both passes return a position counted from 1, which leaves 0 free for "not found"; callers
    // subtract 1 to index columns.
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(n, Qt::CaseInsensitive) == 0) return i + 1;
    return 0;
}

const ObjectDef* DataObjectDef::object(const QString& n) const
{
    // The result points into objects, so it is valid only while that list is unchanged. The first
    // match wins, and an empty name finds the first unnamed object.
    for (const ObjectDef& o : objects)
        if (o.name.compare(n, Qt::CaseInsensitive) == 0) return &o;
    return nullptr;
}

namespace detail {

std::optional<TypeSpec> parseColumnType(const QString& text)
{
    // Case and spaces do not matter, so "Decimal( 2 )" is kept as "decimal(2)".
    QString t = text.toLower();
    t.remove(u' ');
    TypeSpec s;
    s.typeText = t;
    if (t == u"long" || t == u"ulong" || t == u"int") { s.type = Type::Int; return s; }
    if (t == u"number" || t == u"real") { s.type = Type::Double; return s; }
    if (t == u"date") { s.type = Type::Date; return s; }
    if (t == u"datetime") { s.type = Type::DateTime; return s; }
    if (t == u"time") { s.type = Type::Time; return s; }
    // The limit of five digits keeps toInt() in range: char(99999) is accepted, char(100000) is an
    // unknown type.
    static const QRegularExpression sized(QStringLiteral("^(decimal|char)\\((\\d{1,5})\\)$"));
    const auto m = sized.match(t);
    if (!m.hasMatch()) return std::nullopt;
    const int n = m.captured(2).toInt();
    if (m.captured(1) == u"decimal") {
        // The number in brackets is the count of decimals for decimal, bounded by what Decimal
        // supports, and the length for char.
        if (n > Decimal::kMaxScale) return std::nullopt;
        s.type = Type::Decimal;
        s.decimals = n;
    } else {
        s.type = Type::String;
        s.length = n;
    }
    return s;
}

std::optional<Type> parseArgumentType(const QString& text)
{
    const QString t = text.toLower().remove(u' ');
    if (t == u"number") return Type::Double;
    // "string" is a type for arguments only. The other names are those of columns, of which just
    // the Type is kept: decimal(2) gives Type::Decimal without its scale.
    if (t == u"string") return Type::String;
    if (auto s = parseColumnType(t)) return s->type;
    return std::nullopt;
}

Value convertArgument(const ArgumentDef& a, const Value& v)
{
    // "number" takes any number as it comes (an id stays a whole number);
    // a text is read as a decimal number.
    if (a.typeText.compare(u"number", Qt::CaseInsensitive) == 0 && (v.isNumber() || v.isNull()))
        return v;
    // Reached by text given for a "number" or "real" argument. Decimal avoids the binary rounding
    // of a double, and text that does not parse becomes null.
    if (a.type == Type::Double && v.isString()) return v.convertedTo(Type::Decimal);
    return v.convertedTo(a.type);
}

// Turns each :name mark into '?' and lists the names in the order of their marks, so names[k]
// belongs to the k-th mark replaced. A name used twice is listed twice: "a = :id or b = :ID" gives
// "a = ? or b = ?" with the names id, id. Quoted parts and comments are copied unchanged, so a
// colon inside them binds nothing.
BoundQuery bindNamedArguments(const QString& q)
{
    BoundQuery out;
    out.sql.reserve(q.size());
    const qsizetype n = q.size();
    qsizetype i = 0;
    auto isNameStart = [](QChar c) { return c.isLetter() || c == u'_'; };
    auto isName = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    while (i < n) {
        const QChar c = q[i];
        if (c == u'\'' || c == u'"' || c == u'`') {
            // A quoted text or identifier, with doubled quotes and (for
            // texts) backslash escapes, copied whole.
            qsizetype j = i + 1;
            while (j < n) {
                // A backslash takes the next character with it, so \' does not end the text;
                // between backticks it is an ordinary character.
                if (q[j] == u'\\' && c != u'`') { j += 2; continue; }
                if (q[j] == c) {
                    // A doubled quote is content: in 'it''s' the scan steps over the pair and
                    // stops at the last quote.
                    if (j + 1 < n && q[j + 1] == c) { j += 2; continue; }
                    break;
                }
                ++j;
            }
            // Moves past the closing quote. The clamp covers a quote that is never closed and a
            // final backslash, which can leave j beyond the end.
            j = std::min(j + 1, n);
            out.sql += QStringView(q).mid(i, j - i);
            i = j;
            continue;
        }
        // Two dashes open a comment only when white space follows, so 5--3 stays arithmetic; '#'
        // needs nothing after it. The line break is not part of the copied comment and goes
        // through the main loop.
        if ((c == u'-' && i + 2 < n && q[i + 1] == u'-' && q[i + 2].isSpace()) || c == u'#') {
            qsizetype j = q.indexOf(u'\n', i);
            if (j < 0) j = n;
            out.sql += QStringView(q).mid(i, j - i);
            i = j;
            continue;
        }
        if (c == u'/' && i + 1 < n && q[i + 1] == u'*') {
            qsizetype j = q.indexOf(QStringLiteral("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out.sql += QStringView(q).mid(i, j - i);
            i = j;
            continue;
        }
        // A mark needs a letter or underscore after the colon and no name character before it, so
        // neither 10:30 nor a:b is taken for an argument.
        if (c == u':' && i + 1 < n && isNameStart(q[i + 1]) && !(i > 0 && isName(q[i - 1]))) {
            qsizetype j = i + 1;
            while (j < n && isName(q[j])) ++j;
            // Lower case here matches the lower-case names that readQuery stores for the declared
            // arguments.
            out.names.append(q.mid(i + 1, j - i - 1).toLower());
            out.sql += u'?';
            i = j;
            continue;
        }
        out.sql += c;
        ++i;
    }
    return out;
}

QString dbColumn(const ColumnDef& c)
{
    if (c.dbName.isEmpty()) return c.name;
    // Only the part after the last dot is kept: "orders.id" and "shop.orders.id" both give "id".
    const qsizetype dot = c.dbName.lastIndexOf(u'.');
    return dot < 0 ? c.dbName : c.dbName.mid(dot + 1);
}

} // namespace detail

// --- the loader ----------------------------------------------------------------

namespace {

using detail::TypeSpec;

// JSON keys are matched without regard to letter case ("newPage", "newpage").
class Obj {
public:
    explicit Obj(const QJsonObject& o) : o_(o) {}
    QJsonValue operator[](const char* key) const
    {
        const QString k = QString::fromLatin1(key);
        for (auto it = o_.begin(); it != o_.end(); ++it)
            if (it.key().compare(k, Qt::CaseInsensitive) == 0) return it.value();
        // Undefined marks an absent key. An explicit JSON null is a different value, for which
        // has() is true.
        return QJsonValue(QJsonValue::Undefined);
    }
    bool has(const char* key) const { return !(*this)[key].isUndefined(); }
    QString str(const char* key, const QString& def = QString()) const
    {
        // Numbers and booleans are accepted where text is expected: 255 reads as "255" and true as
        // "1". Null, arrays, objects and absent keys give def.
        const QJsonValue v = (*this)[key];
        if (v.isString()) return v.toString();
        if (v.isDouble()) return numberText(v.toDouble());
        if (v.isBool()) return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        return def;
    }
    int integer(const char* key, int def = 0) const
    {
        const QJsonValue v = (*this)[key];
        // QJsonValue::toInt gives def for a number with a fraction, so 2.5 is not truncated to 2.
        if (v.isDouble()) return v.toInt(def);
        if (v.isString()) {
            bool ok = false;
            const int n = v.toString().trimmed().toInt(&ok);
            return ok ? n : def;
        }
        return def;
    }
    bool boolean(const char* key, bool def = false) const
    {
        const QJsonValue v = (*this)[key];
        if (v.isBool()) return v.toBool();
        if (v.isDouble()) return v.toDouble() != 0;
        if (v.isString()) return v.toString() == u"1" || v.toString().compare(u"true", Qt::CaseInsensitive) == 0;
        return def;
    }
    QJsonObject object(const char* key) const { return (*this)[key].toObject(); }
    QJsonArray array(const char* key) const { return (*this)[key].toArray(); }

    static QString numberText(double d)
    {
        // Whole numbers print without exponent or point. The rest use 15 significant digits, few
        // enough to hide binary noise, so 0.1 gives "0.1".
        if (d == double(qint64(d))) return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }

private:
    QJsonObject o_;
};

// A JSON value as a Value of the given type; ok false when it does not fit.
Value jsonValue(const QJsonValue& j, Type t, bool* ok)
{
    *ok = true;
    Value raw;
    // Null is a legitimate value here: it returns with ok still true, unlike a conversion that
    // fails below.
    if (j.isNull() || j.isUndefined()) return Value();
    if (j.isDouble()) {
        const double d = j.toDouble();
        // JSON has a single number type, so the value decides: 3 becomes an Int and 2.5 a Decimal
        // before the conversion to t.
        raw = (d == double(qint64(d))) ? Value(static_cast<long long>(qint64(d))) : Value(Decimal::fromDouble(d));
    } else if (j.isString()) {
        raw = Value(j.toString());
    } else if (j.isBool()) {
        raw = Value(static_cast<long long>(j.toBool() ? 1 : 0));
    } else {
        *ok = false;
        return Value();
    }
    const Value v = raw.convertedTo(t);
    // The input was not null, so a null result means that it did not fit, as "abc" for an Int.
    if (v.isNull()) *ok = false;
    return v;
}

// Accepts whole numbers with an optional minus, such as "-5". "2.5" does not match, so
// checkProperty compiles it as an expression.
bool isPlainNumber(const QString& s)
{
    static const QRegularExpression re(QStringLiteral("^\\s*-?\\d+\\s*$"));
    return re.match(s).hasMatch();
}

// Puts the current name in front of each message and appends it to the caller's list, which it
// does not own and which must outlive it. The name starts as the hint and changes once the
// definition's own name is known.
class Checker {
public:
    Checker(const QString& name, QStringList* errors) : name_(name), errors_(errors) {}
    void error(const QString& text) { errors_->append(name_ + QStringLiteral(": ") + text); }
    void setName(const QString& n) { name_ = n; }

private:
    QString name_;
    QStringList* errors_;
};

// Style.
void readStyle(const Obj& root, DataObjectDef* def, Checker& chk)
{
    // A missing style means grid; an unknown one is reported and leaves def->style as it was.
    const QString style = root.str("style", QStringLiteral("grid")).toLower();
    if (style == u"grid") def->style = DataObjectDef::Grid;
    else if (style == u"tabular") def->style = DataObjectDef::Tabular;
    else if (style == u"freeform") def->style = DataObjectDef::FreeForm;
    else if (style == u"report") def->style = DataObjectDef::Report;
    else chk.error(QStringLiteral("estilo desconocido '%1'").arg(style));
}

// Columns.
void readColumns(const Obj& root, DataObjectDef* def, Checker& chk)
{
    QSet<QString> seen;
    for (const QJsonValue& jv : root.array("columns")) {
        const Obj o(jv.toObject());
        ColumnDef c;
        // Stored in lower case, which lets the set below find repeats with an exact comparison.
        c.name = o.str("name").trimmed().toLower();
        if (c.name.isEmpty()) {
            chk.error(QStringLiteral("una columna no tiene nombre"));
            continue;
        }
        // A repeated or badly typed column is still appended, so later sections do not also report
        // it as unknown. The message recorded here is enough for parse to reject the definition.
        if (seen.contains(c.name)) chk.error(QStringLiteral("columna repetida '%1'").arg(c.name));
        seen.insert(c.name);
        const QString typeText = o.str("type");
        const auto parsed = detail::parseColumnType(typeText);
        if (!parsed) {
            chk.error(QStringLiteral("tipo desconocido '%1' en la columna '%2'").arg(typeText, c.name));
        } else {
            c.typeText = parsed->typeText;
            c.type = parsed->type;
            c.length = parsed->length;
            c.decimals = parsed->decimals;
        }
        c.dbName = o.str("dbname").trimmed();
        c.updatable = o.boolean("update");
        c.key = o.boolean("key");
        if (o.has("initial")) {
            bool ok = true;
            // The type must be known by now, as the initial value is stored in it: "0" for an int
            // column becomes the Int 0. A JSON null is accepted and gives a null value.
            c.initial = jsonValue(o["initial"], c.type, &ok);
            if (!ok)
                chk.error(QStringLiteral("valor inicial no válido para la columna '%1'").arg(c.name));
        }
        def->columns.append(c);
    }
}

// Query and arguments.
void readQuery(const Obj& root, DataObjectDef* def, Checker& chk)
{
    def->query = root.str("query");
    QSet<QString> declared;
    for (const QJsonValue& jv : root.array("arguments")) {
        const Obj o(jv.toObject());
        ArgumentDef a;
        a.name = o.str("name").trimmed().toLower();
        // ":id" and "id" declare the same argument, because bindNamedArguments returns names
        // without the colon.
        if (a.name.startsWith(u':')) a.name.remove(0, 1);
        a.typeText = o.str("type", QStringLiteral("number")).trimmed().toLower();
        if (a.name.isEmpty()) {
            chk.error(QStringLiteral("un argumento no tiene nombre"));
            continue;
        }
        if (declared.contains(a.name)) chk.error(QStringLiteral("argumento repetido '%1'").arg(a.name));
        declared.insert(a.name);
        if (const auto t = detail::parseArgumentType(a.typeText)) a.type = *t;
        else chk.error(QStringLiteral("tipo desconocido '%1' del argumento '%2'").arg(a.typeText, a.name));
        def->arguments.append(a);
    }
    {
        // Declarations and query must agree in both directions. With id declared and a query that
        // uses :code, two messages result: code is undeclared and id is unused. The set reduces a
        // name used several times to one check.
        const auto bound = detail::bindNamedArguments(def->query);
        const QSet<QString> used(bound.names.begin(), bound.names.end());
        for (const QString& u : used)
            if (!declared.contains(u)) chk.error(QStringLiteral("la consulta usa el argumento no declarado ':%1'").arg(u));
        for (const QString& d : declared)
            if (!used.contains(d)) chk.error(QStringLiteral("el argumento '%1' no se usa en la consulta").arg(d));
        if (def->query.trimmed().isEmpty() && !def->arguments.isEmpty())
            chk.error(QStringLiteral("declara argumentos sin consulta"));
    }
}

// Update table and keys.
void readUpdate(const Obj& root, DataObjectDef* def, Checker& chk)
{
    // "update" is either an object with a "table" key or the table name itself. Any other form
    // leaves updateTable empty, and each updatable column is then an error.
    const QJsonValue u = root["update"];
    if (u.isObject()) def->updateTable = Obj(u.toObject()).str("table").trimmed();
    else if (u.isString()) def->updateTable = u.toString().trimmed();
    bool anyKey = false;
    for (const ColumnDef& c : def->columns) {
        anyKey = anyKey || c.key;
        if (c.updatable && def->updateTable.isEmpty())
            chk.error(QStringLiteral("la columna '%1' es actualizable pero no hay tabla de actualización").arg(c.name));
        // The text before the last dot must name the update table: with table "orders",
        // "orders.id" passes and "clients.id" is reported. A dbname without a dot gives -1 and has
        // no table to compare.
        const qsizetype dot = c.dbName.lastIndexOf(u'.');
        if (c.updatable && dot > 0 && !def->updateTable.isEmpty()
            && c.dbName.left(dot).compare(def->updateTable, Qt::CaseInsensitive) != 0)
            chk.error(QStringLiteral("la columna actualizable '%1' no es de la tabla '%2'")
                          .arg(c.name, def->updateTable));
    }
    // Without a key column nothing would tell which row of the table an update means.
    if (!def->updateTable.isEmpty() && !anyKey)
        chk.error(QStringLiteral("la tabla de actualización '%1' no tiene columna clave").arg(def->updateTable));
}

// Bands and groups.
void readBands(const Obj& root, DataObjectDef* def, Checker& chk)
{
    {
        const Obj b(root.object("bands"));
        // The current height is passed as the default, so a band that is not given keeps the value
        // already in the definition.
        def->headerHeight = b.integer("header", def->headerHeight);
        def->detailHeight = b.integer("detail", def->detailHeight);
        def->footerHeight = b.integer("footer", def->footerHeight);
        def->summaryHeight = b.integer("summary", def->summaryHeight);
    }
    for (const QJsonValue& jv : root.array("groups")) {
        const Obj o(jv.toObject());
        GroupDef g;
        const QJsonValue by = o["by"];
        // "by" may be one name or an array of names. toArray() of a text is empty, so the loop
        // below adds nothing in the first case.
        if (by.isString()) g.by.append(by.toString().trimmed().toLower());
        for (const QJsonValue& c : by.toArray()) g.by.append(c.toString().trimmed().toLower());
        if (g.by.isEmpty()) chk.error(QStringLiteral("un grupo no nombra columnas"));
        for (const QString& c : g.by)
            if (def->columnIndex(c) == 0) chk.error(QStringLiteral("el grupo nombra la columna desconocida '%1'").arg(c));
        g.headerHeight = o.integer("header");
        g.trailerHeight = o.integer("trailer");
        g.newPage = o.boolean("newpage");
        def->groups.append(g);
    }
}

// Report page.
void readReport(const Obj& root, DataObjectDef* def, Checker& chk)
{
    const Obj r(root.object("report"));
    def->paper = r.str("paper", def->paper);
    def->documentName = r.str("document");
    // Any other orientation, or none, gives landscape = false.
    def->landscape = r.str("orientation").compare(u"landscape", Qt::CaseInsensitive) == 0;
    const QJsonArray m = r.array("margins");
    // Margins are taken only as a full set, in the order left, top, right, bottom. With another
    // count the current values stay and no message is given.
    if (m.size() == 4) {
        def->marginLeft = m[0].toInt();
        def->marginTop = m[1].toInt();
        def->marginRight = m[2].toInt();
        def->marginBottom = m[3].toInt();
    }
}

// Layout objects.
void readObjects(const Obj& root, DataObjectDef* def, Checker& chk)
{
    QSet<QString> objectNames;
    for (const QJsonValue& jv : root.array("objects")) {
        const Obj o(jv.toObject());
        ObjectDef d;
        const QString kind = o.str("kind", QStringLiteral("column")).toLower();
        if (kind == u"column") d.kind = ObjectDef::Column;
        else if (kind == u"compute") d.kind = ObjectDef::Compute;
        else if (kind == u"text") d.kind = ObjectDef::Text;
        else if (kind == u"button") d.kind = ObjectDef::Button;
        else if (kind == u"picture") d.kind = ObjectDef::Picture;
        else if (kind == u"line") d.kind = ObjectDef::Line;
        else if (kind == u"rectangle") d.kind = ObjectDef::Rectangle;
        else {
            chk.error(QStringLiteral("clase de objeto desconocida '%1'").arg(kind));
            // The kind selects the rules applied below, so an object of unknown kind is left out
            // and its other properties go unchecked.
            continue;
        }
        d.name = o.str("name").trimmed();
        // Column objects follow the lower-case column names; the other kinds keep their letters as
        // written.
        if (d.kind == ObjectDef::Column) d.name = d.name.toLower();
        if (d.name.isEmpty() && (d.kind == ObjectDef::Column || d.kind == ObjectDef::Compute || d.kind == ObjectDef::Button))
            chk.error(QStringLiteral("un objeto de clase '%1' no tiene nombre").arg(kind));
        if (!d.name.isEmpty()) {
            // Repeats are found without regard to case because DataObjectDef::object searches that
            // way and would only reach the first. Unnamed texts, pictures, lines and rectangles
            // may repeat.
            if (objectNames.contains(d.name.toLower()))
                chk.error(QStringLiteral("objeto repetido '%1'").arg(d.name));
            objectNames.insert(d.name.toLower());
        }
        if (d.kind == ObjectDef::Column && !d.name.isEmpty() && def->columnIndex(d.name) == 0)
            chk.error(QStringLiteral("el objeto nombra la columna desconocida '%1'").arg(d.name));
        // An unnamed object passes, since columns always have a name and the lookup of an empty
        // one gives 0.
        if (d.kind != ObjectDef::Column && d.kind != ObjectDef::Compute && def->columnIndex(d.name) != 0)
            chk.error(QStringLiteral("el objeto '%1' lleva el nombre de una columna").arg(d.name));
        d.band = o.str("band", d.band).trimmed().toLower();
        d.x = o.integer("x");
        d.y = o.integer("y");
        d.width = o.integer("width");
        d.height = o.integer("height");
        d.tabOrder = o.integer("tab");
        d.header = o.str("header");
        d.text = o.str("text");
        d.textIsExpression = o.boolean("textisexpression") || o.boolean("textexpr");
        d.expression = o.str("expression");
        d.picture = o.str("picture");
        d.format = o.str("format");
        // Kept as text because it can hold a number or an expression; checkExpressions tells them
        // apart. The same goes for color, background and protect.
        d.visible = o.str("visible", d.visible);
        d.color = o.str("color");
        d.background = o.str("background");
        d.protect = o.str("protect", d.protect);
        // Both spellings are read, and "align" wins when both are given.
        d.alignment = o.str("align", o.str("alignment", d.alignment)).toLower();
        if (d.alignment != u"left" && d.alignment != u"right" && d.alignment != u"center")
            chk.error(QStringLiteral("alineación desconocida '%1' en '%2'").arg(d.alignment, d.name));
        const Obj f(o.object("font"));
        d.font.face = f.str("face", d.font.face);
        d.font.size = f.integer("size", d.font.size);
        d.font.bold = f.boolean("bold");
        d.font.italic = f.boolean("italic");
        d.font.underline = f.boolean("underline");

        const Obj e(o.object("edit"));
        const QString es = e.str("style", QStringLiteral("edit")).toLower();
        if (es == u"edit") d.edit.kind = EditStyle::Edit;
        else if (es == u"mask") d.edit.kind = EditStyle::Mask;
        else if (es == u"checkbox") d.edit.kind = EditStyle::CheckBox;
        else if (es == u"dddw") d.edit.kind = EditStyle::DropDown;
        else if (es == u"password") d.edit.kind = EditStyle::Password;
        else chk.error(QStringLiteral("estilo de edición desconocido '%1' en '%2'").arg(es, d.name));
        d.edit.limit = e.integer("limit");
        // Unlike the other flags of the edit style, this one is on when absent.
        d.edit.autoSelect = e.boolean("autoselect", true);
        d.edit.mask = e.str("mask");
        if (d.edit.kind == EditStyle::Mask && d.edit.mask.isEmpty())
            chk.error(QStringLiteral("la columna '%1' tiene máscara vacía").arg(d.name));
        d.edit.checkText = e.str("text");
        d.edit.dddw = e.str("dddw").trimmed();
        d.edit.displayColumn = e.str("display").trimmed().toLower();
        d.edit.dataColumn = e.str("data").trimmed().toLower();
        d.edit.dddwWidth = e.integer("width", e.integer("dddwwidth"));
        d.edit.allowEdit = e.boolean("allowedit");
        if (d.edit.kind == EditStyle::CheckBox) {
            const int col = def->columnIndex(d.name);
            // The on and off values are stored in the column's type, because equality of Values
            // compares type as well as content. For a char(1) column the defaults become the texts
            // "1" and "0"; a box that names no column uses Int.
            const Type t = col ? def->columns[col - 1].type : Type::Int;
            bool ok1 = true, ok2 = true;
            d.edit.onValue = jsonValue(e.has("on") ? e["on"] : QJsonValue(1), t, &ok1);
            d.edit.offValue = jsonValue(e.has("off") ? e["off"] : QJsonValue(0), t, &ok2);
            if (!ok1 || !ok2) chk.error(QStringLiteral("valores de casilla no válidos en '%1'").arg(d.name));
        }
        // Only the presence of the three names is checked here. Whether the child and its columns
        // exist waits for checkChildren, as the child may not be parsed yet.
        if (d.edit.kind == EditStyle::DropDown
            && (d.edit.dddw.isEmpty() || d.edit.displayColumn.isEmpty() || d.edit.dataColumn.isEmpty()))
            chk.error(QStringLiteral("la lista desplegable de '%1' necesita dddw, display y data").arg(d.name));
        def->objects.append(d);
    }
}

// Bands named by the objects.
void checkBands(const Obj& root, DataObjectDef* def, Checker& chk)
{
    for (const ObjectDef& d : def->objects) {
        // Group bands count from 1 up to the number of groups: with two groups "trailer.2" is
        // valid and "header.3" is not. The groups must therefore be read before this check.
        static const QRegularExpression groupBand(QStringLiteral("^(header|trailer)\\.(\\d+)$"));
        const auto m = groupBand.match(d.band);
        const bool ok = d.band == u"header" || d.band == u"detail" || d.band == u"footer" || d.band == u"summary"
            || (m.hasMatch() && m.captured(2).toInt() >= 1 && m.captured(2).toInt() <= def->groups.size());
        if (!ok) chk.error(QStringLiteral("banda desconocida '%1' en '%2'").arg(d.band, d.name));
    }
}

// Expressions: computed fields, per-row properties, sort and filter.
void checkExpressions(const Obj& root, DataObjectDef* def, Checker& chk)
{
    // Built from the definition itself, so the sections that fill it have to run first.
    const ColumnResolver resolver = detail::resolverFor(*def);
    auto checkExpr = [&](const QString& text, const QString& what) {
        // Blank text means that no expression was given, which is valid; a compute object without
        // one is reported separately below.
        if (text.trimmed().isEmpty()) return;
        const Expression e = Expression::compile(text, resolver);
        if (!e.isValid()) chk.error(QStringLiteral("%1: %2").arg(what, e.errorText()));
    };
    auto checkProperty = [&](const QString& text, const QString& what) {
        if (text.trimmed().isEmpty() || isPlainNumber(text)) return;
        checkExpr(text, what);
    };
    for (const ObjectDef& d : def->objects) {
        if (d.kind == ObjectDef::Compute) {
            if (d.expression.trimmed().isEmpty())
                chk.error(QStringLiteral("el campo calculado '%1' no tiene expresión").arg(d.name));
            checkExpr(d.expression, QStringLiteral("expresión de '%1'").arg(d.name));
        }
        if (d.kind == ObjectDef::Text && d.textIsExpression)
            checkExpr(d.text, QStringLiteral("texto de '%1'").arg(d.name));
        checkProperty(d.visible, QStringLiteral("visible de '%1'").arg(d.name));
        checkProperty(d.color, QStringLiteral("color de '%1'").arg(d.name));
        checkProperty(d.background, QStringLiteral("fondo de '%1'").arg(d.name));
        checkProperty(d.protect, QStringLiteral("protect de '%1'").arg(d.name));
    }
    def->filter = root.str("filter");
    checkExpr(def->filter, QStringLiteral("filtro"));
    def->sort = root.str("sort");
    QString sortError;
    // The parsed criteria serve only as a check here; the definition keeps the sort text.
    if (!detail::parseSortCriteria(*def, def->sort, &sortError)) chk.error(QStringLiteral("orden: ") + sortError);
}

std::shared_ptr<DataObjectDef> parse(const QByteArray& json, const QString& nameHint, QStringList* errors)
{
    Checker chk(nameHint.isEmpty() ? QStringLiteral("(sin nombre)") : nameHint, errors);
    // The list may already hold messages about other files, so success means that it has not grown
    // since this point, not that it is empty.
    const qsizetype before = errors->size();
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        chk.error(QStringLiteral("JSON no válido (posición %1): %2").arg(pe.offset).arg(pe.errorString()));
        return nullptr;
    }
    const Obj root(doc.object());
    auto def = std::make_shared<DataObjectDef>();
    def->name = root.str("name").trimmed();
    if (def->name.isEmpty()) {
        chk.error(QStringLiteral("falta el nombre del objeto de datos"));
        return nullptr;
    }
    chk.setName(def->name);
    // With a hint the names must match exactly, letter case included: the hint "Orders" rejects a
    // definition named "orders".
    if (!nameHint.isEmpty() && def->name != nameHint)
        chk.error(QStringLiteral("el nombre no coincide con el del archivo (%1)").arg(nameHint));

    // The order matters: update, bands and objects look at the columns, checkBands needs the
    // groups, and checkExpressions walks the objects. A section reports and carries on, so one run
    // shows the problems of all of them.
    readStyle(root, def.get(), chk);
    readColumns(root, def.get(), chk);
    readQuery(root, def.get(), chk);
    readUpdate(root, def.get(), chk);
    readBands(root, def.get(), chk);
    readReport(root, def.get(), chk);
    readObjects(root, def.get(), chk);
    checkBands(root, def.get(), chk);
    checkExpressions(root, def.get(), chk);

    if (errors->size() != before) return nullptr;
    return def;
}

// Drop-down children must name a known data object and its columns.
void checkChildren(const DataObjectDef& def, const std::function<std::shared_ptr<const DataObjectDef>(const QString&)>& lookup,
                   QStringList* errors)
{
    for (const ObjectDef& o : def.objects) {
        if (o.edit.kind != EditStyle::DropDown || o.edit.dddw.isEmpty()) continue;
        // The caller decides where to search: loadAll passes the set being loaded, loadFromJson
        // the new definition and then the registry.
        const auto child = lookup(o.edit.dddw);
        if (!child) {
            errors->append(def.name + QStringLiteral(": la lista desplegable de '%1' usa el objeto de datos desconocido '%2'")
                                          .arg(o.name, o.edit.dddw));
            continue;
        }
        for (const QString& c : {o.edit.displayColumn, o.edit.dataColumn})
            if (!c.isEmpty() && child->columnIndex(c) == 0)
                errors->append(def.name + QStringLiteral(": la lista desplegable de '%1' nombra la columna desconocida '%2' de '%3'")
                                              .arg(o.name, c, o.edit.dddw));
    }
}

// Keys are the exact names of the definitions, so this lookup respects letter case, unlike the one
// for columns. loaded records that a load was started, not that it found anything.
struct Registry {
    QHash<QString, std::shared_ptr<const DataObjectDef>> defs;
    bool loaded = false;
};

Registry& registry()
{
    // A local static is built on first use, so it is ready even for a call made while other static
    // objects are being initialised.
    static Registry r;
    return r;
}

void ensureLoaded()
{
    if (!registry().loaded) {
        const QStringList errors = DataObjects::loadAll();
        // Lookups have no way to return messages, so these go to the log; a definition that failed
        // to parse is then simply not found.
        for (const QString& e : errors) qWarning("%s", qPrintable(e));
    }
}

} // namespace

QStringList DataObjects::loadAll(const QString& dir)
{
    Registry& reg = registry();
    // Set before any file is read, so a missing directory or bad files do not cause a new attempt
    // at each lookup.
    reg.loaded = true;
    QStringList errors;
    QHash<QString, std::shared_ptr<const DataObjectDef>> defs;
    const QDir d(dir);
    const QStringList files = d.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString& f : files) {
        QFile file(d.filePath(f));
        // Only the last suffix is removed: "orders.v2.json" must define "orders.v2".
        const QString hint = QFileInfo(f).completeBaseName();
        if (!file.open(QIODevice::ReadOnly)) {
            errors.append(hint + QStringLiteral(": no se puede leer el archivo"));
            continue;
        }
        if (auto def = parse(file.readAll(), hint, &errors)) {
            if (defs.contains(def->name)) errors.append(def->name + QStringLiteral(": definido dos veces"));
            defs.insert(def->name, def);
        }
    }
    // Done after all files are parsed, because a drop-down may name a definition from a later
    // file. A message from here does not remove the definition from the set, whereas loadFromJson
    // refuses it.
    QStringList childErrors;
    for (const auto& def : std::as_const(defs))
        checkChildren(*def, [&](const QString& n) { return defs.value(n); }, &childErrors);
    errors += childErrors;
    // Replaces the whole set: definitions added by loadFromJson disappear unless a file defines
    // them too, and plain pointers from find() dangle once the last shared owner of the old
    // definition is gone.
    reg.defs = defs;
    return errors;
}

QStringList DataObjects::loadFromJson(const QByteArray& json, const QString& nameHint)
{
    // Must come first: the first load replaces the registry, and if it ran later it would discard
    // the definition added here. It also makes the possible children available.
    ensureLoaded();
    QStringList errors;
    auto def = parse(json, nameHint, &errors);
    if (!def) return errors;
    Registry& reg = registry();
    checkChildren(*def,
                  [&](const QString& n) -> std::shared_ptr<const DataObjectDef> {
                      // A drop-down may use its own data object. Testing the name first finds it
                      // before it is registered and, when it replaces an older definition, checks
                      // against the new columns.
                      if (n == def->name) return def;
                      return reg.defs.value(n);
                  },
                  &errors);
    // Inserted only when nothing was reported; a definition with the same name is replaced.
    if (errors.isEmpty()) reg.defs.insert(def->name, def);
    return errors;
}

const DataObjectDef* DataObjects::find(const QString& name)
{
    // The temporary shared pointer ends with this statement, so the result lives only as long as
    // the registry or another owner holds the definition. Code that keeps it across a reload needs
    // findShared. An unknown name gives null.
    return detail::findShared(name).get();
}

QStringList DataObjects::names()
{
    ensureLoaded();
    QStringList n = registry().defs.keys();
    // QHash returns its keys in no fixed order; sorting makes the list the same on each call.
    n.sort();
    return n;
}

// The caller becomes a co-owner, so its definition survives being replaced in the registry. An
// unknown name gives an empty pointer.
std::shared_ptr<const DataObjectDef> detail::findShared(const QString& name)
{
    ensureLoaded();
    return registry().defs.value(name);
}

} // namespace rt
