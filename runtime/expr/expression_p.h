#pragma once
// The inside of a compiled expression, as its values, its functions and its
// parser share it: the case mappings, `like` patterns, numbers, the tree of
// nodes and the program that evaluates it.

#include "runtime/expr/expression.h"

#include <QString>
#include <QStringView>
#include <memory>
#include <vector>

namespace rt::expr {

// ---- letter case ----------------------------------------------------------------

// Simple one-to-one case mapping of each UTF-16 unit, so a text keeps its
// length; characters outside the basic plane are left as they are.
struct SameCase {
    static char16_t map(char16_t c) { return c; }
};

struct LowerCase {
    static char16_t map(char16_t c)
    {
        if (c < 0x80) return char16_t(c + (unsigned(c - u'A') < 26u ? 32 : 0));
        if (QChar::isSurrogate(c)) return c;
        const char32_t m = QChar::toLower(char32_t(c));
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
    void assign(QStringView pattern)
    {
        p_ = pattern.toString();
        segs_.clear();
        percent_ = p_.contains(u'%');
        anchoredStart_ = !p_.startsWith(u'%');
        anchoredEnd_ = !p_.endsWith(u'%');
        const qsizetype n = p_.size();
        qsizetype i = 0;
        while (i <= n) {
            qsizetype j = p_.indexOf(u'%', i);
            if (j < 0) j = n;
            if (j > i) segs_.push_back({i, j - i});
            i = j + 1;
        }
    }

    template <class Case = SameCase>
    bool matches(QStringView subject) const
    {
        const char16_t* s = subject.utf16();
        const qsizetype n = subject.size();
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
            if (g.len > end - pos || !at<Case>(s, end - g.len, g)) return false;
            end -= g.len;
        }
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
        const char16_t head = QStringView(p_).utf16()[g.pos];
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

struct Num {
    NumKind kind = NumKind::None;
    qint64 i = 0;
    double d = 0;
    Decimal m;
};

Num toNum(const Value& v);
Decimal asDecimal(const Num& n);
Value numValue(const Num& n);
// Whether exact decimal arithmetic of a and b stays inside the mantissa.
bool decimalSafe(char op, const Decimal& a, const Decimal& b);
Value arithmetic(char op, const Value& a, const Value& b);

// ---- the compiled tree ----------------------------------------------------------

enum class Op : quint8 {
    Const, Column, Neg, Not, Add, Sub, Mul, Div, Eq, Ne, Lt, Le, Gt, Ge, And, Or, Like, Call, Case
};

enum class Fn : quint8 {
    If, IsNull, Lower, Upper, Left, Right, Mid, Pos, Len, Trim, String, Number, Round, Truncate,
    Year, Month, Day, Date, Today, RelativeDate, Rgb, GetRow, CurrentRow, Page, PageCount,
    Sum, Count, First
};

enum class FnKind { Pure, Context, Aggregate };

struct FnInfo {
    QStringView name;
    Fn fn;
    int minArgs, maxArgs;
    FnKind kind;
};

inline constexpr FnInfo kFunctions[] = {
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

inline const FnInfo* findFunction(QStringView name)
{
    for (const FnInfo& f : kFunctions)
        if (name.compare(f.name, Qt::CaseInsensitive) == 0) return &f;
    return nullptr;
}

struct Node {
    Op op = Op::Const;
    Fn fn = Fn::If;
    bool lowerSubject = false;   // Like: match lower(a) without building a new text
    int col = -1;
    int a = -1, b = -1;          // operands; Case: b is the else branch or -1
    int firstArg = 0, argc = 0;  // Call and Case: a run of Program::args
    int height = 1;
    Value value;                 // Const
    std::shared_ptr<const LikePattern> like;   // Like with a constant pattern
};

} // namespace rt::expr

namespace rt {

// The parts of the expression use these by their plain names.
using namespace expr;

struct Expression::Program {
    QString text;
    QString error;
    int errorPos = -1;
    std::vector<Node> nodes;
    std::vector<int> args;
    int root = -1;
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

} // namespace rt
