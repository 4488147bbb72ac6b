/*
 * Supplies the text of built-in number formats, decides from a format's text whether it shows
 * days, and turns date serials into text. isDateFormat is a single scan that steps over literals
 * and bracketed parts and notes which kinds of date letter remain. serialDateText splits a serial
 * into whole days and seconds, maps the days to the calendar of the 1900 or 1904 system, and
 * leaves the writing of the day to dayText. The functions keep no state between calls.
 */
#include "number_format.h"

#include <cmath>

namespace rt::sheet::detail {

QString builtinFormat(int id)
{
    switch (id) {
    case 0: return QStringLiteral("General");
    case 1: return QStringLiteral("0");
    case 2: return QStringLiteral("0.00");
    case 3: return QStringLiteral("#,##0");
    case 4: return QStringLiteral("#,##0.00");
    case 5: return QStringLiteral("\"$\"#,##0_);(\"$\"#,##0)");
    case 6: return QStringLiteral("\"$\"#,##0_);[Red](\"$\"#,##0)");
    case 7: return QStringLiteral("\"$\"#,##0.00_);(\"$\"#,##0.00)");
    case 8: return QStringLiteral("\"$\"#,##0.00_);[Red](\"$\"#,##0.00)");
    case 9: return QStringLiteral("0%");
    case 10: return QStringLiteral("0.00%");
    case 11: return QStringLiteral("0.00E+00");
    case 12: return QStringLiteral("# ?/?");
    case 13: return QStringLiteral("# \?\?/\?\?");
    case 14: return QStringLiteral("mm-dd-yy");
    case 15: return QStringLiteral("d-mmm-yy");
    case 16: return QStringLiteral("d-mmm");
    case 17: return QStringLiteral("mmm-yy");
    case 18: return QStringLiteral("h:mm AM/PM");
    case 19: return QStringLiteral("h:mm:ss AM/PM");
    case 20: return QStringLiteral("h:mm");
    case 21: return QStringLiteral("h:mm:ss");
    case 22: return QStringLiteral("m/d/yy h:mm");
    case 37: return QStringLiteral("#,##0_);(#,##0)");
    case 38: return QStringLiteral("#,##0_);[Red](#,##0)");
    case 39: return QStringLiteral("#,##0.00_);(#,##0.00)");
    case 40: return QStringLiteral("#,##0.00_);[Red](#,##0.00)");
    case 41: return QStringLiteral("_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)");
    case 42: return QStringLiteral("_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)");
    case 43: return QStringLiteral("_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)");
    case 44: return QStringLiteral("_(\"$\"* #,##0.00_)_(\"$\"* \\(#,##0.00\\)_(\"$\"* \"-\"??_)_(@_)");
    case 45: return QStringLiteral("mm:ss");
    case 46: return QStringLiteral("[h]:mm:ss");
    case 47: return QStringLiteral("mmss.0");
    case 48: return QStringLiteral("##0.0E+0");
    case 49: return QStringLiteral("@");
    default: return QString();
    }
}

bool isDateFormat(QStringView f)
{
    // day is set by d or y, month by m. "m/d/yy h:mm" is a date through its day, "mmm" through
    // month without time, and "mm:ss" is none because the seconds set time.
    bool day = false, month = false, time = false;
    for (qsizetype i = 0; i < f.size(); ++i) {
        const QChar c = f[i];
        switch (c.unicode()) {
        case ';':
            i = f.size();                        // only the first section counts
            break;
        case '"': {                              // literal text
            const qsizetype end = f.indexOf(u'"', i + 1);
            i = end < 0 ? f.size() : end;
            break;
        }
        case '\\': case '_': case '*':           // escaped, spacing and fill characters
            ++i;
            break;
        case '[': {                              // colour, locale, condition or elapsed time
            const qsizetype end = f.indexOf(u']', i + 1);
            // Only the first character inside counts: "[h]" marks a time. The whole bracket is
            // then skipped, so the d of "[Red]" is not taken for a day.
            const QStringView inside = f.mid(i + 1, (end < 0 ? f.size() : end) - i - 1);
            if (!inside.isEmpty() && QStringLiteral("hHmMsS").contains(inside[0]))
                time = true;
            i = end < 0 ? f.size() : end;
            break;
        }
        default: {
            const char16_t l = c.toLower().unicode();
            // i moves to the marker's last character, and the loop's ++i steps past it.
            if (l == 'a' && (f.mid(i, 5).compare(u"am/pm", Qt::CaseInsensitive) == 0)) { i += 4; time = true; }
            else if (l == 'a' && (f.mid(i, 3).compare(u"a/p", Qt::CaseInsensitive) == 0)) { i += 2; time = true; }
            else if (l == 'g' && f.mid(i, 7).compare(u"general", Qt::CaseInsensitive) == 0) i += 6;
            else if (l == 'd' || l == 'y') day = true;
            else if (l == 'm') month = true;
            else if (l == 'h' || l == 's') time = true;
        }
        }
    }
    // "m" is minutes next to hours or seconds, a month otherwise.
    return day || (month && !time);
}

QString dayText(QDate day)
{
    if (!day.isValid()) return QString();
    int y = 0, m = 0, d = 0;
    day.getDate(&y, &m, &d);
    // The buffer below has room for exactly four year digits, so other years go through
    // QDate::toString.
    if (y < 0 || y > 9999) return day.toString(QStringLiteral("dd/MM/yyyy"));
    const char16_t out[10] = {char16_t(u'0' + d / 10), char16_t(u'0' + d % 10), u'/',
                              char16_t(u'0' + m / 10), char16_t(u'0' + m % 10), u'/',
                              char16_t(u'0' + y / 1000), char16_t(u'0' + y / 100 % 10),
                              char16_t(u'0' + y / 10 % 10), char16_t(u'0' + y % 10)};
    return QString(reinterpret_cast<const QChar*>(out), 10);
}

QString serialDateText(double serial, bool date1904, QDate* day)
{
    *day = QDate();
    // Also keeps NaN and infinity away from the integer conversions below.
    if (!std::isfinite(serial) || serial < 0) return QString();
    double whole = std::floor(serial);
    long long seconds = std::llround((serial - whole) * 86400.0);
    // Rounding can reach a full day: 1.999999 gives 86400 seconds, which becomes day 2 with no
    // time. The carry must come before the range check, since it can push the last day over the
    // limit.
    if (seconds >= 86400) { whole += 1; seconds = 0; }
    // Each limit is the serial of 31/12/9999 in its system.
    if (whole > (date1904 ? 2957003.0 : 2958465.0)) return QString();
    const auto n = static_cast<qint64>(whole);

    // The 1900 system counts a 29/02/1900 that never was, so the base day shifts by one around
    // serial 60: 59 is 28/02/1900, counted from 31/12/1899, and 61 is 01/03/1900, counted from
    // 30/12/1899. Serials 0 and 60 set text directly and leave *day invalid.
    QString text;
    if (date1904) {
        *day = QDate(1904, 1, 1).addDays(n);
    } else if (n == 0) {
        text = QStringLiteral("00/01/1900");
    } else if (n == 60) {
        text = QStringLiteral("29/02/1900");   // the day the 1900 system counts in error
    } else {
        *day = (n < 60 ? QDate(1899, 12, 31) : QDate(1899, 12, 30)).addDays(n);
    }
    if (day->isValid()) text = dayText(*day);
    // A serial at midnight shows the day alone; 0.5 in the 1900 system gives "00/01/1900
    // 12:00:00".
    if (seconds > 0) {
        const int s = int(seconds);
        const int parts[3] = {s / 3600, s / 60 % 60, s % 60};
        QChar out[9];
        for (int i = 0; i < 3; ++i) {
            // Each part fills three places, a separator and two digits, which makes the nine
            // characters of " hh:mm:ss".
            out[3 * i] = i == 0 ? u' ' : u':';
            out[3 * i + 1] = QChar(u'0' + parts[i] / 10);
            out[3 * i + 2] = QChar(u'0' + parts[i] % 10);
        }
        text += QStringView(out, 9);
    }
    return text;
}

} // namespace rt::sheet::detail
