/*
 * Does decimal arithmetic on a 128-bit integer mantissa and a count of decimal places. Numbers
 * come in through parse(), which fromDouble() also uses after printing the double as text, or
 * through fromScaled(), which brings the scale into 0 to 18. The arithmetic operators work on
 * plain mantissas and hand the result to fromScaled(), so a product with too many places is
 * rounded there. Addition, subtraction and comparison first bring both operands to one scale with
 * align().
 */
#include "decimal.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace rt {

namespace {

// 10^n for n from 0 to 38, the powers a 128-bit mantissa can hold (parse
// runs for every decimal item a retrieve reads, so no power is computed
// digit by digit).
constexpr auto kPowers = [] {
    std::array<__int128, 39> p{};
    p[0] = 1;
    for (size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
}();

// n must lie within 0 to 38, the table's bounds; scales and their differences, at most 18, do.
__int128 pow10(int n)
{
    return kPowers[size_t(n)];
}

// Divides by 10^n rounding half away from zero.
__int128 divRound(__int128 v, int n)
{
    if (n <= 0) return v;
    if (n >= int(kPowers.size())) return 0;   // every 128-bit value is below half of 10^39
    const __int128 p = pow10(n);
    __int128 q = v / p;
    __int128 r = v % p;
    if (r < 0) r = -r;
    // The step takes its sign from v, as q may be 0: -7 with n = 1 gives q 0 and r 7, then -1.
    if (r * 2 >= p) q += (v < 0 ? -1 : 1);
    return q;
}

} // namespace

__int128 Decimal::powerOfTen(int n)
{
    return pow10(n);
}

Decimal Decimal::fromScaled(__int128 mantissa, int scale)
{
    Decimal d;
    if (scale > kMaxScale) {
        mantissa = divRound(mantissa, scale - kMaxScale);
        scale = kMaxScale;
    }
    // A negative scale stands for trailing zeros: mantissa 12 at scale -2 becomes 1200 at scale 0.
    while (scale < 0) { mantissa *= 10; ++scale; }
    d.m_ = mantissa;
    d.scale_ = scale;
    return d;
}

Decimal Decimal::fromDouble(double v)
{
    if (!std::isfinite(v)) return Decimal();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    // %.15g may use an exponent for very large or very small numbers.
    QString s = QString::fromLatin1(buf);
    if (s.contains(u'e') || s.contains(u'E')) {
        // parse() refuses exponents, so the number is printed again with fixed places: 1e-07
        // becomes 0.000000100000000000, and normalized() then cuts the zeros.
        std::snprintf(buf, sizeof buf, "%.18f", v);
        s = QString::fromLatin1(buf);
    }
    auto p = parse(s);
    return p ? p->normalized() : Decimal();
}

std::optional<Decimal> Decimal::parse(QStringView text)
{
    QStringView t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool neg = false;
    qsizetype i = 0;
    if (t[0] == u'-' || t[0] == u'+') { neg = t[0] == u'-'; ++i; }
    __int128 m = 0;
    int scale = 0;
    bool dot = false, digits = false;
    int dropped = 0;     // digits beyond the 18th place, only the first counts for rounding
    int firstDropped = 0;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == u'.') {
            if (dot) return std::nullopt;
            dot = true;
            continue;
        }
        if (c < u'0' || c > u'9') return std::nullopt;
        digits = true;
        const int dg = c.unicode() - u'0';
        if (dot && scale >= kMaxScale) {
            if (dropped++ == 0) firstDropped = dg;
            continue;
        }
        // Past this check m is at most 10^36, so m * 10 + 9 stays below the 128-bit limit.
        if (m > pow10(36)) return std::nullopt;   // far beyond any amount
        m = m * 10 + dg;
        if (dot) ++scale;
    }
    if (!digits) return std::nullopt;
    // m has no sign yet, so adding 1 rounds away from zero for negative numbers too.
    if (firstDropped >= 5) m += 1;
    return fromScaled(neg ? -m : m, scale);
}

