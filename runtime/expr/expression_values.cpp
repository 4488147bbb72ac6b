/*
 * Computes the values of compiled expressions. eval() walks the node tree recursively, and
 * arithmetic(), negate() and compareValues() work on the plain values it gets back. Numbers pass
 * through Num, which sorts a Value into integer, double, decimal or none of these. Trouble is not
 * raised as an error: a null operand, unusable text, a division by zero or types that do not
 * compare give null, and the logical operators treat that null as a third truth value.
 */
#include "runtime/expr/expression_p.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rt::expr {

// ---- numbers --------------------------------------------------------------------

Num toNum(const Value& v)
{
    Num n;
    switch (v.type()) {
    case Type::Bool:
    case Type::Int: n.kind = NumKind::Int; n.i = v.toInt(); break;
    case Type::Double: n.kind = NumKind::Double; n.d = v.toDouble(); break;
    case Type::Decimal: n.kind = NumKind::Dec; n.m = v.toDecimal(); break;
    case Type::String:
        // Text counts as a number when Decimal can read it, so '5' * 2 is 10. Other text leaves
        // the kind at None, which the callers turn into null.
        if (auto d = Decimal::parse(v.toString())) {
            n.kind = NumKind::Dec;
            n.m = *d;
        }
        break;
    default: break;
    }
    return n;
}

double asDouble(const Num& n)
{
    return n.kind == NumKind::Int ? double(n.i) : n.kind == NumKind::Double ? n.d : n.m.toDouble();
}

// For integers and decimals only: a Double does not keep its value in m, so callers test for
// Double first.
Decimal asDecimal(const Num& n)
{
    return n.kind == NumKind::Int ? Decimal(static_cast<long long>(n.i)) : n.m;
}

Value numValue(const Num& n)
{
    switch (n.kind) {
    case NumKind::Int: return Value(static_cast<long long>(n.i));
    case NumKind::Double: return Value(n.d);
    case NumKind::Dec: return Value(n.m);
    default: return Value();
    }
}

__int128 magnitude(__int128 m) { return m < 0 ? -m : m; }

// Whether |m| * 10^k stays well inside the 128-bit mantissa.
bool fits(__int128 m, int k)
{
    static const __int128 kLimit = __int128(1) << 124;
    // Dividing the limit instead of multiplying m keeps the check itself from overflowing. 2^124
    // is about 2.1 * 10^37, so with k = 2 the mantissa must stay below about 2.1 * 10^35.
    return magnitude(m) < kLimit / Decimal::powerOfTen(k);
}

// Decimal arithmetic is exact within its 128-bit mantissa; operands beyond
// that are computed as doubles instead of overflowing.
bool decimalSafe(char op, const Decimal& a, const Decimal& b)
{
    const int s = std::max(a.scale(), b.scale());
    switch (op) {
    case '+':
    case '-':
        // Both sides are brought to the larger scale: 1.5 + 0.25 becomes 150 + 25 at scale 2. Two
        // values below 2^124 add up to less than 2^125, so the sum has room too.
        return fits(a.mantissa(), s - a.scale()) && fits(b.mantissa(), s - b.scale());
    case '*':
        // A zero b is answered first, because the limit is divided by it.
        return b.mantissa() == 0 || magnitude(a.mantissa()) < ((__int128(1) << 124) / magnitude(b.mantissa()));
    case '/': {
        // The long division works on |a| * 10^b.scale over |b| * 10^a.scale
        // and appends up to 19 places to the quotient: a whole part up to
        // 8 * 10^18 leaves room for them.
        if (b.mantissa() == 0 || !fits(a.mantissa(), b.scale()) || !fits(b.mantissa(), a.scale() + 1)) return false;
        // For 7.5 / 0.25 the mantissas are 75 and 25 with scales 1 and 2: num is 7500, den is 250,
        // and the whole part is 30.
        const __int128 num = magnitude(a.mantissa()) * Decimal::powerOfTen(b.scale());
        const __int128 den = magnitude(b.mantissa()) * Decimal::powerOfTen(a.scale());
        return num / den <= 8 * Decimal::powerOfTen(18);
    }
    }
    return false;
}

