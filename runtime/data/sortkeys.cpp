// Sort criteria of data objects and stores, and the order of items.

#include "dataobject_p.h"
#include "datastore_expr.h"

#include "runtime/expr/quote.h"

namespace rt::detail {

namespace {

// Splits at commas that stand outside parentheses and quoted texts.
QStringList splitKeys(const QString& s)
{
    QStringList out;
    int depth = 0;
    QChar quote;
    qsizetype start = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (!quote.isNull()) {
            if (c == kLiteralEscape) ++i;
            else if (c == quote) quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') quote = c;
        else if (c == u'(') ++depth;
        else if (c == u')') --depth;
        else if (c == u',' && depth == 0) {
            out.append(s.mid(start, i - start));
            start = i + 1;
        }
    }
    out.append(s.mid(start));
    return out;
}

} // namespace

std::optional<std::vector<SortKey>> parseSortCriteria(const DataObjectDef& def, const QString& criteria,
                                                      QString* error)
{
    std::vector<SortKey> keys;
    if (criteria.trimmed().isEmpty()) return keys;
    for (const QString& raw : splitKeys(criteria)) {
        QString term = raw.trimmed();
        if (term.isEmpty()) {
            if (error) *error = QStringLiteral("criterio de orden vacío en '%1'").arg(criteria);
            return std::nullopt;
        }
        SortKey k;
        const qsizetype blank = term.lastIndexOf(u' ');
        if (blank > 0) {
            const QString dir = term.mid(blank + 1).toLower();
            if (dir == u"a" || dir == u"asc" || dir == u"d" || dir == u"desc") {
                k.descending = dir.startsWith(u'd');
                term = term.left(blank).trimmed();
            }
        }
        const int col = def.columnIndex(term);
        if (col > 0) {
            k.column = col - 1;
        } else {
            const Expression e = compileFor(def, term);
            if (!e.isValid()) {
                if (error) *error = QStringLiteral("'%1' no es una columna ni una expresión válida: %2").arg(term, e.errorText());
                return std::nullopt;
            }
            k.expression = term;
        }
        keys.push_back(k);
    }
    return keys;
}

namespace {

// The weight of a character under the Spanish collation: letters without
// case or accent, "ñ" between "n" and "o".
inline uint weight(char16_t c)
{
    if (c < 0x80) {
        if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
        return uint(c) * 2;
    }
    switch (c) {
    case u'ñ': case u'Ñ': return uint(u'n') * 2 + 1;
    case u'á': case u'à': case u'â': case u'ä': case u'ã': case u'å':
    case u'Á': case u'À': case u'Â': case u'Ä': case u'Ã': case u'Å': return uint(u'a') * 2;
    case u'é': case u'è': case u'ê': case u'ë': case u'É': case u'È': case u'Ê': case u'Ë': return uint(u'e') * 2;
    case u'í': case u'ì': case u'î': case u'ï': case u'Í': case u'Ì': case u'Î': case u'Ï': return uint(u'i') * 2;
    case u'ó': case u'ò': case u'ô': case u'ö': case u'õ': case u'Ó': case u'Ò': case u'Ô': case u'Ö': case u'Õ':
        return uint(u'o') * 2;
    case u'ú': case u'ù': case u'û': case u'ü': case u'Ú': case u'Ù': case u'Û': case u'Ü': return uint(u'u') * 2;
    case u'ý': case u'ÿ': case u'Ý': return uint(u'y') * 2;
    case u'ç': case u'Ç': return uint(u'c') * 2;
    default: return uint(QChar::toLower(char32_t(c))) * 2;
    }
}

} // namespace

int compareText(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t* pa = reinterpret_cast<const char16_t*>(a.constData());
    const char16_t* pb = reinterpret_cast<const char16_t*>(b.constData());
    for (qsizetype i = 0; i < n; ++i) {
        if (pa[i] == pb[i]) continue;
        const uint wa = weight(pa[i]), wb = weight(pb[i]);
        if (wa != wb) return wa < wb ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int c = QString::compare(a, b, Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void appendTextWeights(const QString& text, std::vector<uint>& out)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = 0; i < text.size(); ++i) out.push_back(weight(p[i]));
}

int compareForSort(const Value& a, const Value& b)
{
    if (a.isString() && b.isString()) return compareText(a.toString(), b.toString());
    return Value::compare(a, b);
}

} // namespace rt::detail