QString Decimal::toString() const
{
    __int128 v = m_ < 0 ? -m_ : m_;
    char buf[64];
    int n = 0;
    // Digits are collected last first, then padded with zeros past the point: mantissa 5 at scale
    // 2 gives 5, 0, 0 and reads 0.05.
    do {
        buf[n++] = char('0' + int(v % 10));
        v /= 10;
    } while (v != 0);
    while (n <= scale_) buf[n++] = '0';
    QString out;
    out.reserve(n + 2);
    if (m_ < 0) out += u'-';
    for (int i = n - 1; i >= 0; --i) {
        out += QChar::fromLatin1(buf[i]);
        if (i == scale_ && scale_ > 0) out += u'.';
    }
    return out;
}

double Decimal::toDouble() const
{
    // Going through the text rounds once; converting mantissa and power separately could round
    // more than once.
    return toString().toDouble();
}

long long Decimal::toInt64() const
{
    return static_cast<long long>(m_ / pow10(scale_));
}

Decimal Decimal::round(int places) const
{
    if (places < 0) places = 0;
    if (places >= scale_) return *this;
    return fromScaled(divRound(m_, scale_ - places), places);
}

Decimal Decimal::truncate(int places) const
{
    if (places < 0) places = 0;
    if (places >= scale_) return *this;
    return fromScaled(m_ / pow10(scale_ - places), places);
}

Decimal Decimal::normalized() const
{
    __int128 m = m_;
    int s = scale_;
    while (s > 0 && m % 10 == 0) { m /= 10; --s; }
    return fromScaled(m, s);
}

static void align(const Decimal& a, const Decimal& b, __int128& am, __int128& bm, int& s)
{
    s = a.scale() > b.scale() ? a.scale() : b.scale();
    am = a.mantissa() * pow10(s - a.scale());
    bm = b.mantissa() * pow10(s - b.scale());
}

Decimal operator+(const Decimal& a, const Decimal& b)
{
    __int128 am, bm; int s;
    align(a, b, am, bm, s);
    return Decimal::fromScaled(am + bm, s);
}

Decimal operator-(const Decimal& a, const Decimal& b)
{
    __int128 am, bm; int s;
    align(a, b, am, bm, s);
    return Decimal::fromScaled(am - bm, s);
}

Decimal operator*(const Decimal& a, const Decimal& b)
{
    return Decimal::fromScaled(a.m_ * b.m_, a.scale_ + b.scale_);
}

Decimal operator/(const Decimal& a, const Decimal& b)
{
    if (b.m_ == 0) return Decimal();
    // a/b = (a.m * 10^b.s) / (b.m * 10^a.s); long division to 19 places,
    // then rounded to 18.
    bool neg = (a.m_ < 0) != (b.m_ < 0);
    __int128 num = (a.m_ < 0 ? -a.m_ : a.m_) * pow10(b.scale_);
    __int128 den = (b.m_ < 0 ? -b.m_ : b.m_) * pow10(a.scale_);
    __int128 q = num / den;
    __int128 r = num % den;
    int places = 0;
    // Stops early once the remainder is 0; 1 / 3 runs to 19 threes, and fromScaled() rounds the
    // last one off.
    while (places < Decimal::kMaxScale + 1 && r != 0) {
        r *= 10;
        q = q * 10 + r / den;
        r %= den;
        ++places;
    }
    Decimal d = Decimal::fromScaled(neg ? -q : q, places);
    const int keep = a.scale_ > b.scale_ ? a.scale_ : b.scale_;
    d = d.round(Decimal::kMaxScale).normalized();
    // An exact quotient keeps the places of the more precise operand: 6.00 / 2 gives 3, then 3.00.
    if (d.scale_ < keep) d = Decimal::fromScaled(d.m_ * pow10(keep - d.scale_), keep);
    return d;
}

// Compares at a common scale, so 1.5 equals 1.50; operator== relies on this.
std::strong_ordering operator<=>(const Decimal& a, const Decimal& b)
{
    __int128 am, bm; int s;
    align(a, b, am, bm, s);
    if (am < bm) return std::strong_ordering::less;
    if (am > bm) return std::strong_ordering::greater;
    return std::strong_ordering::equal;
}

} // namespace rt
