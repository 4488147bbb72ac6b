/*
 * Converts the content of a Value to the other types, orders two values and renders them as text.
 * The conversions switch on type(), which is the index of the variant, so the Type enum and the
 * variant's alternatives must keep the same order. Content that cannot be read as the target gives
 * a neutral result such as 0 or an invalid date. convertedTo builds on these conversions and gives
 * null where numeric text does not parse, while compare uses them to bring both sides to a common
 * type.
 */
#include "value.h"

#include <cmath>

namespace rt {

bool Value::isNumber() const
{
    const Type t = type();
    return t == Type::Int || t == Type::Double || t == Type::Decimal;
}

bool Value::toBool() const
{
    switch (type()) {
    case Type::Bool: return std::get<bool>(v_);
    case Type::Int: return std::get<qint64>(v_) != 0;
    case Type::Double: return std::get<double>(v_) != 0.0;
    case Type::Decimal: return !std::get<Decimal>(v_).isZero();
    case Type::String: {
        // Only "true" and "1" count, after trimming and ignoring case: " TRUE " is true, but the
        // text "2" is false although the Int 2 is true.
        const QString s = std::get<QString>(v_).trimmed().toLower();
        return s == u"true" || s == u"1";
    }
    default: return false;
    }
}

qint64 Value::toInt() const
{
    switch (type()) {
    case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
    case Type::Int: return std::get<qint64>(v_);
    case Type::Double: {
        const double d = std::get<double>(v_);
        // NaN and the infinities have no integer form and casting them is undefined, so they give
        // 0; -2.7 gives -2.
        return std::isfinite(d) ? qint64(std::trunc(d)) : 0;
    }
    case Type::Decimal: return std::get<Decimal>(v_).toInt64();
    case Type::String: {
        auto d = Decimal::parse(std::get<QString>(v_));
        return d ? d->toInt64() : 0;
    }
    default: return 0;
    }
}

double Value::toDouble() const
{
    switch (type()) {
    case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
    case Type::Int: return double(std::get<qint64>(v_));
    case Type::Double: return std::get<double>(v_);
    case Type::Decimal: return std::get<Decimal>(v_).toDouble();
    case Type::String: {
        bool ok = false;
        const double d = std::get<QString>(v_).trimmed().toDouble(&ok);
        return ok ? d : 0.0;
    }
    default: return 0.0;
    }
}

Decimal Value::toDecimal() const
{
    switch (type()) {
    case Type::Bool: return Decimal(std::get<bool>(v_) ? 1 : 0);
    case Type::Int: return Decimal(static_cast<long long>(std::get<qint64>(v_)));
    case Type::Double: return Decimal::fromDouble(std::get<double>(v_));
    case Type::Decimal: return std::get<Decimal>(v_);
    case Type::String: {
        auto d = Decimal::parse(std::get<QString>(v_));
        return d ? *d : Decimal();
    }
    default: return Decimal();
    }
}

// Whole doubles below 1e15 print as integers, so 3.0 gives "3"; the bound keeps the cast to qint64
// in range. NaN and the infinities give the same null QString as a Null value.
static QString doubleText(double d)
{
    if (!std::isfinite(d)) return QString();
    if (d == std::trunc(d) && std::fabs(d) < 1e15) return QString::number(qint64(d));
    return Decimal::fromDouble(d).toString();
}

QString Value::toString() const
{
    switch (type()) {
    case Type::Null: return QString();
    case Type::Bool: return std::get<bool>(v_) ? QStringLiteral("true") : QStringLiteral("false");
    case Type::Int: return QString::number(std::get<qint64>(v_));
    case Type::Double: return doubleText(std::get<double>(v_));
    case Type::Decimal: return std::get<Decimal>(v_).toString();
    case Type::String: return std::get<QString>(v_);
    case Type::Date: return std::get<QDate>(v_).toString(Qt::ISODate);
    case Type::DateTime: return std::get<QDateTime>(v_).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case Type::Time: return std::get<QTime>(v_).toString(QStringLiteral("HH:mm:ss"));
    }
    return QString();
}

static QDate parseDate(const QString& s)
{
    const QString t = s.trimmed();
    // Only the first ten characters are read here, so "2024-03-05 10:20:00" still gives its date.
    // The day-first forms below must match the whole trimmed text: "05/03/2024" is 5 March.
    QDate d = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
    if (d.isValid()) return d;
    for (const auto& f : {QStringLiteral("dd/MM/yyyy"), QStringLiteral("d/M/yyyy")}) {
        d = QDate::fromString(t, f);
        if (d.isValid()) return d;
    }
    return QDate();
}

QDate Value::toDate() const
{
    switch (type()) {
    case Type::Date: return std::get<QDate>(v_);
    case Type::DateTime: return std::get<QDateTime>(v_).date();
    case Type::String: return parseDate(std::get<QString>(v_));
    default: return QDate();
    }
}

QDateTime Value::toDateTime() const
{
    switch (type()) {
    case Type::Date: return QDateTime(std::get<QDate>(v_), QTime(0, 0));
    case Type::DateTime: return std::get<QDateTime>(v_);
    case Type::String: {
        const QString t = std::get<QString>(v_).trimmed();
        QDateTime dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (dt.isValid()) return dt;
        // Anything but the exact form above keeps only its date, at midnight: "2024-03-05T10:20"
        // loses its time.
        const QDate d = parseDate(t);
        return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
    }
    default: return QDateTime();
    }
}

QTime Value::toTime() const
{
    switch (type()) {
    case Type::Time: return std::get<QTime>(v_);
    case Type::DateTime: return std::get<QDateTime>(v_).time();
    case Type::String: return QTime::fromString(std::get<QString>(v_).trimmed(), QStringLiteral("HH:mm:ss"));
    default: return QTime();
    }
}

Value Value::convertedTo(Type t) const
{
    if (isNull() || type() == t) return *this;
    switch (t) {
    case Type::Null: return Value();
    case Type::Bool: return Value(toBool());
    case Type::Int:
        // toInt() gives 0 for unreadable text, so the parse is tested first: "abc" becomes null
        // while "0" stays a real 0.
        if (isString() && !Decimal::parse(std::get<QString>(v_))) return Value();
        return Value(static_cast<long long>(toInt()));
    case Type::Double:
        if (isString() && !Decimal::parse(std::get<QString>(v_))) return Value();
        return Value(toDouble());
    case Type::Decimal:
        if (isString() && !Decimal::parse(std::get<QString>(v_))) return Value();
        return Value(toDecimal());
    case Type::String: return Value(toString());
    // An invalid date becomes null through the Value constructor, which stores valid dates only.
    // The next two cases work the same way.
    case Type::Date: return Value(toDate());
    case Type::DateTime: return Value(toDateTime());
    case Type::Time: return Value(toTime());
    }
    return Value();
}

int Value::compare(const Value& a, const Value& b)
{
    // Null sorts first and two nulls tie: null against 5 gives 0 - 1 = -1.
    if (a.isNull() || b.isNull()) return int(!a.isNull()) - int(!b.isNull());
    if (a.isNumber() && b.isNumber()) {
        // One Double makes both sides doubles. Int and Decimal pairs go through Decimal instead,
        // which avoids rounding large integers to a double's 53 bits.
        if (a.type() == Type::Double || b.type() == Type::Double) {
            const double x = a.toDouble(), y = b.toDouble();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const auto c = a.toDecimal() <=> b.toDecimal();
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (a.type() == Type::Bool && b.type() == Type::Bool)
        return int(a.toBool()) - int(b.toBool());
    const bool ad = a.type() == Type::Date || a.type() == Type::DateTime;
    const bool bd = b.type() == Type::Date || b.type() == Type::DateTime;
    // A Date counts as midnight, so 2024-03-05 sorts before 2024-03-05 08:00:00.
    if (ad && bd) {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.type() == Type::Time && b.type() == Type::Time) {
        const QTime x = a.toTime(), y = b.toTime();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Two texts and mixed types end here and compare as text, so the Int 10 sorts before the text
    // "9".
    const int c = QString::compare(a.toString(), b.toString(), Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

QString Value::debugText() const
{
    switch (type()) {
    case Type::Null: return QStringLiteral("null");
    // The quotes tell the text '12' from the number 12; quotes inside the text are not escaped.
    case Type::String: return u'\'' + std::get<QString>(v_) + u'\'';
    default: return toString();
    }
}

} // namespace rt
