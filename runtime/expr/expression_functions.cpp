/*
 * Evaluates the built-in functions of a compiled expression for one row. Program::call switches on
 * the node's function and fetches operands through arg(), which runs eval() on the argument's
 * subtree, so nested calls recurse through here. Missing or unusable operands mostly give an empty
 * Value rather than an error. Scalar functions read the row they were given, while the aggregates
 * run their argument's subtree again for other row numbers.
 */
#include "runtime/expr/expression_p.h"
#include "runtime/expr/format.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rt {

namespace {

QDate dateOf(const Value& v)
{
    return v.toDate();   // Date, DateTime or a text that reads as a date; else invalid
}

// Rounds by way of Decimal, except for very large doubles, and returns the result in the kind the
// number came in. Negative places work on tens, hundreds and so on.
Value roundOrTruncate(const Value& v, const Value& placesValue, bool round)
{
    if (v.isNull() || placesValue.isNull()) return Value();
    const Num n = toNum(v);
    if (n.kind == NumKind::None) return Value();
    // With at most 18 places the power of ten still fits in 64 bits.
    const int places = int(std::clamp<qint64>(placesValue.toInt(), -18, 18));
    if (n.kind == NumKind::Int && places >= 0) return numValue(n);
    if (n.kind == NumKind::Double) {
        if (!std::isfinite(n.d)) return Value();
        // Past 15 digits a double has no places left to round.
        if (std::fabs(n.d) >= 1e15) {
            if (places >= 0) return Value(n.d);
            const double scale = std::pow(10.0, -places);
            return Value((round ? std::round(n.d / scale) : std::trunc(n.d / scale)) * scale);
        }
    }
    Decimal d = n.kind == NumKind::Double ? Decimal::fromDouble(n.d) : asDecimal(n);
    if (places >= 0) {
        d = round ? d.round(places) : d.truncate(places);
    } else {
        // Left of the point the number is divided, cut to a whole and multiplied back: 1270 with
        // places -2 becomes 12.7, then 13 and 1300, or 1200 when truncating.
        const Decimal scale = Decimal::fromScaled(Decimal::powerOfTen(-places), 0);
        if (!decimalSafe('/', d, scale)) return Value();
        const Decimal q = d / scale;
        d = (round ? q.round(0) : q.truncate(0)) * scale;
    }
    switch (n.kind) {
    case NumKind::Int: return Value(d.toInt64());
    case NumKind::Double: return Value(d.toDouble());
    default: return Value(d);
    }
}

qint64 clampedInt(const Value& v, qint64 lo, qint64 hi) { return std::clamp<qint64>(v.toInt(), lo, hi); }

} // namespace

