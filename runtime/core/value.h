#pragma once
// A typed, null-aware value: what a column item, a host variable or an
// expression result holds. Null is distinct from 0 and from the empty text.

#include "decimal.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <variant>

namespace rt {

enum class Type { Null, Bool, Int, Double, Decimal, String, Date, DateTime, Time };

class Value {
public:
    Value() = default;
    Value(std::nullptr_t) {}                        // NOLINT
    Value(bool v) : v_(v) {}                        // NOLINT
    Value(int v) : v_(qint64(v)) {}                 // NOLINT
    Value(long v) : v_(qint64(v)) {}                // NOLINT
    Value(long long v) : v_(qint64(v)) {}           // NOLINT
    Value(double v) : v_(v) {}                      // NOLINT
    Value(const Decimal& v) : v_(v) {}              // NOLINT
    Value(const QString& v) : v_(v) {}              // NOLINT
    Value(const char* v) : v_(QString::fromUtf8(v)) {} // NOLINT
    Value(const QDate& v) { if (v.isValid()) v_ = v; }        // NOLINT
    Value(const QDateTime& v) { if (v.isValid()) v_ = v; }    // NOLINT
    Value(const QTime& v) { if (v.isValid()) v_ = v; }        // NOLINT

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return v_.index() == 0; }
    bool isNumber() const;      // Int, Double or Decimal
    bool isString() const { return type() == Type::String; }

    // Conversions. Null gives the neutral value (0, "", invalid date);
    // text converts when it reads as a number or date, else 0 / invalid.
    bool toBool() const;
    qint64 toInt() const;       // truncated toward zero
    // toInt(), or `fallback` for a null value (an empty cell read as 0).
    qint64 toIntOr(qint64 fallback) const { return isNull() ? fallback : toInt(); }
    double toDouble() const;
    Decimal toDecimal() const;
    QString toString() const;   // numbers in plain digits with a '.' point
    // The text itself, without a copy; null for any other type.
    const QString* text() const { return std::get_if<QString>(&v_); }
    QDate toDate() const;
    QDateTime toDateTime() const;
    QTime toTime() const;

    // The same value converted to the given type (null stays null; text
    // that does not read as the type becomes null).
    Value convertedTo(Type t) const;

    // Equality of type and content (Null == Null). For comparisons with the
    // system's null rules use the expression evaluator.
    bool operator==(const Value& o) const { return v_ == o.v_; }
    bool operator!=(const Value& o) const { return !(v_ == o.v_); }

    // Orders values for sorting: null first, numbers by value, text by
    // code point, dates by time.
    static int compare(const Value& a, const Value& b);

    // A readable form for test failure output: "null", "'text'", "12.5".
    QString debugText() const;

private:
    std::variant<std::monostate, bool, qint64, double, Decimal, QString, QDate, QDateTime, QTime> v_;
};

} // namespace rt