Value arithmetic(char op, const Value& a, const Value& b)
{
    if (a.isNull() || b.isNull()) return Value();
    // Plus joins as soon as one side is text, even text that looks like a number: '5' + 1 is '51',
    // while '5' - 1 is 4. This has to come before toNum(), which would read the '5' as a number.
    if (op == '+' && (a.isString() || b.isString())) return Value(a.toString() + b.toString());
    const Num x = toNum(a), y = toNum(b);
    if (x.kind == NumKind::None || y.kind == NumKind::None) return Value();

    // Division is left out so that 1 / 2 gives 0.5 and not 0. On overflow r is dropped and the
    // work goes on in decimals: 9223372036854775807 + 1 gives 9223372036854775808.
    if (x.kind == NumKind::Int && y.kind == NumKind::Int && op != '/') {
        long long r = 0;
        const bool overflow = op == '+' ? __builtin_add_overflow(x.i, y.i, &r)
                            : op == '-' ? __builtin_sub_overflow(x.i, y.i, &r)
                                        : __builtin_mul_overflow(x.i, y.i, &r);
        if (!overflow) return Value(r);
    }
    // The order of the tests matters: the short circuit keeps a Double from reaching asDecimal().
    const bool useDouble = x.kind == NumKind::Double || y.kind == NumKind::Double
        || !decimalSafe(op, asDecimal(x), asDecimal(y));
    if (useDouble) {
        const double p = asDouble(x), q = asDouble(y);
        // Integers and decimals divided by zero arrive here too, since decimalSafe() refuses a
        // zero divisor; 1 / 0 gives null.
        if (op == '/' && q == 0) return Value();
        const double r = op == '+' ? p + q : op == '-' ? p - q : op == '*' ? p * q : p / q;
        return std::isfinite(r) ? Value(r) : Value();
    }
    const Decimal p = asDecimal(x), q = asDecimal(y);
    switch (op) {
    case '+': return Value(p + q);
    case '-': return Value(p - q);
    case '*': return Value(p * q);
    default: return q.isZero() ? Value() : Value(p / q);
    }
}

Value negate(const Value& v)
{
    const Num n = toNum(v);
    switch (n.kind) {
    case NumKind::Int:
        // The smallest 64-bit integer has no positive counterpart in 64 bits, so its negation is
        // made as a Decimal.
        if (n.i == std::numeric_limits<qint64>::min()) return Value(-Decimal(static_cast<long long>(n.i)));
        return Value(static_cast<long long>(-n.i));
    case NumKind::Double: return Value(-n.d);
    case NumKind::Dec: return Value(-n.m);
    default: return Value();
    }
}

// ---- comparison -----------------------------------------------------------------

bool isNumberish(Type t) { return t == Type::Int || t == Type::Double || t == Type::Decimal || t == Type::Bool; }
bool isDateish(Type t) { return t == Type::Date || t == Type::DateTime; }

template <class T>
int order(const T& x, const T& y) { return x < y ? -1 : (y < x ? 1 : 0); }

std::optional<int> compareNum(const Num& x, const Num& y)
{
    if (x.kind == NumKind::None || y.kind == NumKind::None) return std::nullopt;
    if (x.kind == NumKind::Int && y.kind == NumKind::Int) return order(x.i, y.i);
    if (x.kind == NumKind::Double || y.kind == NumKind::Double) {
        const double p = asDouble(x), q = asDouble(y);
        // order() would call NaN equal to any number, as neither side is less, so it is sorted out
        // first.
        if (std::isnan(p) || std::isnan(q)) return std::nullopt;
        return order(p, q);
    }
    return order(asDecimal(x), asDecimal(y));
}

// <0, 0, >0, or nullopt when either side is null or they do not compare.
std::optional<int> compareValues(const Value& a, const Value& b)
{
    if (a.isNull() || b.isNull()) return std::nullopt;
    const Type ta = a.type(), tb = b.type();
    // Two texts compare as text even when both look like numbers, so '10' comes before '9'. The
    // number 10 against '9' goes on to the next test and is greater.
    if (ta == Type::String && tb == Type::String) return order(QString::compare(a.toString(), b.toString()), 0);
    // From here on at least one side is not text, and its type decides how a text on the other
    // side is read. Text that cannot be read that way gives nullopt, not a difference.
    if ((isNumberish(ta) || ta == Type::String) && (isNumberish(tb) || tb == Type::String))
        return compareNum(toNum(a), toNum(b));
    if ((isDateish(ta) || ta == Type::String) && (isDateish(tb) || tb == Type::String)) {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        if (!x.isValid() || !y.isValid()) return std::nullopt;
        return order(x, y);
    }
    if ((ta == Type::Time || ta == Type::String) && (tb == Type::Time || tb == Type::String)) {
        const QTime x = a.toTime(), y = b.toTime();
        if (!x.isValid() || !y.isValid()) return std::nullopt;
        return order(x, y);
    }
    return std::nullopt;
}

} // namespace rt::expr

