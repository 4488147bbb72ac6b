/*
 * Turns values into display text under a format string, and reads typed numbers back into
 * decimals. formatValue picks the path by the value's type: numbers go through parseNumberPattern,
 * whose NumberPattern formatNumber applies to the rounded decimal digits, while dates and times
 * are cut into DateTokens that formatDateTime writes out in order. Both parsers share
 * quotedLiteral for quoted and escaped text. A format without digit placeholders or date letters
 * falls back to the plain form, made by generalNumber or by preset token lists, which are built on
 * the first temporal call and then kept.
 */
#include "format.h"

#include <cmath>
#include <vector>

namespace rt {

namespace {

bool isGeneral(QStringView format)
{
    const QStringView f = format.trimmed();
    return f.isEmpty() || f.compare(u"[general]", Qt::CaseInsensitive) == 0;
}

// Replaces every '.', so it must run on ungrouped text whose only '.' is the decimal point.
QString withDecimalSeparator(QString s)
{
    s.replace(u'.', QChar(regional::kDecimalSeparator));
    return s;
}

// Doubles this large have no exact decimal form within 18 digits.
constexpr double kDoubleAsDecimalLimit = 1e18;

QString generalNumber(const Value& v)
{
    switch (v.type()) {
    case Type::Decimal:
        return withDecimalSeparator(v.toDecimal().normalized().toString());
    case Type::Double: {
        const double d = v.toDouble();
        if (!std::isfinite(d)) return QString();
        if (std::fabs(d) >= kDoubleAsDecimalLimit)
            return withDecimalSeparator(QString::number(d, 'g', 15));
        return withDecimalSeparator(v.toString());
    }
    default:
        return v.toString();
    }
}

// A literal part of a format at f[i]: "text in quotes" or \c. Gives its
// characters to literal, leaves i on the last character it took, and
// returns false (taking nothing) for anything else.
template <class Literal>
bool quotedLiteral(QStringView f, qsizetype& i, const Literal& literal)
{
    if (f[i] == u'"') {
        qsizetype j = i + 1;
        while (j < f.size() && f[j] != u'"') literal(f[j++]);
        // On the closing quote, or at f.size() when the quote is never closed; the caller's ++i
        // then ends its loop.
        i = j;
        return true;
    }
    if (f[i] == u'\\' && i + 1 < f.size()) {
        literal(f[++i]);
        return true;
    }
    return false;
}

// ---- numbers ----------------------------------------------------------------

struct NumberPattern {
    QString prefix, suffix;
    int minInt = 0;       // '0's before the point
    int minFrac = 0;      // places always shown
    int maxFrac = 0;      // places shown at most
    bool group = false;
    bool percent = false;
    bool ok = false;      // the format has digit placeholders
};

// One pass through three phases that only move forward: Prefix until the first placeholder or
// point, Number, then Suffix from the first literal on. "#,##0.00" gives minInt 1, minFrac 2,
// maxFrac 2 and group set.
NumberPattern parseNumberPattern(QStringView f)
{
    NumberPattern p;
    enum { Prefix, Number, Suffix } phase = Prefix;
    bool afterPoint = false;
    auto literal = [&](QChar c) {
        // A literal closes the number for good: in "0-00" the suffix is "-00" and its zeros are no
        // placeholders.
        if (phase == Number) phase = Suffix;
        (phase == Prefix ? p.prefix : p.suffix) += c;
    };
    for (qsizetype i = 0; i < f.size(); ++i) {
        const QChar c = f[i];
        // Looked up before quotedLiteral can move i. It lets ".00" start with the point, while the
        // point of "No. 0" stays in the prefix.
        const bool placeholderNext = i + 1 < f.size() && (f[i + 1] == u'0' || f[i + 1] == u'#');
        if (quotedLiteral(f, i, literal)) continue;
        if ((c == u'0' || c == u'#') && phase != Suffix) {
            phase = Number;
            if (!afterPoint) {
                if (c == u'0') ++p.minInt;
            } else {
                ++p.maxFrac;
                // A '0' also forces the places before it: "0.0##" shows 1 to 3 places, "0.0#0"
                // always 3.
                if (c == u'0') p.minFrac = p.maxFrac;
            }
        } else if (c == u'.' && phase != Suffix && !afterPoint && (phase == Number || placeholderNext)) {
            phase = Number;
            afterPoint = true;
        } else if (c == u',' && phase == Number && !afterPoint) {
            p.group = true;
        } else {
            if (c == u'%') p.percent = true;
            literal(c);
        }
    }
    p.ok = phase != Prefix;
    return p;
}

QString formatNumber(const Value& v, const NumberPattern& p)
{
    Decimal x;
    if (v.type() == Type::Double) {
        const double d = v.toDouble();
        // Tested before Decimal::fromDouble, so such a double is never converted; it gets its
        // plain form, without prefix or suffix.
        if (!std::isfinite(d) || std::fabs(d) >= kDoubleAsDecimalLimit) return generalNumber(v);
        x = Decimal::fromDouble(d);
    } else {
        x = v.toDecimal();
    }
    // Scaling comes before rounding: 0.1256 under "0.0%" becomes 12.56, then "12,6%".
    if (p.percent) x = x * Decimal(100);
    const Decimal r = x.round(p.maxFrac);

    const QString digits = r.abs().toString();
    const qsizetype point = digits.indexOf(u'.');
    QString ip = point < 0 ? digits : digits.left(point);
    // Zeros are first added up to maxFrac, then cut back to minFrac: under "0.0##" 1.25 keeps "25"
    // and 1 keeps "0".
    QString fp = point < 0 ? QString() : digits.mid(point + 1);
    while (fp.size() < p.maxFrac) fp += u'0';
    while (fp.size() > p.minFrac && fp.endsWith(u'0')) fp.chop(1);
    // Without a '0' before the point a zero integer part vanishes: 0.5 under "#.00" is ",50".
    if (ip == u"0" && p.minInt == 0) ip.clear();
    while (ip.size() < p.minInt) ip.prepend(u'0');
    // Runs after the zero padding, so padded zeros are grouped too: 7 under "0,000" is "0.007".
    // Going from right to left keeps the remaining positions valid after each insert.
    if (p.group)
        for (qsizetype i = ip.size() - 3; i > 0; i -= 3) ip.insert(i, QChar(regional::kGroupSeparator));

    QString out;
    if (r.sign() < 0) out += u'-';
    out += p.prefix;
    out += ip;
    if (!fp.isEmpty()) {
        out += QChar(regional::kDecimalSeparator);
        out += fp;
    }
    out += p.suffix;
    return out;
}

// ---- dates and times ------------------------------------------------------------

QString expandNamedFormats(QStringView format)
{
    // Must run before dateTokens, which would read the s, h and d of "[shortdate]" as date
    // letters.
    QString f = format.toString();
    f.replace(QStringLiteral("[shortdate]"), regional::kShortDate.toString(), Qt::CaseInsensitive);
    f.replace(QStringLiteral("[time]"), regional::kTime.toString(), Qt::CaseInsensitive);
    return f;
}

struct DateToken {
    char16_t letter = 0;   // d m y h s (lower case), 0 for literal text
    int count = 0;
    QString text;
};

std::vector<DateToken> dateTokens(QStringView f)
{
    std::vector<DateToken> out;
    auto literal = [&](QChar c) {
        if (out.empty() || out.back().letter != 0) out.push_back({});
        out.back().text += c;
    };
    for (qsizetype i = 0; i < f.size(); ++i) {
        const QChar c = f[i];
        const char16_t l = c.toLower().unicode();
        if (quotedLiteral(f, i, literal)) continue;
        if (l == u'd' || l == u'm' || l == u'y' || l == u'h' || l == u's') {
            int n = 1;
            while (i + 1 < f.size() && f[i + 1].toLower() == QChar(l)) { ++n; ++i; }
            out.push_back({l, n, {}});
        } else {
            literal(c);
        }
    }
    // 'm' right after an hour or right before seconds is minutes ('n').
    char16_t previous = 0;
    for (size_t k = 0; k < out.size(); ++k) {
        DateToken& t = out[k];
        if (t.letter == 0) continue;
        if (t.letter == u'm') {
            char16_t next = 0;
            // Literal tokens are skipped on both sides, so the ':' in "hh:mm" or "mm:ss" does not
            // hide the neighbour.
            for (size_t j = k + 1; j < out.size() && !next; ++j) next = out[j].letter;
            if (previous == u'h' || next == u's') t.letter = u'n';
        }
        // Holds the rewritten letter: in "hh:mm dd/mm" the first mm turns into minutes and the
        // second, after 'd', stays a month.
        previous = t.letter;
    }
    return out;
}

QString twoDigits(int v) { return QString::number(v).rightJustified(2, u'0'); }

QString formatDateTime(QDate d, QTime t, const std::vector<DateToken>& tokens)
{
    QString out;
    for (const DateToken& k : tokens) {
        const bool one = k.count == 1;
        switch (k.letter) {
        case 0: out += k.text; break;
        case u'd': out += one ? QString::number(d.day()) : twoDigits(d.day()); break;
        case u'm': out += one ? QString::number(d.month()) : twoDigits(d.month()); break;
        case u'y':
            out += k.count <= 2 ? twoDigits(d.year() % 100) : QString::number(d.year()).rightJustified(4, u'0');
            break;
        case u'h': out += one ? QString::number(t.hour()) : twoDigits(t.hour()); break;
        case u'n': out += one ? QString::number(t.minute()) : twoDigits(t.minute()); break;
        case u's': out += one ? QString::number(t.second()) : twoDigits(t.second()); break;
        }
    }
    return out;
}

QString formatTemporal(const Value& v, QStringView format)
{
    static const std::vector<DateToken> shortDate = dateTokens(regional::kShortDate);
    static const std::vector<DateToken> time = dateTokens(regional::kTime);
    static const std::vector<DateToken> dateTime = dateTokens(expandNamedFormats(u"[shortdate] [time]"));
    const Type type = v.type();
    const std::vector<DateToken>& general = type == Type::Date ? shortDate : type == Type::Time ? time : dateTime;

    std::vector<DateToken> tokens;
    if (!isGeneral(format)) tokens = dateTokens(expandNamedFormats(format));
    bool hasDate = false, hasAny = false;
    for (const DateToken& t : tokens) {
        hasAny |= t.letter != 0;
        hasDate |= t.letter == u'd' || t.letter == u'm' || t.letter == u'y';
    }
    // Minutes are already 'n' here, so "mm:ss" suits a Time, while "dd" or a lone "mm" needs a day
    // it lacks and gives the plain form.
    if (!hasAny || (type == Type::Time && hasDate))
        return formatDateTime(v.toDate(), v.toTime(), general);
    const QDate d = type == Type::Time ? QDate() : v.toDate();
    // A Date counts as midnight, so "hh:mm" on it gives "00:00".
    const QTime t = type == Type::Date ? QTime(0, 0) : v.toTime();
    return formatDateTime(d, t, tokens);
}

} // namespace

QString formatValue(const Value& v, QStringView format)
{
    switch (v.type()) {
    case Type::Null:
        return QString();
    case Type::String:
        return v.toString();
    case Type::Date:
    case Type::DateTime:
    case Type::Time:
        return formatTemporal(v, format);
    case Type::Bool:
    case Type::Int:
    case Type::Double:
    case Type::Decimal: {
        if (isGeneral(format)) return generalNumber(v);
        const NumberPattern p = parseNumberPattern(format);
        return p.ok ? formatNumber(v, p) : generalNumber(v);
    }
    }
    return QString();
}

std::optional<Decimal> parseTypedNumber(QStringView text)
{
    const QStringView t = text.trimmed();
    qsizetype i = 0;
    if (!t.isEmpty() && (t[0] == u'-' || t[0] == u'+')) ++i;
    int digits = 0, separators = 0;
    // Only ASCII digits and separators may follow the sign. Grouping is not recognised: "1.234,50"
    // has two separators and fails, and the '.' of "1.234" is taken as the decimal point.
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c >= u'0' && c <= u'9') ++digits;
        else if (c == u',' || c == u'.') ++separators;
        else return std::nullopt;
    }
    if (digits == 0 || separators > 1) return std::nullopt;
    QString s = t.toString();
    s.replace(u',', u'.');
    return Decimal::parse(s);
}

} // namespace rt
