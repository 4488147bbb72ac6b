/*
 * Turns the text of an expression into a tree of nodes and computes its value for a given row of a
 * context. Compiling runs from tokenize through a recursive descent parser, which appends each
 * node after its operands and replaces parts made of constants by their value. Evaluation then
 * walks the tree by node index, reads columns and page data through the context, and leaves the
 * tree unchanged. Values that cannot be computed mostly come out as null rather than as an error,
 * and null passes on through arithmetic and comparison. Only compilation reports errors: the first
 * one is kept in the program with its position, and such an expression evaluates to null.
 */
#include "expression.h"

#include "format.h"
#include "quote.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace rt {

namespace {

// ---- letter case ----------------------------------------------------------------

// Simple one-to-one case mapping of each UTF-16 unit, so a text keeps its
// length; characters outside the basic plane are left as they are.
struct SameCase {
    static char16_t map(char16_t c) { return c; }
};

struct LowerCase {
    static char16_t map(char16_t c)
    {
        // The unsigned subtraction tests both ends of the range at once: 'A' gives 0 and becomes
        // 97, while '@' gives -1, which wraps to a huge number and fails the test.
        if (c < 0x80) return char16_t(c + (unsigned(c - u'A') < 26u ? 32 : 0));
        if (QChar::isSurrogate(c)) return c;
        const char32_t m = QChar::toLower(char32_t(c));
        // A mapping that needs two UTF-16 units would not fit in the one unit available, so the
        // original is kept.
        return m <= 0xFFFF ? char16_t(m) : c;
    }
};

struct UpperCase {
    static char16_t map(char16_t c)
    {
        if (c < 0x80) return char16_t(c - (unsigned(c - u'a') < 26u ? 32 : 0));
        if (QChar::isSurrogate(c)) return c;
        const char32_t m = QChar::toUpper(char32_t(c));
        return m <= 0xFFFF ? char16_t(m) : c;
    }
};

// The output is allocated at full length without being filled, which works because every mapping
// returns exactly one unit and the loop writes each position once.
template <class Case>
QString mappedCase(const QString& s)
{
    QString out(s.size(), Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    const char16_t* p = QStringView(s).utf16();
    for (qsizetype i = 0; i < s.size(); ++i) d[i] = Case::map(p[i]);
    return out;
}

// ---- like patterns --------------------------------------------------------------

// A `like` pattern split at its '%' into segments. Each segment has a fixed
// length ('_' matches exactly one character), so the leftmost place of each
// middle segment is always the right one and no backtracking is needed.
// The subject is read through a case mapping, so lower(x) like '...' is
// matched without building the lower-case text.
class LikePattern {
public:
    // Segments are stored as offset and length into p_, so they hold for this pattern text only.
    // For 'ab%c_' the loop stores {0, 2} and {3, 2}. Empty pieces, from a '%' at either end or
    // from '%%', are dropped; the two anchored flags remember whether the ends were open.
    void assign(QStringView pattern)
    {
        p_ = pattern.toString();
        segs_.clear();
        percent_ = p_.contains(u'%');
        anchoredStart_ = !p_.startsWith(u'%');
        anchoredEnd_ = !p_.endsWith(u'%');
        const qsizetype n = p_.size();
        qsizetype i = 0;
        // When no '%' is left, j becomes n and i becomes n + 1, which ends the loop after the last
        // piece has been stored.
        while (i <= n) {
            qsizetype j = p_.indexOf(u'%', i);
            if (j < 0) j = n;
            if (j > i) segs_.push_back({i, j - i});
            i = j + 1;
        }
    }

    // The anchored segments are cut off both ends first, then the rest are searched from left to
    // right in what remains. With 'a%b%c' on 'axbxc', 'a' sets pos to 1, 'c' sets end to 4, and
    // 'b' is found at 2, so the text matches.
    template <class Case = SameCase>
    bool matches(QStringView subject) const
    {
        const char16_t* s = subject.utf16();
        const qsizetype n = subject.size();
        // Without a '%' the whole pattern is one segment and the lengths must agree. An empty
        // pattern has no segment at all and matches only an empty text.
        if (!percent_) {
            if (segs_.empty()) return n == 0;
            return n == segs_[0].len && at<Case>(s, 0, segs_[0]);
        }
        size_t first = 0, last = segs_.size();
        qsizetype pos = 0, end = n;
        if (anchoredStart_ && first < last) {
            const Seg& g = segs_[first++];
            if (g.len > end || !at<Case>(s, 0, g)) return false;
            pos = g.len;
        }
        if (anchoredEnd_ && first < last) {
            const Seg& g = segs_[--last];
            // The length is checked against what the first segment left over, so the two cannot
            // share characters: 'ab%ba' does not match 'aba', because only one character remains
            // for the two of 'ba'.
            if (g.len > end - pos || !at<Case>(s, end - g.len, g)) return false;
            end -= g.len;
        }
        // A pattern made only of '%' has no segments, so this loop does nothing and every subject
        // matches.
        for (size_t k = first; k < last; ++k) {
            const qsizetype found = find<Case>(s, pos, end, segs_[k]);
            if (found < 0) return false;
            pos = found + segs_[k].len;
        }
        return true;
    }

private:
    struct Seg {
        qsizetype pos, len;
    };

    // The caller must have checked that g.len units are available from `where`, as no bound is
    // tested here. Only the subject goes through the mapping; the pattern is compared as written,
    // so with LowerCase a capital 'A' in the pattern matches nothing. '_' stands for one UTF-16
    // unit, and a character outside the basic plane takes two of them.
    template <class Case>
    bool at(const char16_t* s, qsizetype where, const Seg& g) const
    {
        const char16_t* p = QStringView(p_).utf16() + g.pos;
        for (qsizetype i = 0; i < g.len; ++i)
            if (p[i] != u'_' && p[i] != Case::map(s[where + i])) return false;
        return true;
    }

    // The leftmost place of the segment within [from, end), or -1.
    template <class Case>
    qsizetype find(const char16_t* s, qsizetype from, qsizetype end, const Seg& g) const
    {
        // Reading the first unit needs a segment that is not empty, which holds because assign
        // stores only those. Comparing it first skips most of the calls to `at`.
        const char16_t head = QStringView(p_).utf16()[g.pos];
        // If the segment is longer than the range, lastStart lies before `from` and the loop is
        // never entered.
        const qsizetype lastStart = end - g.len;
        for (qsizetype i = from; i <= lastStart; ++i) {
            if (head != u'_' && Case::map(s[i]) != head) continue;
            if (at<Case>(s, i, g)) return i;
        }
        return -1;
    }

    QString p_;
    std::vector<Seg> segs_;
    bool percent_ = false, anchoredStart_ = true, anchoredEnd_ = true;
};

// ---- numbers --------------------------------------------------------------------

enum class NumKind { None, Int, Double, Dec };

// Only the field that belongs to `kind` is meaningful; the others keep their defaults.
struct Num {
    NumKind kind = NumKind::None;
    qint64 i = 0;
    double d = 0;
    Decimal m;
};

// A Bool counts as an integer. Text that parses becomes a decimal even when it holds a whole
// number, so '5' takes the decimal path and not the integer one. Other types, and text that does
// not parse, give None, which callers must test before using the result.
Num toNum(const Value& v)
{
    Num n;
    switch (v.type()) {
    case Type::Bool:
    case Type::Int: n.kind = NumKind::Int; n.i = v.toInt(); break;
    case Type::Double: n.kind = NumKind::Double; n.d = v.toDouble(); break;
    case Type::Decimal: n.kind = NumKind::Dec; n.m = v.toDecimal(); break;
    case Type::String:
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

// A Double would yield the empty `m` here, so callers have to rule out that kind first.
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
    // The limit is divided instead of multiplying m, so that the test itself cannot overflow. With
    // k = 2, |m| has to be below 2^124 / 100.
    static const __int128 kLimit = __int128(1) << 124;
    return magnitude(m) < kLimit / Decimal::powerOfTen(k);
}

// Decimal arithmetic is exact within its 128-bit mantissa; operands beyond
// that are computed as doubles instead of overflowing.
bool decimalSafe(char op, const Decimal& a, const Decimal& b)
{
    // Addition brings both operands to the larger scale. For mantissa 15 at scale 1 and 25 at
    // scale 2, the first is multiplied by 10 and the second by 1, and each must fit after that.
    const int s = std::max(a.scale(), b.scale());
    switch (op) {
    case '+':
    case '-':
        return fits(a.mantissa(), s - a.scale()) && fits(b.mantissa(), s - b.scale());
    case '*':
        // The bound on the product is tested by division; the check for zero comes first because
        // it guards that division.
        return b.mantissa() == 0 || magnitude(a.mantissa()) < ((__int128(1) << 124) / magnitude(b.mantissa()));
    case '/': {
        // The long division works on |a| * 10^b.scale over |b| * 10^a.scale
        // and appends up to 19 places to the quotient: a whole part up to
        // 8 * 10^18 leaves room for them.
        if (b.mantissa() == 0 || !fits(a.mantissa(), b.scale()) || !fits(b.mantissa(), a.scale() + 1)) return false;
        // The two fits calls above have already bounded these products, so they can be formed
        // here. A quotient of 8 * 10^18 with 19 more digits is 8 * 10^37, still below the 128-bit
        // limit of about 1.7 * 10^38.
        const __int128 num = magnitude(a.mantissa()) * Decimal::powerOfTen(b.scale());
        const __int128 den = magnitude(b.mantissa()) * Decimal::powerOfTen(a.scale());
        return num / den <= 8 * Decimal::powerOfTen(18);
    }
    }
    return false;
}

// Tries the most exact form first: 64-bit integers, then decimals, then doubles. A null operand
// gives null before anything else is looked at. '+' with text on either side joins the two, so '1'
// + 2 is '12', while '3' - 1 reads the text as a number.
Value arithmetic(char op, const Value& a, const Value& b)
{
    if (a.isNull() || b.isNull()) return Value();
    if (op == '+' && (a.isString() || b.isString())) return Value(a.toString() + b.toString());
    const Num x = toNum(a), y = toNum(b);
    if (x.kind == NumKind::None || y.kind == NumKind::None) return Value();

    // Division is left out so that 7 / 2 keeps its fraction. An overflowing integer result is
    // discarded and computed again below from the same operands.
    if (x.kind == NumKind::Int && y.kind == NumKind::Int && op != '/') {
        long long r = 0;
        const bool overflow = op == '+' ? __builtin_add_overflow(x.i, y.i, &r)
                            : op == '-' ? __builtin_sub_overflow(x.i, y.i, &r)
                                        : __builtin_mul_overflow(x.i, y.i, &r);
        if (!overflow) return Value(r);
    }
    // The order of the tests matters: asDecimal has no meaning for a Double, and the short circuit
    // keeps such operands away from it.
    const bool useDouble = x.kind == NumKind::Double || y.kind == NumKind::Double
        || !decimalSafe(op, asDecimal(x), asDecimal(y));
    if (useDouble) {
        const double p = asDouble(x), q = asDouble(y);
        // A decimal division by zero arrives here too, since decimalSafe refuses a zero divisor,
        // and gives null.
        if (op == '/' && q == 0) return Value();
        const double r = op == '+' ? p + q : op == '-' ? p - q : op == '*' ? p * q : p / q;
        // Infinity and NaN become null, so they do not travel on into later steps.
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
        // The lowest 64-bit integer has no positive counterpart in that type, so it is negated as
        // a decimal.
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

// Uses only '<'. Two values that are not ordered would come out as equal, which is why compareNum
// removes NaN before calling it.
template <class T>
int order(const T& x, const T& y) { return x < y ? -1 : (y < x ? 1 : 0); }

// Two integers are compared exactly. As soon as one side is a Double both are compared as doubles,
// where integers beyond 2^53 may lose their last digits.
std::optional<int> compareNum(const Num& x, const Num& y)
{
    if (x.kind == NumKind::None || y.kind == NumKind::None) return std::nullopt;
    if (x.kind == NumKind::Int && y.kind == NumKind::Int) return order(x.i, y.i);
    if (x.kind == NumKind::Double || y.kind == NumKind::Double) {
        const double p = asDouble(x), q = asDouble(y);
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
    // Two texts are compared as text and with regard to case, so '10' sorts before '9'. This has
    // to come first: in the tests below, a text then faces a value of another type and is read as
    // that type, so '10' against 9 compares as numbers.
    if (ta == Type::String && tb == Type::String) return order(QString::compare(a.toString(), b.toString()), 0);
    if ((isNumberish(ta) || ta == Type::String) && (isNumberish(tb) || tb == Type::String))
        return compareNum(toNum(a), toNum(b));
    if ((isDateish(ta) || ta == Type::String) && (isDateish(tb) || tb == Type::String)) {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        // A text that does not read as a date makes the pair incomparable rather than unequal.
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

// ---- the compiled tree ----------------------------------------------------------

enum class Op : quint8 {
    Const, Column, Neg, Not, Add, Sub, Mul, Div, Eq, Ne, Lt, Le, Gt, Ge, And, Or, Like, Call, Case
};

enum class Fn : quint8 {
    If, IsNull, Lower, Upper, Left, Right, Mid, Pos, Len, Trim, String, Number, Round, Truncate,
    Year, Month, Day, Date, Today, RelativeDate, Rgb, GetRow, CurrentRow, Page, PageCount,
    Sum, Count, First
};

// Pure results depend on the arguments alone and may be computed while compiling. Context
// functions read the ExprContext or the row at evaluation time. Aggregate functions evaluate their
// argument on the context's rows themselves, whatever row they were called for.
enum class FnKind { Pure, Context, Aggregate };

struct FnInfo {
    QStringView name;
    Fn fn;
    int minArgs, maxArgs;
    FnKind kind;
};

// The argument limits are inclusive and are enforced by the parser, so Program::call relies on
// them. A new function needs an Fn value, an entry here and a branch in Program::call. Its kind
// matters: one that reads the context but is listed as Pure could be frozen at compile time.
// `case` has its own syntax and is handled by the parser.
constexpr FnInfo kFunctions[] = {
    {u"if", Fn::If, 3, 3, FnKind::Pure},
    {u"isnull", Fn::IsNull, 1, 1, FnKind::Pure},
    {u"lower", Fn::Lower, 1, 1, FnKind::Pure},
    {u"upper", Fn::Upper, 1, 1, FnKind::Pure},
    {u"left", Fn::Left, 2, 2, FnKind::Pure},
    {u"right", Fn::Right, 2, 2, FnKind::Pure},
    {u"mid", Fn::Mid, 2, 3, FnKind::Pure},
    {u"pos", Fn::Pos, 2, 3, FnKind::Pure},
    {u"len", Fn::Len, 1, 1, FnKind::Pure},
    {u"trim", Fn::Trim, 1, 1, FnKind::Pure},
    {u"string", Fn::String, 1, 2, FnKind::Pure},
    {u"number", Fn::Number, 1, 1, FnKind::Pure},
    {u"round", Fn::Round, 2, 2, FnKind::Pure},
    {u"truncate", Fn::Truncate, 2, 2, FnKind::Pure},
    {u"year", Fn::Year, 1, 1, FnKind::Pure},
    {u"month", Fn::Month, 1, 1, FnKind::Pure},
    {u"day", Fn::Day, 1, 1, FnKind::Pure},
    {u"date", Fn::Date, 1, 3, FnKind::Pure},
    {u"today", Fn::Today, 0, 0, FnKind::Context},
    {u"relativedate", Fn::RelativeDate, 2, 2, FnKind::Pure},
    {u"rgb", Fn::Rgb, 3, 3, FnKind::Pure},
    {u"getrow", Fn::GetRow, 0, 0, FnKind::Context},
    {u"currentrow", Fn::CurrentRow, 0, 0, FnKind::Context},
    {u"page", Fn::Page, 0, 0, FnKind::Context},
    {u"pagecount", Fn::PageCount, 0, 0, FnKind::Context},
    {u"sum", Fn::Sum, 1, 1, FnKind::Aggregate},
    {u"count", Fn::Count, 1, 1, FnKind::Aggregate},
    {u"first", Fn::First, 1, 1, FnKind::Aggregate},
};

// Names match without regard to case. The result points into the static table, or is null for an
// unknown name.
const FnInfo* findFunction(QStringView name)
{
    for (const FnInfo& f : kFunctions)
        if (name.compare(f.name, Qt::CaseInsensitive) == 0) return &f;
    return nullptr;
}

// Nodes refer to each other by index in Program::nodes, not by pointer, so the vector can grow
// while parsing. Operands are added before the node that uses them.
struct Node {
    Op op = Op::Const;
    // Meaningful only when op is Call; other nodes keep the default, so test op first.
    Fn fn = Fn::If;
    bool lowerSubject = false;   // Like: match lower(a) without building a new text
    int col = -1;
    int a = -1, b = -1;          // operands; Case: b is the else branch or -1
    int firstArg = 0, argc = 0;  // Call and Case: a run of Program::args
    // Longest path down to a leaf, counting the node itself. A leaf has 1, and so does a folded
    // constant.
    int height = 1;
    Value value;                 // Const
    std::shared_ptr<const LikePattern> like;   // Like with a constant pattern
};

// A context with no rows, for folding constant parts at compile time.
class NoRows final : public ExprContext {
public:
    Value column(int, int) const override { return Value(); }
    int rowCount() const override { return 0; }
};

} // namespace

// Filled by the Parser and only read afterwards. `root` stays at -1 unless parsing succeeded, and
// that is what isValid tests.
struct Expression::Program {
    QString text;
    QString error;
    // Counted from zero in `text`; -1 means no error position.
    int errorPos = -1;
    std::vector<Node> nodes;
    // Holds node indices. Each Call or Case owns one unbroken run, given by its firstArg and argc.
    std::vector<int> args;
    int root = -1;
    // These flags are set while parsing when the function is met in the text, whether or not
    // evaluation ever reaches that branch.
    bool usesCurrentRow = false;
    bool usesAggregate = false;
    bool usesRowNumbers = false;

    Value eval(int n, const ExprContext& c, int row) const;
    Value call(const Node& x, const ExprContext& c, int row) const;
    Value like(const Node& x, const ExprContext& c, int row) const;
    Value arg(const Node& x, int i, const ExprContext& c, int row) const
    {
        return eval(args[size_t(x.firstArg + i)], c, row);
    }
};

// Recurses once per level of the tree; the height limit in Parser::add is what bounds the stack
// used here. `n` must be a valid index, as -1 for a missing operand is not accepted.
Value Expression::Program::eval(int n, const ExprContext& c, int row) const
{
    const Node& x = nodes[size_t(n)];
    switch (x.op) {
    case Op::Const: return x.value;
    case Op::Column: return c.column(x.col, row);
    case Op::Neg: return negate(eval(x.a, c, row));
    case Op::Not: {
        const Value v = eval(x.a, c, row);
        // Null stays null. Any other value that isTrue does not accept counts as false, so the
        // negation of a text is true.
        return v.isNull() ? Value() : Value(!rt::isTrue(v));
    }
    case Op::Add: return arithmetic('+', eval(x.a, c, row), eval(x.b, c, row));
    case Op::Sub: return arithmetic('-', eval(x.a, c, row), eval(x.b, c, row));
    case Op::Mul: return arithmetic('*', eval(x.a, c, row), eval(x.b, c, row));
    case Op::Div: return arithmetic('/', eval(x.a, c, row), eval(x.b, c, row));
    case Op::Eq: case Op::Ne: case Op::Lt: case Op::Le: case Op::Gt: case Op::Ge: {
        const auto r = compareValues(eval(x.a, c, row), eval(x.b, c, row));
        // Values that do not compare give null for all six operators, so neither '=' nor '<>' is
        // true for them.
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
    // Three-valued logic: a false side decides the result even when the other is null, so null and
    // false is false, while null and true is null. The right side is not evaluated when the left
    // is already false.
    case Op::And: {
        const Value p = eval(x.a, c, row);
        if (!p.isNull() && !rt::isTrue(p)) return Value(false);
        const Value q = eval(x.b, c, row);
        if (!q.isNull() && !rt::isTrue(q)) return Value(false);
        if (p.isNull() || q.isNull()) return Value();
        return Value(true);
    }
    // The mirror image of And: one true side is enough, even beside a null, and a true left side
    // skips the right one.
    case Op::Or: {
        const Value p = eval(x.a, c, row);
        if (rt::isTrue(p)) return Value(true);
        const Value q = eval(x.b, c, row);
        if (rt::isTrue(q)) return Value(true);
        if (p.isNull() || q.isNull()) return Value();
        return Value(false);
    }
    case Op::Like: return like(x, c, row);
    case Op::Call: return call(x, c, row);
    // The run holds the subject followed by pairs of value and result, so argc is odd. With two
    // pairs argc is 5 and i takes 1 and 3. A null subject equals nothing, not even a null value,
    // and falls through to the else branch. Only the chosen result is evaluated.
    case Op::Case: {
        const Value v = arg(x, 0, c, row);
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
    // A constant pattern was split once by the parser and is shared by all evaluations; only a
    // missing one needs the right operand evaluated.
    const LikePattern* pattern = x.like.get();
    if (!pattern) {
        const Value p = eval(x.b, c, row);
        if (p.isNull()) return Value();
        dynamicPattern.assign(p.toString());
        pattern = &dynamicPattern;
    }
    // The text is kept in a local variable because matches works on a view of it.
    const QString s = subject.toString();
    // With lowerSubject set, x.a is already the argument of lower(), so the subject arrives in its
    // original case and is mapped unit by unit during the match.
    return Value(x.lowerSubject ? pattern->matches<LowerCase>(s) : pattern->matches(s));
}

namespace {

QDate dateOf(const Value& v)
{
    return v.toDate();   // Date, DateTime or a text that reads as a date; else invalid
}

// Negative places work to the left of the decimal point. For round(1234, -2) the scale is 100, the
// quotient 12.34 rounds to 12, and the result is 1200. Integers and doubles keep their type in the
// result, and text that reads as a number gives a decimal.
Value roundOrTruncate(const Value& v, const Value& placesValue, bool round)
{
    if (v.isNull() || placesValue.isNull()) return Value();
    const Num n = toNum(v);
    if (n.kind == NumKind::None) return Value();
    // Clamping happens on the 64-bit value, before the cast, so a huge count cannot wrap to a
    // small one.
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
    // Smaller doubles are rounded as decimals, so the cut is made on decimal digits and not on the
    // binary form. Infinite and very large values have already left above.
    Decimal d = n.kind == NumKind::Double ? Decimal::fromDouble(n.d) : asDecimal(n);
    if (places >= 0) {
        d = round ? d.round(places) : d.truncate(places);
    } else {
        const Decimal scale = Decimal::fromScaled(Decimal::powerOfTen(-places), 0);
        // This path has no fallback to doubles: a value too large for the decimal division gives
        // null.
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

// Limits the value while it is still 64 bits wide, so callers can narrow the result to int without
// wrapping.
qint64 clampedInt(const Value& v, qint64 lo, qint64 hi) { return std::clamp<qint64>(v.toInt(), lo, hi); }

} // namespace

// The parser has checked the number of arguments, so the required ones are read without a test and
// only optional ones look at argc. Arguments are evaluated here, on demand, which lets some
// functions skip or repeat them.
Value Expression::Program::call(const Node& x, const ExprContext& c, int row) const
{
    constexpr qint64 kMaxLen = std::numeric_limits<int>::max();
    switch (x.fn) {
    case Fn::If:
        // Only the chosen branch is evaluated. A condition that isTrue does not accept, text
        // included, selects the third argument.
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
        const qsizetype k = clampedInt(n, 0, kMaxLen);
        // A count beyond the length returns the whole text, and a negative one was clamped to 0
        // and returns an empty text.
        return Value(x.fn == Fn::Left ? s.toString().left(k) : s.toString().right(k));
    }
    // Positions count from 1: mid('abcdef', 2, 3) becomes t.mid(1, 3) and gives 'bcd'. A start
    // before the text or past its end gives an empty text, not null, and without a length the rest
    // of the text is taken.
    case Fn::Mid: {
        const Value s = arg(x, 0, c, row), start = arg(x, 1, c, row);
        const Value length = x.argc > 2 ? arg(x, 2, c, row) : Value(qint64(kMaxLen));
        if (s.isNull() || start.isNull() || length.isNull()) return Value();
        const qint64 from = start.toInt();
        if (from < 1) return Value(QString());
        const QString t = s.toString();
        if (from > t.size()) return Value(QString());
        return Value(t.mid(qsizetype(from - 1), clampedInt(length, 0, kMaxLen)));
    }
    // The result counts from 1, and 0 means not found, which is what -1 + 1 yields. pos('banana',
    // 'an', 3) searches from index 2, finds index 3 and returns 4. An empty search text also gives
    // 0, and a start below 1 is taken as 1.
    case Fn::Pos: {
        const Value s = arg(x, 0, c, row), find = arg(x, 1, c, row);
        const Value start = x.argc > 2 ? arg(x, 2, c, row) : Value(1);
        if (s.isNull() || find.isNull() || start.isNull()) return Value();
        const QString t = s.toString(), f = find.toString();
        const qint64 from = clampedInt(start, 1, kMaxLen);
        if (f.isEmpty() || from > t.size()) return Value(0);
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
        // Text goes through parseTypedNumber here, while arithmetic reads it with Decimal::parse
        // in toNum. The two are separate readers, so a change to one does not reach the other.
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
        // The limits for month and day reach just outside the valid range, so a wrong value stays
        // wrong: month 40 becomes 13 and the QDate is invalid, instead of turning into some real
        // month.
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
    // The first argument takes the lowest byte: rgb(1, 2, 3) is 1 + 2 * 256 + 3 * 65536 = 197121.
    // Each part is held to 0..255 so that it cannot spill into the next byte.
    case Fn::Rgb: {
        qint64 color = 0, factor = 1;
        for (int i = 0; i < 3; ++i, factor *= 256) {
            const Value v = arg(x, i, c, row);
            if (v.isNull()) return Value();
            color += clampedInt(v, 0, 255) * factor;
        }
        return Value(static_cast<long long>(color));
    }
    // This is the row being evaluated, so inside an aggregate it follows the row that is being
    // visited. CurrentRow asks the context instead and takes no notice of it.
    case Fn::GetRow: return Value(row);
    case Fn::CurrentRow: return Value(c.currentRow());
    case Fn::Page: return Value(c.page());
    case Fn::PageCount: return Value(c.pageCount());
    // Rows run from 1 to rowCount inclusive. Nulls and values that are not numbers are skipped,
    // and without rows the sum is 0.
    case Fn::Sum: {
        Value total(0);
        const int n = c.rowCount();
        for (int r = 1; r <= n; ++r) {
            const Num v = toNum(arg(x, 0, c, r));
            // numValue turns a numeric text into a number first; given the text itself, '+' would
            // join it to the total. If the total ever becomes null it stays null, as arithmetic
            // passes null on.
            if (v.kind != NumKind::None) total = arithmetic('+', total, numValue(v));
        }
        return total;
    }
    // Counts the rows where the argument is not null; a false or a zero still counts.
    case Fn::Count: {
        qint64 count = 0;
        const int n = c.rowCount();
        for (int r = 1; r <= n; ++r)
            if (!arg(x, 0, c, r).isNull()) ++count;
        return Value(static_cast<long long>(count));
    }
    case Fn::First:
        return c.rowCount() > 0 ? arg(x, 0, c, 1) : Value();
    }
    return Value();
}

// ---- lexer ----------------------------------------------------------------------

namespace {

// Keywords have no kind of their own. They arrive as Ident and the parser recognises them by their
// text.
enum class Tok {
    End, Number, String, Ident, LParen, RParen, Comma, Plus, Minus, Star, Slash, Eq, Ne, Lt, Le, Gt, Ge
};

struct Token {
    Tok kind = Tok::End;
    // Start of the token in the source text, counted from zero and used for error positions.
    int pos = 0;
    QString text;   // identifier, or the contents of a string literal
    Value number;
};

QString describeChar(QChar c)
{
    if (c.isPrint() && !c.isSpace()) return QStringLiteral("'%1'").arg(c);
    return QStringLiteral("de código %1").arg(c.unicode());
}

// Splits the text into tokens; on failure sets `error` and `errorPos`.
bool tokenize(QStringView s, std::vector<Token>& out, QString& error, int& errorPos)
{
    // On success the list always ends with an End token, also for an empty text. The parser
    // depends on this to look at the current token without testing for the end of the list.
    const qsizetype n = s.size();
    qsizetype i = 0;
    // Includes the bounds test, so looking one past the current character is allowed at the end of
    // the text. Only the digits 0 to 9 count.
    auto isDigit = [&](qsizetype k) { return k < n && s[k] >= u'0' && s[k] <= u'9'; };
    while (true) {
        while (i < n && s[i].isSpace()) ++i;
        Token t;
        t.pos = int(i);
        if (i >= n) {
            out.push_back(t);
            return true;
        }
        const QChar c = s[i];
        // A number may start or end with its point, as in .5 or 5. with nothing after it. A sign
        // is never part of it: -5 is a minus and a 5, which the parser folds into one constant.
        if (isDigit(i) || (c == u'.' && isDigit(i + 1))) {
            const qsizetype start = i;
            while (isDigit(i)) ++i;
            bool point = false;
            if (i < n && s[i] == u'.') {
                point = true;
                ++i;
                while (isDigit(i)) ++i;
            }
            const QStringView digits = s.mid(start, i - start);
            bool ok = false;
            // With a point, `ok` stays false and the digits go to the decimal branch. So do whole
            // numbers too large for 64 bits.
            const qint64 v = point ? 0 : digits.toLongLong(&ok);
            if (ok) {
                t.number = Value(static_cast<long long>(v));
            } else if (auto d = Decimal::parse(digits)) {
                t.number = Value(*d);
            } else {
                error = QStringLiteral("el número %1 es demasiado grande").arg(digits.left(40));
                errorPos = int(start);
                return false;
            }
            t.kind = Tok::Number;
        } else if (c.isLetter() || c == u'_') {
            const qsizetype start = i;
            while (i < n && (s[i].isLetterOrNumber() || s[i] == u'_')) ++i;
            t.kind = Tok::Ident;
            t.text = s.mid(start, i - start).toString();
        } else if (c == u'\'' || c == u'"') {
            // Either quote may open a text and only the same one closes it, so the other can
            // appear inside as it is.
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar d = s[i++];
                if (d == c) {
                    closed = true;
                    break;
                }
                // The character after the escape is taken literally, which is how the closing
                // quote or the escape itself gets into a text. An escape as the very last
                // character leaves the text unclosed.
                if (d == kLiteralEscape) {
                    if (i >= n) break;
                    t.text += s[i++];
                } else {
                    t.text += d;
                }
            }
            if (!closed) {
                error = QStringLiteral("falta cerrar el texto");
                errorPos = t.pos;
                return false;
            }
            t.kind = Tok::String;
        } else {
            ++i;
            // At the end of the text this is a null QChar, which matches neither '=' nor '>', so
            // the single-character operator is chosen.
            const QChar next = i < n ? s[i] : QChar();
            switch (c.unicode()) {
            case u'(': t.kind = Tok::LParen; break;
            case u')': t.kind = Tok::RParen; break;
            case u',': t.kind = Tok::Comma; break;
            case u'+': t.kind = Tok::Plus; break;
            case u'-': t.kind = Tok::Minus; break;
            case u'*': t.kind = Tok::Star; break;
            case u'/': t.kind = Tok::Slash; break;
            case u'=': t.kind = Tok::Eq; break;
            case u'<':
                if (next == u'>') { t.kind = Tok::Ne; ++i; }
                else if (next == u'=') { t.kind = Tok::Le; ++i; }
                else t.kind = Tok::Lt;
                break;
            case u'>':
                if (next == u'=') { t.kind = Tok::Ge; ++i; }
                else t.kind = Tok::Gt;
                break;
            default:
                error = QStringLiteral("carácter no válido %1").arg(describeChar(c));
                errorPos = t.pos;
                return false;
            }
        }
        out.push_back(std::move(t));
    }
}

// ---- parser ---------------------------------------------------------------------

class Parser {
public:
    // The parse methods return a node index, or -1 once an error has been recorded, and each
    // caller has to hand the -1 on. Both references must stay valid while parsing; compile keeps
    // the parser only for the length of one call.
    Parser(Expression::Program& p, const ColumnResolver& columns) : p_(p), columns_(columns) {}

    bool run(QStringView text)
    {
        if (!tokenize(text, toks_, p_.error, p_.errorPos)) return false;
        if (toks_.front().kind == Tok::End) return fail(0, QStringLiteral("la expresión está vacía"));
        const int root = parseOr();
        if (root < 0) return false;
        // A complete expression was read but tokens are left over, as in 'a b' or 'a)'. The
        // closing parenthesis gets its own message.
        if (cur().kind != Tok::End) {
            if (cur().kind == Tok::RParen) return fail(cur().pos, QStringLiteral("sobra un paréntesis de cierre"));
            return fail(cur().pos, QStringLiteral("se esperaba un operador antes de %1").arg(tokenText(cur())));
        }
        p_.root = root;
        return true;
    }

private:
    const Token& cur() const { return toks_[i_]; }
    const Token& peek(size_t k = 1) const { return toks_[std::min(i_ + k, toks_.size() - 1)]; }
    // Never moves past the final End token, so cur() stays valid however often this is called.
    void advance() { if (i_ + 1 < toks_.size()) ++i_; }
    bool isWord(const Token& t, QStringView w) const
    {
        return t.kind == Tok::Ident && t.text.compare(w, Qt::CaseInsensitive) == 0;
    }
    // These words cannot name a column. `case` is absent because it is special only before an
    // opening parenthesis, so a column may bear that name.
    bool isKeyword(const Token& t) const
    {
        for (QStringView w : {u"and", u"or", u"not", u"like", u"for", u"all", u"when", u"then", u"else"})
            if (isWord(t, w)) return true;
        return false;
    }

    QString tokenText(const Token& t) const
    {
        switch (t.kind) {
        case Tok::End: return QStringLiteral("el final");
        case Tok::Ident: return u'\'' + t.text + u'\'';
        case Tok::String: return QStringLiteral("un texto");
        case Tok::Number: return QStringLiteral("un número");
        default: {
            const bool twoChars = t.kind == Tok::Ne || t.kind == Tok::Le || t.kind == Tok::Ge;
            // Operator tokens carry no text, so it is read back from the source at their position.
            return QStringLiteral("'%1'").arg(p_.text.mid(t.pos, twoChars ? 2 : 1));
        }
        }
    }

    bool fail(int pos, const QString& message)
    {
        // Only the first error is kept, because the callers that unwind after it may add vaguer
        // ones. Returning false lets a caller report and leave in one statement.
        if (p_.error.isEmpty()) {
            p_.error = message;
            p_.errorPos = pos;
        }
        return false;
    }
    int failNode(int pos, const QString& message)
    {
        fail(pos, message);
        return -1;
    }

    bool expect(Tok kind, const QString& what)
    {
        if (cur().kind == kind) {
            advance();
            return true;
        }
        return fail(cur().pos, QStringLiteral("se esperaba %1 y se encontró %2").arg(what, tokenText(cur())));
    }

    // The ')' that closes a parenthesis or a call; `what` is what else
    // could have stood there.
    bool closeParen(const QString& what)
    {
        if (cur().kind == Tok::End) return fail(cur().pos, QStringLiteral("falta un paréntesis de cierre"));
        return expect(Tok::RParen, what);
    }

    // Guards the recursion of nested parentheses, calls and unary chains.
    struct Nest {
        Parser& p;
        explicit Nest(Parser& q) : p(q) { ++p.depth_; }
        ~Nest() { --p.depth_; }
        // This limits the stack of the parser itself. The destructor lowers the count on every way
        // out, including the early returns after an error.
        bool tooDeep() const { return p.depth_ > Expression::kMaxDepth; }
    };
    int tooDeep(int pos) { return failNode(pos, QStringLiteral("la expresión está anidada demasiado")); }

    // Appends a node whose operands are already stored and works out its height from them; a -1
    // among the children is skipped. The height limit is needed besides Nest: a long chain such as
    // a + a + a is parsed by a loop without nesting, yet each operator makes the tree one level
    // taller, and eval recurses through all of it.
    int add(Node n, int pos, std::initializer_list<int> children = {})
    {
        for (int ch : children)
            if (ch >= 0) n.height = std::max(n.height, p_.nodes[size_t(ch)].height + 1);
        for (int k = 0; k < n.argc; ++k)
            n.height = std::max(n.height, p_.nodes[size_t(p_.args[size_t(n.firstArg + k)])].height + 1);
        if (n.height > Expression::kMaxDepth) return tooDeep(pos);
        p_.nodes.push_back(std::move(n));
        const int index = int(p_.nodes.size() - 1);
        fold(index);
        return index;
    }

    // A missing operand, -1, counts as constant, so that unary nodes and a case without else can
    // be folded too.
    bool isConst(int n) const { return n < 0 || p_.nodes[size_t(n)].op == Op::Const; }

    // Computes parts made of constants once, at compile time.
    void fold(int index)
    {
        // The node is replaced in place, so its index stays valid. For 2 * 3 the Mul node becomes
        // the constant 6, and the two operand nodes remain in the vector without being used by it.
        // The reference n holds because eval adds no nodes.
        Node& n = p_.nodes[size_t(index)];
        if (n.op == Op::Const || n.op == Op::Column) return;
        // Without this test today() or page() would look constant, as they have no arguments, and
        // would be frozen with the values of a context without rows.
        if (n.op == Op::Call && findFunctionKind(n.fn) != FnKind::Pure) return;
        bool constant = isConst(n.a) && isConst(n.b);
        for (int k = 0; k < n.argc && constant; ++k) constant = isConst(p_.args[size_t(n.firstArg + k)]);
        if (!constant) return;
        static const NoRows none;
        const Value v = p_.eval(index, none, 0);
        Node folded;
        folded.value = v;
        p_.nodes[size_t(index)] = std::move(folded);
    }

    static FnKind findFunctionKind(Fn fn)
    {
        for (const FnInfo& f : kFunctions)
            if (f.fn == fn) return f.kind;
        return FnKind::Pure;
    }

    // A failed operand ends here, so leftAssociative can pass on both results without looking at
    // them.
    int binary(Op op, int a, int b, int pos)
    {
        if (a < 0 || b < 0) return -1;
        if (op == Op::Like) return makeLike(a, b, pos);
        Node n;
        n.op = op;
        n.a = a;
        n.b = b;
        return add(std::move(n), pos, {a, b});
    }

    // The binary operator a token stands for, if any.
    std::optional<Op> binaryOp(const Token& t) const
    {
        switch (t.kind) {
        case Tok::Plus: return Op::Add;
        case Tok::Minus: return Op::Sub;
        case Tok::Star: return Op::Mul;
        case Tok::Slash: return Op::Div;
        case Tok::Eq: return Op::Eq;
        case Tok::Ne: return Op::Ne;
        case Tok::Lt: return Op::Lt;
        case Tok::Le: return Op::Le;
        case Tok::Gt: return Op::Gt;
        case Tok::Ge: return Op::Ge;
        case Tok::Ident:
            if (isWord(t, u"or")) return Op::Or;
            if (isWord(t, u"and")) return Op::And;
            if (isWord(t, u"like")) return Op::Like;
            return std::nullopt;
        default: return std::nullopt;
        }
    }

    // One precedence level: operands parsed by `operand`, joined from the
    // left while the current token is one of the level's operators.
    int leftAssociative(int (Parser::*operand)(), std::initializer_list<Op> ops)
    {
        // For a - b - c, `left` is first a, then a - b, then (a - b) - c. A failed operand makes
        // it -1, which ends the loop.
        int left = (this->*operand)();
        while (left >= 0) {
            const std::optional<Op> op = binaryOp(cur());
            if (!op || std::find(ops.begin(), ops.end(), *op) == ops.end()) break;
            const int pos = cur().pos;
            advance();
            left = binary(*op, left, (this->*operand)(), pos);
        }
        return left;
    }

    // The entry for every complete expression, including those in parentheses and arguments, so
    // counting depth here covers them. The loosest operator is outermost: a or b and c is read as
    // a or (b and c).
    int parseOr()
    {
        Nest nest(*this);
        if (nest.tooDeep()) return tooDeep(cur().pos);
        return leftAssociative(&Parser::parseAnd, {Op::Or});
    }

    int parseAnd() { return leftAssociative(&Parser::parseNot, {Op::And}); }

    // Binds looser than a comparison, so not a = b negates the whole comparison.
    int parseNot()
    {
        if (!isWord(cur(), u"not")) return parseCompare();
        return prefix(Op::Not, &Parser::parseNot);
    }

    // A prefix operator (not, unary minus) at the current token, applied to
    // what `operand` parses after it (which may be the same operator again).
    int prefix(Op op, int (Parser::*operand)())
    {
        Nest nest(*this);
        const int pos = cur().pos;
        if (nest.tooDeep()) return tooDeep(pos);
        advance();
        const int a = (this->*operand)();
        if (a < 0) return -1;
        Node n;
        n.op = op;
        n.a = a;
        return add(std::move(n), pos, {a});
    }

    int parseCompare()
    {
        return leftAssociative(&Parser::parseAdd, {Op::Eq, Op::Ne, Op::Lt, Op::Le, Op::Gt, Op::Ge, Op::Like});
    }

    int makeLike(int subject, int pattern, int pos)
    {
        if (subject < 0 || pattern < 0) return -1;
        Node n;
        n.op = Op::Like;
        n.a = subject;
        n.b = pattern;
        // References into p_.nodes, valid only until add appends a node and the vector may move.
        const Node& s = p_.nodes[size_t(subject)];
        if (s.op == Op::Call && s.fn == Fn::Lower) {
            // The match lowers the subject itself, so the node skips lower() and points straight
            // at its argument. The null result is the same either way.
            n.lowerSubject = true;
            n.a = p_.args[size_t(s.firstArg)];
        }
        const Node& pn = p_.nodes[size_t(pattern)];
        // A constant null pattern is left without a compiled form; evaluation then takes the other
        // path and returns null.
        if (pn.op == Op::Const && !pn.value.isNull()) {
            auto compiled = std::make_shared<LikePattern>();
            compiled->assign(pn.value.toString());
            n.like = std::move(compiled);
        }
        // The original subject is passed for the height, which therefore still counts a lower()
        // that was skipped.
        return add(std::move(n), pos, {subject, pattern});
    }

    int parseAdd() { return leftAssociative(&Parser::parseMul, {Op::Add, Op::Sub}); }
    int parseMul() { return leftAssociative(&Parser::parseUnary, {Op::Mul, Op::Div}); }

    // Binds tighter than '*', so -a * b is (-a) * b.
    int parseUnary()
    {
        if (cur().kind != Tok::Minus) return parsePrimary();
        return prefix(Op::Neg, &Parser::parseUnary);
    }

    int parsePrimary()
    {
        // The reference stays good after advance(), since the token list does not change while
        // parsing.
        const Token& t = cur();
        const int pos = t.pos;
        switch (t.kind) {
        case Tok::Number:
        case Tok::String: {
            Node n;
            n.value = t.kind == Tok::Number ? t.number : Value(t.text);
            advance();
            return add(std::move(n), pos);
        }
        case Tok::LParen: {
            advance();
            const int inner = parseOr();
            if (inner < 0) return -1;
            if (!closeParen(QStringLiteral("')'"))) return -1;
            // Parentheses add no node; they only shape the tree.
            return inner;
        }
        case Tok::Ident:
            // A name followed by '(' is taken as a call before columns are looked at, so a column
            // and a function may share a name.
            if (peek().kind == Tok::LParen) return parseCall();
            if (!isKeyword(t)) {
                // An empty resolver is allowed and makes every column name unknown.
                const std::optional<int> col = columns_ ? columns_(t.text) : std::nullopt;
                if (!col) return failNode(pos, QStringLiteral("la columna '%1' no existe").arg(t.text));
                Node n;
                n.op = Op::Column;
                n.col = *col;
                advance();
                return add(std::move(n), pos);
            }
            [[fallthrough]];
        default:
            if (t.kind == Tok::End) return failNode(pos, QStringLiteral("la expresión termina antes de tiempo"));
            return failNode(pos, QStringLiteral("se esperaba un valor y se encontró %1").arg(tokenText(t)));
        }
    }

    int parseCall()
    {
        const Token name = cur();
        Nest nest(*this);
        if (nest.tooDeep()) return tooDeep(name.pos);
        if (isWord(name, u"case")) return parseCase();
        const FnInfo* f = findFunction(name.text);
        if (!f) return failNode(name.pos, QStringLiteral("la función '%1' no existe").arg(name.text));
        advance();   // name
        advance();   // (
        // Collected apart and appended to p_.args at the end, because nested calls append their
        // own runs meanwhile. For left(trim(x), 2) the run of trim is written first, followed by
        // the two entries of left, and both stay unbroken.
        std::vector<int> args;
        if (f->kind == FnKind::Aggregate) {
            // An aggregate inside another is refused; evaluating it would run through all rows
            // again for each row.
            if (inAggregate_) return failNode(name.pos, QStringLiteral("'%1' no puede ir dentro de otra suma o cuenta").arg(name.text));
            inAggregate_ = true;
            const int x = parseOr();
            inAggregate_ = false;
            if (x < 0) return -1;
            args.push_back(x);
            // `for all` is accepted and changes nothing: sum(x for all) builds the same node as
            // sum(x).
            if (isWord(cur(), u"for")) {
                advance();
                if (!isWord(cur(), u"all")) return failNode(cur().pos, QStringLiteral("se esperaba 'all' después de 'for'"));
                advance();
            }
            p_.usesAggregate = true;
        } else if (cur().kind != Tok::RParen) {
            while (true) {
                const int x = parseOr();
                if (x < 0) return -1;
                args.push_back(x);
                if (cur().kind != Tok::Comma) break;
                advance();
            }
        }
        if (!closeParen(QStringLiteral("',' o ')'"))) return -1;
        const int argc = int(args.size());
        // Checked once here so that evaluation need not do it. The position reported is that of
        // the function name.
        if (argc < f->minArgs || argc > f->maxArgs) {
            const QString expected = f->minArgs != f->maxArgs
                ? QStringLiteral("de %1 a %2 argumentos").arg(f->minArgs).arg(f->maxArgs)
                : f->minArgs == 1 ? QStringLiteral("1 argumento")
                                  : QStringLiteral("%1 argumentos").arg(f->minArgs);
            return failNode(name.pos, QStringLiteral("la función '%1' lleva %2, no %3")
                .arg(name.text, expected).arg(argc));
        }
        if (f->fn == Fn::CurrentRow) p_.usesCurrentRow = true;
        if (f->fn == Fn::GetRow || f->fn == Fn::First) p_.usesRowNumbers = true;
        Node n;
        n.op = Op::Call;
        n.fn = f->fn;
        n.firstArg = int(p_.args.size());
        n.argc = argc;
        p_.args.insert(p_.args.end(), args.begin(), args.end());
        return add(std::move(n), name.pos);
    }

    // case(x when v then r [when v then r ...] [else e])
    int parseCase()
    {
        const int pos = cur().pos;
        advance();   // case
        advance();   // (
        std::vector<int> args;
        const int x = parseOr();
        if (x < 0) return -1;
        args.push_back(x);
        if (!isWord(cur(), u"when")) return failNode(cur().pos, QStringLiteral("se esperaba 'when' en 'case'"));
        while (isWord(cur(), u"when")) {
            advance();
            const int v = parseOr();
            if (v < 0) return -1;
            if (!isWord(cur(), u"then")) return failNode(cur().pos, QStringLiteral("se esperaba 'then' en 'case'"));
            advance();
            const int r = parseOr();
            if (r < 0) return -1;
            // Value and result are added together, which keeps the pairs that evaluation steps
            // through.
            args.push_back(v);
            args.push_back(r);
        }
        int otherwise = -1;
        if (isWord(cur(), u"else")) {
            advance();
            otherwise = parseOr();
            if (otherwise < 0) return -1;
        }
        if (!expect(Tok::RParen, QStringLiteral("')'"))) return -1;
        Node n;
        n.op = Op::Case;
        // The else branch is kept out of the run; -1 tells evaluation that there is none and the
        // result is null.
        n.b = otherwise;
        n.firstArg = int(p_.args.size());
        n.argc = int(args.size());
        p_.args.insert(p_.args.end(), args.begin(), args.end());
        return add(std::move(n), pos, {otherwise});
    }

    Expression::Program& p_;
    const ColumnResolver& columns_;
    std::vector<Token> toks_;
    size_t i_ = 0;
    int depth_ = 0;
    bool inAggregate_ = false;
};

} // namespace

// ---- public ---------------------------------------------------------------------

bool isTrue(const Value& v)
{
    // Only Bool and numeric values can be true. Text is false whatever it says, and so are dates
    // and times.
    switch (v.type()) {
    case Type::Bool:
    case Type::Int:
    case Type::Double:
    case Type::Decimal:
        return v.toBool();
    default:
        return false;
    }
}

// Names are compared in lower case, and of several equal ones the first wins. The result is an
// index from 0 into `names`. The returned function owns its copy of the table, so it may outlive
// the list.
ColumnResolver columnsByName(const QStringList& names)
{
    QHash<QString, int> index;
    for (int i = 0; i < names.size(); ++i) {
        const QString key = names[i].toLower();
        if (!index.contains(key)) index.insert(key, i);
    }
    return [index](QStringView name) -> std::optional<int> {
        const auto it = index.constFind(name.toString().toLower());
        if (it == index.constEnd()) return std::nullopt;
        return *it;
    };
}

Expression::Expression() = default;

// Always returns an expression that holds a program. After a failure the half-built nodes are
// dropped, while the text and the error remain for the caller to show. Copies of the result share
// the same program.
Expression Expression::compile(QStringView text, const ColumnResolver& columns)
{
    auto p = std::make_shared<Program>();
    p->text = text.toString();
    Parser parser(*p, columns);
    // Parses the stored copy of the text, so the positions in tokens and errors refer to what
    // text() returns.
    if (!parser.run(p->text)) {
        p->nodes.clear();
        p->args.clear();
        p->root = -1;
    }
    Expression e;
    e.p_ = std::move(p);
    return e;
}

bool Expression::isValid() const { return p_ && p_->root >= 0; }

const QString& Expression::text() const
{
    // A reference is returned, so the case without a program needs an empty text that lasts.
    static const QString none;
    return p_ ? p_->text : none;
}

const QString& Expression::errorMessage() const
{
    static const QString notCompiled = QStringLiteral("no hay una expresión");
    return p_ ? p_->error : notCompiled;
}

int Expression::errorPosition() const { return p_ ? p_->errorPos : -1; }

QString Expression::errorText() const
{
    if (isValid()) return QString();
    if (errorPosition() < 0) return QStringLiteral("Expresión no válida: %1").arg(errorMessage());
    // The stored position counts from 0 and the one shown from 1.
    return QStringLiteral("Expresión no válida (posición %1): %2").arg(errorPosition() + 1).arg(errorMessage());
}

Value Expression::evaluate(const ExprContext& ctx, int row) const
{
    return isValid() ? p_->eval(p_->root, ctx, row) : Value();
}

// Takes apart a condition such as a = 1 and b = 'x' into its pairs, in reading order. Every part
// must have the column on the left and a constant on the right; 1 = a, an `or` or another operator
// makes the whole result nullopt. Constants are seen after folding, so a = 2 * 3 qualifies with 6.
std::optional<std::vector<Expression::ColumnEquality>> Expression::columnEqualities() const
{
    if (!isValid()) return std::nullopt;
    std::vector<ColumnEquality> out;
    const auto& nodes = p_->nodes;
    // A std::function because the lambda calls itself. Entries may already be in `out` when a
    // later part fails, but then the list is not returned.
    const std::function<bool(int)> collect = [&](int n) {
        const Node& x = nodes[size_t(n)];
        if (x.op == Op::And) return collect(x.a) && collect(x.b);
        if (x.op != Op::Eq) return false;
        const Node& column = nodes[size_t(x.a)];
        const Node& constant = nodes[size_t(x.b)];
        if (column.op != Op::Column || constant.op != Op::Const) return false;
        out.push_back({column.col, constant.value});
        return true;
    };
    if (!collect(p_->root)) return std::nullopt;
    return out;
}

bool Expression::usesCurrentRow() const { return p_ && p_->usesCurrentRow; }
bool Expression::usesAggregate() const { return p_ && p_->usesAggregate; }
bool Expression::usesRowNumbers() const { return p_ && p_->usesRowNumbers; }

} // namespace rt