namespace rt {

Value Expression::Program::eval(int n, const ExprContext& c, int row) const
{
    const Node& x = nodes[size_t(n)];
    switch (x.op) {
    case Op::Const: return x.value;
    case Op::Column: return c.column(x.col, row);
    case Op::Neg: return negate(eval(x.a, c, row));
    case Op::Not: {
        const Value v = eval(x.a, c, row);
        return v.isNull() ? Value() : Value(!rt::isTrue(v));
    }
    case Op::Add: return arithmetic('+', eval(x.a, c, row), eval(x.b, c, row));
    case Op::Sub: return arithmetic('-', eval(x.a, c, row), eval(x.b, c, row));
    case Op::Mul: return arithmetic('*', eval(x.a, c, row), eval(x.b, c, row));
    case Op::Div: return arithmetic('/', eval(x.a, c, row), eval(x.b, c, row));
    case Op::Eq: case Op::Ne: case Op::Lt: case Op::Le: case Op::Gt: case Op::Ge: {
        const auto r = compareValues(eval(x.a, c, row), eval(x.b, c, row));
        // Holds for Ne as well: a number that does not compare with a text is neither equal nor
        // different, but null.
        if (!r) return Value();
        switch (x.op) {
        case Op::Eq: return Value(*r == 0);
        case Op::Ne: return Value(*r != 0);
        case Op::Lt: return Value(*r < 0);
        case Op::Le: return Value(*r <= 0);
        case Op::Gt: return Value(*r > 0);
        default: return Value(*r >= 0);
        }
    }
    case Op::And: {
        const Value p = eval(x.a, c, row);
        // False decides alone, so the right side is not evaluated and false and null is false. A
        // null on the left does not decide: the right side may still be false, and only otherwise
        // is the result null.
        if (!p.isNull() && !rt::isTrue(p)) return Value(false);
        const Value q = eval(x.b, c, row);
        if (!q.isNull() && !rt::isTrue(q)) return Value(false);
        if (p.isNull() || q.isNull()) return Value();
        return Value(true);
    }
    case Op::Or: {
        const Value p = eval(x.a, c, row);
        // The mirror image of and: true wins over null, so null or true is true, while null or
        // false is null.
        if (rt::isTrue(p)) return Value(true);
        const Value q = eval(x.b, c, row);
        if (rt::isTrue(q)) return Value(true);
        if (p.isNull() || q.isNull()) return Value();
        return Value(false);
    }
    case Op::Like: return like(x, c, row);
    case Op::Call: return call(x, c, row);
    case Op::Case: {
        const Value v = arg(x, 0, c, row);
        // Walks the pairs laid out by parseCase(), values at odd positions and results after them,
        // and stops at the first match. A null compares as nullopt, which is not equal to 0, so a
        // null matches no when and goes to the else part.
        for (int i = 1; i + 1 < x.argc; i += 2)
            if (compareValues(v, arg(x, i, c, row)) == 0) return arg(x, i + 1, c, row);
        return x.b >= 0 ? eval(x.b, c, row) : Value();
    }
    }
    return Value();
}

Value Expression::Program::like(const Node& x, const ExprContext& c, int row) const
{
    const Value subject = eval(x.a, c, row);
    if (subject.isNull()) return Value();
    // A pattern that changes per row is split anew each time, in storage
    // kept per thread: it is used only between the evaluation of both
    // operands and the match, so nested expressions cannot disturb it.
    thread_local LikePattern dynamicPattern;
    // Empty unless makeLike() found a constant pattern that is not null.
    const LikePattern* pattern = x.like.get();
    if (!pattern) {
        const Value p = eval(x.b, c, row);
        if (p.isNull()) return Value();
        dynamicPattern.assign(p.toString());
        pattern = &dynamicPattern;
    }
    const QString s = subject.toString();
    // makeLike() took the lower call off the subject, so the flag has to pick the matcher that
    // does its work.
    return Value(x.lowerSubject ? pattern->matches<LowerCase>(s) : pattern->matches(s));
}

} // namespace rt
