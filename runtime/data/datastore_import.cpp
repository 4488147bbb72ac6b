// Reading tab-separated text (the clipboard form of a block of cells) into
// fields and items.

#include "datastore_p.h"

#include "runtime/core/text.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <cmath>

namespace rt::detail {

// Scans once from left to right; each pass of the loop takes one field and the separator after it.
// A blank line in the middle becomes a line with one empty field.
std::vector<std::vector<QString>> splitTabText(const QString& text)
{
    std::vector<std::vector<QString>> lines;
    const qsizetype n = text.size();
    qsizetype i = 0;
    std::vector<QString> line;
    // A carriage return ends a field only before a line feed or as the last character; elsewhere
    // it belongs to the field.
    auto atFieldEnd = [&](qsizetype j) {
        return j >= n || text[j] == u'\t' || text[j] == u'\n' || (text[j] == u'\r' && j + 1 < n && text[j + 1] == u'\n')
            || (text[j] == u'\r' && j + 1 == n);
    };
    while (i < n) {
        QString field;
        bool quoted = false;
        if (text[i] == u'"') {
            // Try a quoted field; fall back to the plain reading when the
            // closing quote is not followed by the end of the field.
            QString q;
            qsizetype j = i + 1;
            for (; j < n; ++j) {
                if (text[j] == u'"') {
                    // A doubled quote adds one quote and skips the second, so it cannot be taken
                    // for the closing one.
                    if (j + 1 < n && text[j + 1] == u'"') { q += u'"'; ++j; continue; }
                    break;
                }
                q += text[j];
            }
            // j < n means a closing quote was found. For "ab"c the test fails with i still on the
            // opening quote, so the plain reading below keeps the quotes as text.
            if (j < n && atFieldEnd(j + 1)) {
                field = q;
                i = j + 1;
                quoted = true;
            }
        }
        if (!quoted) {
            const qsizetype s = i;
            while (!atFieldEnd(i)) ++i;
            field = text.mid(s, i - s);
        }
        line.push_back(field);
        if (i >= n) break;
        if (text[i] == u'\t') {
            ++i;
            if (i >= n) line.push_back(QString());   // a tab at the very end: one more empty field
            continue;
        }
        // End of line.
        i += (text[i] == u'\r') ? 2 : 1;
        lines.push_back(std::move(line));
        line.clear();
    }
    // Holds the last line when no line break ends the text. After a final break it is empty, so
    // "a\nb\n" gives two lines, not three.
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

namespace {

// Reduces the text to digits with at most a '.' as separator, then parses it. "1.234,50" has its
// comma last, so the comma is the decimal point, "1.234" loses its dot, and "1234.50" is parsed.
std::optional<Decimal> importNumber(QString s)
{
    s = s.trimmed();
    s.remove(u' ');
    if (s.isEmpty()) return std::nullopt;
    const qsizetype dot = s.lastIndexOf(u'.'), comma = s.lastIndexOf(u',');
    const qsizetype dots = s.count(u'.'), commas = s.count(u',');
    QChar point;   // the decimal separator, if any
    // With both marks present the later one is the decimal point. A single mark alone is also one:
    // "1.234" is a little over one, while "1.234.567" is a whole number.
    if (dots && commas) point = dot > comma ? u'.' : u',';
    else if (dots == 1) point = u'.';
    else if (commas == 1) point = u',';
    const QChar group = point == u'.' ? u',' : u'.';
    if (!point.isNull() && s.count(point) != 1) return std::nullopt;
    if (point.isNull()) {
        // Only grouping marks ("1.234.567"), or none.
        if (dots > 1) s.remove(u'.');
        if (commas > 1) s.remove(u',');
    } else {
        const qsizetype p = s.indexOf(point);
        QString whole = s.left(p);
        if (whole.contains(group)) {
            static const QRegularExpression byDots(QStringLiteral("^[-+]?\\d{1,3}(\\.\\d{3})+$"));
            static const QRegularExpression byCommas(QStringLiteral("^[-+]?\\d{1,3}(,\\d{3})+$"));
            // Grouping must run in threes: "12.34,5" is refused rather than read as 1234.5.
            if (!(group == u'.' ? byDots : byCommas).match(whole).hasMatch()) return std::nullopt;
            whole.remove(group);
        }
        s = whole + u'.' + s.mid(p + 1);
    }
    return Decimal::parse(s);
}

QDate importDate(const QString& s)
{
    // The first format that fits the whole text wins, day before month: "3/4/2024" is 3 April.
    for (const auto& f : {QStringLiteral("d/M/yyyy"), QStringLiteral("yyyy-MM-dd"), QStringLiteral("d-M-yyyy")}) {
        const QDate d = QDate::fromString(s, f);
        if (d.isValid()) return d;
    }
    return QDate();
}

QTime importTime(const QString& s)
{
    for (const auto& f : {QStringLiteral("H:mm:ss"), QStringLiteral("H:mm")}) {
        const QTime t = QTime::fromString(s, f);
        if (t.isValid()) return t;
    }
    return QTime();
}

} // namespace

// Three outcomes: nullopt for a field that does not read as the type, a null Value for an empty
// one, otherwise the item.
std::optional<Value> importField(const QString& field, Type t, int length)
{
    // Texts are handled before the trimming below, which would take their outer blanks. A text
    // that fitText() leaves empty also becomes null.
    if (t == Type::String) {
        const QString text = fitText(field, length > 0 ? length : -1);
        return text.isEmpty() ? Value() : Value(text);
    }
    const QString s = field.trimmed();
    if (s.isEmpty()) return Value();
    switch (t) {
    case Type::Int: {
        const auto d = importNumber(s);
        // "5,00" passes as 5; "5,5" is refused, not rounded.
        if (!d || !(d->truncate(0) == *d)) return std::nullopt;
        return Value(d->toInt64());
    }
    case Type::Decimal: {
        const auto d = importNumber(s);
        if (!d) return std::nullopt;
        return Value(*d);
    }
    case Type::Double: {
        // The import rules come first, so "1,5" reads with its decimal comma.
        if (const auto d = importNumber(s)) return Value(d->toDouble());
        bool ok = false;
        const double v = s.toDouble(&ok);   // "1.5E+20" as a spreadsheet writes large numbers
        if (ok && std::isfinite(v)) return Value(v);
        return std::nullopt;
    }
    case Type::Date: {
        // Only the part before the first blank counts, so a time after the date is dropped.
        const QDate d = importDate(s.section(u' ', 0, 0));
        if (!d.isValid()) return std::nullopt;
        return Value(d);
    }
    case Type::DateTime: {
        const QDate d = importDate(s.section(u' ', 0, 0));
        const QString rest = s.section(u' ', 1).trimmed();
        // A date alone means midnight; a time that is present but unreadable refuses the whole
        // field.
        const QTime tm = rest.isEmpty() ? QTime(0, 0) : importTime(rest);
        if (!d.isValid() || !tm.isValid()) return std::nullopt;
        return Value(QDateTime(d, tm));
    }
    case Type::Time: {
        const QTime tm = importTime(s);
        if (!tm.isValid()) return std::nullopt;
        return Value(tm);
    }
    default: return Value(field);
    }
}

} // namespace rt::detail
