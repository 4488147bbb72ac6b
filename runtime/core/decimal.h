#pragma once
// Fixed-point decimal numbers for money, costs and percentages.
//
// The value is mantissa / 10^scale with a 128-bit mantissa and a scale of
// 0 to 18 places, so sums of money are exact (0.10 + 0.20 is 0.30) and
// rounding is decimal rounding, half away from zero.

#include <QString>
#include <QStringView>
#include <compare>
#include <optional>

namespace rt {

class Decimal {
public:
    static constexpr int kMaxScale = 18;

    constexpr Decimal() = default;
    Decimal(int v) : m_(v) {}            // NOLINT: ints convert naturally
    Decimal(long long v) : m_(v) {}      // NOLINT
    Decimal(long v) : m_(v) {}           // NOLINT

    // Builds mantissa / 10^scale exactly.
    static Decimal fromScaled(__int128 mantissa, int scale);
    // The double's shortest decimal text (up to 15 significant digits), so
    // 0.1 becomes 0.1 and not 0.1000000000000000055.
    static Decimal fromDouble(double v);
    // Parses "-12.50", "+3", ".5", "1e3" is refused; blanks around are allowed.
    static std::optional<Decimal> parse(QStringView text);
    // 10^n for n from 0 to 38, the powers a 128-bit mantissa holds.
    static __int128 powerOfTen(int n);

    QString toString() const;            // plain digits, never an exponent
    double toDouble() const;
    long long toInt64() const;           // truncated toward zero
    int scale() const { return scale_; }
    __int128 mantissa() const { return m_; }
    bool isZero() const { return m_ == 0; }
    int sign() const { return m_ > 0 ? 1 : (m_ < 0 ? -1 : 0); }

    Decimal round(int places) const;     // half away from zero
    Decimal truncate(int places) const;  // toward zero
    Decimal abs() const { return m_ < 0 ? fromScaled(-m_, scale_) : *this; }
    // The same value with trailing zero places removed.
    Decimal normalized() const;

    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);
    friend Decimal operator*(const Decimal& a, const Decimal& b);
    // Division keeps up to 18 places (rounded half away from zero). Callers
    // check for a zero divisor first; dividing by zero gives 0.
    friend Decimal operator/(const Decimal& a, const Decimal& b);
    Decimal operator-() const { return fromScaled(-m_, scale_); }
    Decimal& operator+=(const Decimal& o) { return *this = *this + o; }
    Decimal& operator-=(const Decimal& o) { return *this = *this - o; }

    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);
    friend bool operator==(const Decimal& a, const Decimal& b) { return (a <=> b) == 0; }

private:
    __int128 m_ = 0;
    int scale_ = 0;
};

} // namespace rt
