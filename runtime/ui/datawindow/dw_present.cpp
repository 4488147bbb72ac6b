/*
 * Works out what each object of a data object shows on a row, and turns typed text back into
 * values. Layout sorts the objects into bands and look-up tables once; Presenter then answers per
 * row, taking a property from the run-time overrides or else from the design, and evaluating it
 * through the store when it is an expression. The free functions convert between items and edit
 * text, build input masks and fonts, and cache pictures.
 */
#include "dw_present.h"

#include "runtime/expr/expression.h"
#include "runtime/expr/format.h"
#include "runtime/ui/controls.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>

namespace rt::dw {

// ---- layout ------------------------------------------------------------------

void Layout::build(const DataObjectDef* d)
{
    *this = Layout();
    // The lists and tables below point into def->objects, so the definition must outlive the
    // layout and its list must not change meanwhile.
    def = d;
    if (!def) return;
    for (const ObjectDef& o : def->objects) {
        const QString band = o.band.toLower();
        if (band == u"header") header.append(&o);
        else if (band == u"footer") footer.append(&o);
        else if (band == u"summary") summary.append(&o);
        else if (band.startsWith(u"header.") || band.startsWith(u"trailer.")) {
            // Levels count from 1 in the band name and from 0 in the lists: "header.2" goes to
            // groupHeaders[1]. A level that is no number reads as 0 and is dropped like one beyond
            // the groups; the object then also misses the name table below.
            const int level = band.mid(band.indexOf(u'.') + 1).toInt();
            if (level < 1 || level > def->groups.size()) continue;
            auto& list = band.startsWith(u"header.") ? groupHeaders : groupTrailers;
            while (list.size() < def->groups.size()) list.append(QList<const ObjectDef*>());
            list[level - 1].append(&o);
        } else {
            detail.append(&o);
        }
        const QString key = o.name.toLower();
        // The first object of a name wins, and case does not matter.
        if (!key.isEmpty() && !byName_.contains(key)) byName_.insert(key, &o);
    }
    while (groupHeaders.size() < def->groups.size()) groupHeaders.append(QList<const ObjectDef*>());
    while (groupTrailers.size() < def->groups.size()) groupTrailers.append(QList<const ObjectDef*>());
    // Rectangles first: a frame's fill stays behind what it frames, and a
    // click (the last object drawn under the pointer) goes to the framed
    // object.
    auto framesFirst = [](QList<const ObjectDef*>& band) {
        std::stable_partition(band.begin(), band.end(),
                              [](const ObjectDef* o) { return o->kind == ObjectDef::Rectangle; });
    };
    for (auto* band : {&header, &detail, &footer, &summary}) framesFirst(*band);
    for (auto& band : groupHeaders) framesFirst(band);
    for (auto& band : groupTrailers) framesFirst(band);

    for (const ObjectDef* o : detail) {
        if (o->kind != ObjectDef::Line && o->kind != ObjectDef::Rectangle) columns.append(o);
        if (o->kind == ObjectDef::Column) {
            const int c = def->columnIndex(o->name);
            if (c > 0 && !columnObjects_.contains(c)) columnObjects_.insert(c, o);
            if (o->tabOrder > 0) tabOrder.append(o);
        }
    }
    // headingObject() relies on this order from left to right.
    std::stable_sort(columns.begin(), columns.end(),
                     [](const ObjectDef* a, const ObjectDef* b) { return a->x < b->x; });
    std::stable_sort(tabOrder.begin(), tabOrder.end(),
                     [](const ObjectDef* a, const ObjectDef* b) { return a->tabOrder < b->tabOrder; });
    // Columns shown only outside the detail band (a report's header) still
    // have an object for describe().
    for (const ObjectDef& o : def->objects) {
        if (o.kind != ObjectDef::Column) continue;
        const int c = def->columnIndex(o.name);
        if (c > 0 && !columnObjects_.contains(c)) columnObjects_.insert(c, &o);
    }
}

const ObjectDef* Layout::object(const QString& name) const
{
    return byName_.value(name.trimmed().toLower(), nullptr);
}

const ObjectDef* Layout::columnObject(int column) const
{
    return columnObjects_.value(column, nullptr);
}

int Layout::columnOf(const ObjectDef& o) const
{
    return o.kind == ObjectDef::Column && def ? def->columnIndex(o.name) : 0;
}

// A text named after the object comes first: for "fecha" that is "fecha_t", wherever it stands in
// the header.
const ObjectDef* Layout::headingObject(const ObjectDef& o) const
{
    const QString own = o.name.toLower() + u"_t";
    for (const ObjectDef* h : header)
        if (h->kind == ObjectDef::Text && h->name.toLower() == own) return h;
    // Otherwise the header text standing over the cell's middle, given to
    // the leftmost cell under it.
    const int mid = o.x + o.width / 2;
    // Say a header text covers x 100 to 299 and two cells have their middles at 140 and 240. The
    // first cell gets the text; for the second the inner loop meets the first cell and returns
    // nullptr, so the text is not given twice.
    for (const ObjectDef* h : header) {
        if (h->kind != ObjectDef::Text || mid < h->x || mid >= h->x + h->width) continue;
        for (const ObjectDef* other : columns) {
            if (other == &o) break;
            const int m = other->x + other->width / 2;
            if (m >= h->x && m < h->x + h->width) return nullptr;
        }
        return h;
    }
    return nullptr;
}

QString Layout::heading(const ObjectDef& o) const
{
    if (!o.header.isEmpty()) return o.header;
    const ObjectDef* h = headingObject(o);
    return h ? h->text : QString();
}

// ---- evaluation --------------------------------------------------------------

std::optional<QColor> colorFromNumber(qint64 n)
{
    if (n < 0 || n > 0xFFFFFF) return std::nullopt;
    return rgbColor(qint32(n));
}

Value Presenter::evaluate(const QString& text, long row) const
{
    return store_.evaluate(text, row, page, pageCount);
}

// A property is empty, a number or an expression, tried in that order. Empty text, or an
// expression that does not pass the check, gives dflt, so such an object stays visible and
// unprotected; "0" as visible hides it on every row without an evaluation.
bool Presenter::flag(const QString& prop, long row, bool dflt) const
{
    const QString p = prop.trimmed();
    if (p.isEmpty()) return dflt;
    bool isNumber = false;
    const qint64 n = p.toLongLong(&isNumber);
    if (isNumber) return n != 0;
    if (!store_.checkExpression(p).isEmpty()) return dflt;
    return isTrue(evaluate(p, row));
}

std::optional<QColor> Presenter::colour(const QString& prop, long row) const
{
    const QString p = prop.trimmed();
    if (p.isEmpty()) return std::nullopt;
    bool isNumber = false;
    const qint64 n = p.toLongLong(&isNumber);
    if (isNumber) return colorFromNumber(n);
    const Value v = evaluate(p, row);
    if (!v.isNumber()) return std::nullopt;
    return colorFromNumber(v.toInt());
}

// ---- presenter -----------------------------------------------------------------

QString Presenter::property(const ObjectDef& o, std::optional<QString> Overrides::*changed,
                           const QString& designed) const
{
    // Asked for every object of every row drawn: most controls are never
    // modified, and need no look-up.
    if (overrides && !overrides->isEmpty()) {
        // Keys are lower-case names. An entry may change only some properties; the others fall
        // through to the design. A property changed to empty text still counts as changed, and
        // flag() then uses its default.
        auto it = overrides->constFind(o.name.toLower());
        if (it != overrides->constEnd() && (it.value().*changed)) return *(it.value().*changed);
    }
    return designed;
}

QString Presenter::protect(const ObjectDef& o) const { return property(o, &Overrides::protect, o.protect); }
QString Presenter::visibleProp(const ObjectDef& o) const { return property(o, &Overrides::visible, o.visible); }
QString Presenter::colorProp(const ObjectDef& o) const { return property(o, &Overrides::color, o.color); }
QString Presenter::backgroundProp(const ObjectDef& o) const
{
    return property(o, &Overrides::background, o.background);
}
QString Presenter::textProp(const ObjectDef& o) const { return property(o, &Overrides::text, o.text); }

bool Presenter::visible(const ObjectDef& o, long row) const
{
    return flag(visibleProp(o), row, true);
}

bool Presenter::isProtected(const ObjectDef& o, long row) const
{
    return flag(protect(o), row, false);
}

std::optional<QColor> Presenter::textColor(const ObjectDef& o, long row) const
{
    return colour(colorProp(o), row);
}

std::optional<QColor> Presenter::background(const ObjectDef& o, long row) const
{
    return colour(backgroundProp(o), row);
}

Value Presenter::value(const ObjectDef& o, long row) const
{
    switch (o.kind) {
    case ObjectDef::Column: return store_.getItem(row, layout_.columnOf(o));
    case ObjectDef::Compute: return evaluate(o.expression, row);
    case ObjectDef::Text:
        // An expression text changed at run time is evaluated in its turn, since textProp()
        // supplies the override.
        return o.textIsExpression ? evaluate(textProp(o), row) : Value(textProp(o));
    default: return Value();
    }
}

QString Presenter::text(const ObjectDef& o, long row) const
{
    switch (o.kind) {
    case ObjectDef::Column: {
        const Value v = value(o, row);
        switch (o.edit.kind) {
        // The fixed check text, whatever the value; checked() tells the state.
        case EditStyle::CheckBox: return o.edit.checkText;
        case EditStyle::Password: return v.isNull() ? QString() : QString(v.toString().size(), u'*');
        case EditStyle::DropDown:
            if (dropDownText && !v.isNull()) {
                // When the look-up finds no text, the value itself is shown, formatted.
                if (auto t = dropDownText(o, v)) return *t;
            }
            break;
        default: break;
        }
        return formatValue(v, o.format);
    }
    case ObjectDef::Compute: return formatValue(value(o, row), o.format);
    case ObjectDef::Text: return o.textIsExpression ? formatValue(value(o, row), o.format) : textProp(o);
    case ObjectDef::Button: return textProp(o);
    default: return QString();
    }
}

QString Presenter::editText(const ObjectDef& o, long row) const
{
    const int c = layout_.columnOf(o);
    if (c <= 0 || !layout_.def) return QString();
    return editTextOf(store_.getItem(row, c), layout_.def->columns[c - 1], o.edit);
}

bool Presenter::checked(const ObjectDef& o, long row) const
{
    const int c = layout_.columnOf(o);
    if (c <= 0 || !layout_.def) return false;
    const Value v = store_.getItem(row, c);
    if (v.isNull()) return false;
    // The on value is brought to the column's type first, so that compare() sees two values of one
    // type.
    const Value on = o.edit.onValue.convertedTo(layout_.def->columns[c - 1].type);
    return Value::compare(v, on) == 0;
}

QFont fontOf(const FontDef& d, double scale)
{
    const int points = d.size > 0 ? d.size : 10;
    QFont f = makeFont(d.face, points, d.bold, d.italic, d.underline);
    // A scale of 1 keeps the point size. Otherwise a pixel size is set: 13 pixels at scale 1.5
    // give 19.5, rounded to 20. It is kept at 1 or more because Qt takes no pixel size of 0.
    if (scale != 1.0) f.setPixelSize(std::max(1, qRound(fontPixelSize(points) * scale)));
    return f;
}

QFont Presenter::font(const ObjectDef& o) const { return fontOf(o.font, fontScale); }

Qt::Alignment Presenter::alignment(const ObjectDef& o) const
{
    const QString a = o.alignment.toLower();
    Qt::Alignment h = Qt::AlignLeft;
    if (a == u"right") h = Qt::AlignRight;
    else if (a == u"center" || a == u"centre") h = Qt::AlignHCenter;
    return h | Qt::AlignVCenter;
}

// ---- edit text ------------------------------------------------------------------

static bool isNumberType(Type t)
{
    // Bool counts as a number: its typed text is parsed like one.
    return t == Type::Int || t == Type::Double || t == Type::Decimal || t == Type::Bool;
}

QString editTextOf(const Value& v, const ColumnDef& c, const EditStyle& e)
{
    if (v.isNull()) return QString();
    if (e.kind == EditStyle::CheckBox) return v.toString();
    // Only dates and times are edited through their mask; a masked number or string falls to the
    // lines below.
    if (e.kind == EditStyle::Mask && !e.mask.isEmpty()
        && (c.type == Type::Date || c.type == Type::DateTime || c.type == Type::Time))
        return formatValue(v, e.mask);
    if (c.type == Type::String) return v.toString();
    return formatValue(v, QStringView());
}

static bool hasDigit(const QString& s)
{
    return std::any_of(s.begin(), s.end(), [](QChar ch) { return ch.isDigit(); });
}

// Two empty answers differ: Value() is a null item, for text that holds nothing, and std::nullopt
// refuses the text because it does not fit the column.
std::optional<Value> valueFromEditText(const QString& text, const ColumnDef& c, const EditStyle& e)
{
    const QString t = text.trimmed();
    if (e.kind == EditStyle::CheckBox) {
        if (t.isEmpty()) return Value();
        const Value v = Value(t).convertedTo(c.type);
        if (v.isNull()) return std::nullopt;
        return v;
    }
    if (isNumberType(c.type)) {
        if (t.isEmpty()) return Value();
        const auto d = parseTypedNumber(t);
        if (!d) return std::nullopt;
        return Value(*d);
    }
    switch (c.type) {
    case Type::Date:
    case Type::DateTime: {
        // An input mask left blank still holds its separators, such as "//", so text without a
        // digit counts as empty and gives null.
        if (!hasDigit(t)) return Value();
        const QString s = t.simplified();
        for (const char* f : {"d/M/yyyy", "d/M/yy"}) {
            QDate d = QDate::fromString(s, QString::fromLatin1(f));
            if (d.isValid()) {
                // QDate reads two-digit years as 19yy. "5/3/24" becomes 1924 and then 2024, while
                // "5/3/75" stays 1975. A year typed in full is never moved, because it matched the
                // first format.
                if (d.year() < 1950 && QString::fromLatin1(f).endsWith(u"/yy")) d = d.addYears(100);
                if (c.type == Type::Date) return Value(d);
                return Value(QDateTime(d, QTime(0, 0)));
            }
        }
        // Reached only when the text is no plain date; here the year needs four digits.
        if (c.type == Type::DateTime) {
            for (const char* f : {"d/M/yyyy H:mm:ss", "d/M/yyyy H:mm"}) {
                const QDateTime dt = QDateTime::fromString(s, QString::fromLatin1(f));
                if (dt.isValid()) return Value(dt);
            }
        }
        return std::nullopt;
    }
    case Type::Time: {
        if (!hasDigit(t)) return Value();
        for (const char* f : {"H:mm:ss", "H:mm"}) {
            const QTime tm = QTime::fromString(t, QString::fromLatin1(f));
            if (tm.isValid()) return Value(tm);
        }
        return std::nullopt;
    }
    // The untrimmed text is used: blanks around a string are part of the value.
    default: return Value(text);
    }
}

// Translates a mask of the data object into Qt's input mask language. For a date column
// "dd/mm/yyyy" becomes "00/00/0000", and for a string column "##-aa" becomes "00-aa".
QString inputMaskFor(const QString& mask, const ColumnDef& c)
{
    const bool dateLike = c.type == Type::Date || c.type == Type::DateTime || c.type == Type::Time;
    static const QString meta = QStringLiteral("AaNnXx90Dd#HhBb><![]{}\\");
    QString out;
    for (QChar ch : mask) {
        // Qt reads 0 as an optional digit, whereas its own # would also let a sign in. Characters
        // that mean something to Qt but not here are escaped below, so "D" in a string mask shows
        // as a D.
        if (ch == u'#') out += u'0';
        else if (!dateLike && (ch == u'a' || ch == u'x')) out += ch;
        else if (dateLike && QStringLiteral("dmyhHMs").contains(ch)) out += u'0';
        else if (meta.contains(ch)) out += u'\\' + QString(ch);
        else out += ch;
    }
    return out;
}

// ---- pictures --------------------------------------------------------------------

QPixmap picture(const QString& file)
{
    // Drawn on every paint of a row: each file is looked up once.
    static QHash<QString, QPixmap> cache;
    if (file.isEmpty()) return QPixmap();
    auto it = cache.constFind(file);
    if (it != cache.constEnd()) return it.value();
    const QPixmap p = loadPicture(file);
    // Whatever loadPicture() returned is kept until the program ends, an empty pixmap included, so
    // a file changed or added later under the same name is not read again.
    cache.insert(file, p);
    return p;
}

} // namespace rt::dw
