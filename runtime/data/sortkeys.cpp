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

void appendTextCodes(const QString& text, std::vector<char16_t>& out)
{
    // A weight w is coded as w + 1 (so 0 can pad a sequence); from 0xF000
    // on as two codes, 0xF000 + the high bits and then the low 16 bits. The
    // first code of a pair is above every single code, so the coding keeps
    // the order and no sequence of codes begins another's in mid-character.
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const uint v = weight(p[i]) + 1;
        if (v < 0xF000) {
            out.push_back(char16_t(v));
        } else {
            out.push_back(char16_t(0xF000 + (v >> 16)));
            out.push_back(char16_t(v & 0xFFFF));
        }
    }
}

std::vector<uint32_t> sortByCodes(const std::vector<char16_t>& codes, const std::vector<size_t>& from,
                                  const std::function<void(uint32_t*, uint32_t*)>& ties)
{
    const size_t n = from.empty() ? 0 : from.size() - 1;
    // Each row beside eight of its codes from a depth on, high code first,
    // zeros from its terminating 0 on: the rows of a run sort by those, the
    // runs of equal codes then by the next eight.
    struct Item {
        uint64_t high, low;
        uint32_t at;     // where the row's next codes start
        uint32_t row;
    };
    std::vector<Item> items(n);
    for (size_t i = 0; i < n; ++i) {
        items[i].at = uint32_t(from[i]);
        items[i].row = uint32_t(i);
    }
    const auto fill = [&codes](Item& it) {
        const char16_t* p = codes.data() + it.at;
        uint64_t w[2] = {0, 0};
        bool ended = false;
        for (int k = 0; k < 8; ++k) {
            const uint64_t c = ended ? 0 : p[k];
            ended = ended || c == 0;
            w[k / 4] = (w[k / 4] << 16) | c;
        }
        it.high = w[0];
        it.low = w[1];
        it.at += 8;
    };
    const auto same = [](const Item& a, const Item& b) { return a.high == b.high && a.low == b.low; };
    struct Range {
        size_t begin, end;
    };
    std::vector<Range> todo{{0, n}};
    while (!todo.empty()) {
        const Range r = todo.back();
        todo.pop_back();
        bool alike = true;
        for (size_t i = r.begin; i < r.end; ++i) {
            fill(items[i]);
            alike = alike && same(items[i], items[r.begin]);
        }
        // By codes, and by row among equal codes: the order a run keeps. A
        // run comes in row order, so one of equal codes is sorted already.
        if (!alike)
            std::sort(items.begin() + qsizetype(r.begin), items.begin() + qsizetype(r.end),
                      [](const Item& a, const Item& b) {
                          if (a.high != b.high) return a.high < b.high;
                          if (a.low != b.low) return a.low < b.low;
                          return a.row < b.row;
                      });
        for (size_t i = r.begin; i < r.end;) {
            size_t j = i + 1;
            while (j < r.end && same(items[j], items[i])) ++j;
            if (j - i > 1) {
                // Equal codes that hold a row's end (no code but the
                // terminator is 0) hold the end of every row of the run.
                if ((items[i].low & 0xFFFF) == 0) {
                    std::vector<uint32_t> run;
                    run.reserve(j - i);
                    for (size_t k = i; k < j; ++k) run.push_back(items[k].row);
                    ties(run.data(), run.data() + run.size());
                    for (size_t k = i; k < j; ++k) items[k].row = run[k - i];
                } else {
                    todo.push_back({i, j});
                }
            }
            i = j;
        }
    }
    std::vector<uint32_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = items[i].row;
    return order;
}

int compareForSort(const Value& a, const Value& b)
{
    if (a.isString() && b.isString()) return compareText(a.toString(), b.toString());
    return Value::compare(a, b);
}

} // namespace rt::detail