Value Expression::Program::call(const Node& x, const ExprContext& c, int row) const
{
    constexpr qint64 kMaxLen = std::numeric_limits<int>::max();
    switch (x.fn) {
    case Fn::If:
        // Only the chosen branch is evaluated. A null condition is not true, so it takes the third
        // argument.
        return rt::isTrue(arg(x, 0, c, row)) ? arg(x, 1, c, row) : arg(x, 2, c, row);
    case Fn::IsNull:
        return Value(arg(x, 0, c, row).isNull());
    case Fn::Lower:
    case Fn::Upper: {
        const Value v = arg(x, 0, c, row);
        if (v.isNull()) return Value();
        return Value(x.fn == Fn::Upper ? mappedCase<UpperCase>(v.toString()) : mappedCase<LowerCase>(v.toString()));
    }
    case Fn::Left:
    case Fn::Right: {
        const Value s = arg(x, 0, c, row), n = arg(x, 1, c, row);
        if (s.isNull() || n.isNull()) return Value();
        // A negative count becomes 0 and gives an empty text; QString::left() would return the
        // whole text for it.
        const qsizetype k = clampedInt(n, 0, kMaxLen);
        return Value(x.fn == Fn::Left ? s.toString().left(k) : s.toString().right(k));
    }
    case Fn::Mid: {
        const Value s = arg(x, 0, c, row), start = arg(x, 1, c, row);
        const Value length = x.argc > 2 ? arg(x, 2, c, row) : Value(qint64(kMaxLen));
        if (s.isNull() || start.isNull() || length.isNull()) return Value();
        const qint64 from = start.toInt();
        if (from < 1) return Value(QString());
        const QString t = s.toString();
        if (from > t.size()) return Value(QString());
        // Positions count from 1 and QString from 0: mid('abcdef',3,2) starts at index 2 and gives
        // 'cd'. The clamp matters because QString::mid() reads length -1 as "to the end".
        return Value(t.mid(qsizetype(from - 1), clampedInt(length, 0, kMaxLen)));
    }
    case Fn::Pos: {
        const Value s = arg(x, 0, c, row), find = arg(x, 1, c, row);
        const Value start = x.argc > 2 ? arg(x, 2, c, row) : Value(1);
        if (s.isNull() || find.isNull() || start.isNull()) return Value();
        const QString t = s.toString(), f = find.toString();
        const qint64 from = clampedInt(start, 1, kMaxLen);
        if (f.isEmpty() || from > t.size()) return Value(0);
        // indexOf() gives -1 for no match, so adding 1 yields both the 1-based position and 0 for
        // not found: pos('banana','an',3) searches from index 2, finds index 3 and returns 4.
        return Value(static_cast<long long>(t.indexOf(f, qsizetype(from - 1)) + 1));
    }
    case Fn::Len: {
        const Value s = arg(x, 0, c, row);
        return s.isNull() ? Value() : Value(static_cast<long long>(s.toString().size()));
    }
    case Fn::Trim: {
        const Value s = arg(x, 0, c, row);
        return s.isNull() ? Value() : Value(s.toString().trimmed());
    }
    case Fn::String: {
        const Value v = arg(x, 0, c, row);
        if (v.isNull()) return Value();
        if (x.argc < 2) return Value(v.toString());
        const Value f = arg(x, 1, c, row);
        return f.isNull() ? Value() : Value(formatValue(v, f.toString()));
    }
    case Fn::Number: {
        const Value v = arg(x, 0, c, row);
        if (v.isString()) {
            const auto d = parseTypedNumber(v.toString());
            return d ? Value(*d) : Value();
        }
        return numValue(toNum(v));
    }
    case Fn::Round:
    case Fn::Truncate:
        return roundOrTruncate(arg(x, 0, c, row), arg(x, 1, c, row), x.fn == Fn::Round);
    case Fn::Year:
    case Fn::Month:
    case Fn::Day: {
        const QDate d = dateOf(arg(x, 0, c, row));
        if (!d.isValid()) return Value();
        return Value(x.fn == Fn::Year ? d.year() : x.fn == Fn::Month ? d.month() : d.day());
    }
    case Fn::Date: {
        if (x.argc == 1) return Value(dateOf(arg(x, 0, c, row)));
        const Value y = arg(x, 0, c, row), m = arg(x, 1, c, row), d = arg(x, 2, c, row);
        if (y.isNull() || m.isNull() || d.isNull()) return Value();
        // The month and day limits lie one step outside the calendar, so month 15 becomes 13 and
        // stays invalid instead of turning into December.
        return Value(QDate(int(clampedInt(y, 0, 9999)), int(clampedInt(m, 0, 13)), int(clampedInt(d, 0, 32))));
    }
    case Fn::Today:
        return Value(c.today());
    case Fn::RelativeDate: {
        const QDate d = dateOf(arg(x, 0, c, row));
        const Value n = arg(x, 1, c, row);
        if (!d.isValid() || n.isNull()) return Value();
        return Value(d.addDays(clampedInt(n, -3660000, 3660000)));
    }
    case Fn::Rgb: {
        qint64 color = 0, factor = 1;
        for (int i = 0; i < 3; ++i, factor *= 256) {
            const Value v = arg(x, i, c, row);
            if (v.isNull()) return Value();
            // Clamping keeps a channel from spilling into the next one: rgb(300,128,0) is 255 +
            // 256*128 = 33023.
            color += clampedInt(v, 0, 255) * factor;
        }
        return Value(static_cast<long long>(color));
    }
    case Fn::GetRow: return Value(row);
    case Fn::CurrentRow: return Value(c.currentRow());
    case Fn::Page: return Value(c.page());
    case Fn::PageCount: return Value(c.pageCount());
    case Fn::Sum: {
        // Starting from 0 makes the sum of no rows 0, not null.
        Value total(0);
        const int n = c.rowCount();
        for (int r = 1; r <= n; ++r) {
            const Num v = toNum(arg(x, 0, c, r));
            // Values that are no number are skipped, since adding a null would turn the whole
            // total null.
            if (v.kind != NumKind::None) total = arithmetic('+', total, numValue(v));
        }
        return total;
    }
    case Fn::Count: {
        qint64 count = 0;
        const int n = c.rowCount();
        // Counts values that are not null, so count(x > 5) also counts the rows where the
        // comparison is false.
        for (int r = 1; r <= n; ++r)
            if (!arg(x, 0, c, r).isNull()) ++count;
        return Value(static_cast<long long>(count));
    }
    case Fn::First:
        return c.rowCount() > 0 ? arg(x, 0, c, 1) : Value();
    }
    return Value();
}

} // namespace rt
