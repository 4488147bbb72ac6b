/*
 * Looks up one key by reading the whole file anew at each call and scanning it line by line, so
 * edits to the file show at the next call.
 */
#include "inifile.h"

#include <QFile>
#include <QStringView>

namespace rt {

QString profileString(const QString& file, const QString& section, const QString& key,
                      const QString& defaultValue)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return defaultValue;
    QString text = QString::fromUtf8(f.readAll());
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);

    const QString wantSection = section.trimmed();
    const QString wantKey = key.trimmed();
    bool inSection = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        const QStringView t = line.trimmed();
        if (t.startsWith(u'[')) {
            const qsizetype close = t.indexOf(u']');
            // A header without its closing bracket still counts, its name being the rest of the
            // line.
            const QStringView name = close > 0 ? t.mid(1, close - 1).trimmed() : t.mid(1).trimmed();
            inSection = name.compare(wantSection, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection || t.startsWith(u';')) continue;
        // Searched in the untrimmed line, so that the value keeps its trailing blanks.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) continue;
        if (line.left(eq).trimmed().compare(wantKey, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).toString();
    }
    return defaultValue;
}

} // namespace rt
