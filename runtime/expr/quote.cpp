/*
 * Writes text between apostrophes in one pass, with a tilde before each apostrophe or tilde;
 * double quotes need none.
 */
#include "quote.h"

namespace rt {

QString quote(QStringView text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'\'';
    for (const QChar c : text) {
        if (c == kLiteralEscape || c == u'\'')
            out += QChar(kLiteralEscape);
        out += c;
    }
    out += u'\'';
    return out;
}

} // namespace rt
