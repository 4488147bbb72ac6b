/*
 * Passes plain text to and from Qt's clipboard; setting empty text clears it, pictures included.
 */
#include "clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace rt {

QString clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

void setClipboardText(const QString& text)
{
    QClipboard* c = QGuiApplication::clipboard();
    if (text.isEmpty()) c->clear();
    else c->setText(text);
}

} // namespace rt
