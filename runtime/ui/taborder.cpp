#include "taborder.h"

#include "runtime/ui/datawindow.h"

#include <QWidget>

namespace rt {

namespace {

// True when w is a part of a DataWindow of scope (not the DataWindow itself).
bool partOfADataWindow(const QWidget* w, const QWidget* scope)
{
    for (const QWidget* p = w->parentWidget(); p && p != scope; p = p->parentWidget())
        if (qobject_cast<const DataWindow*>(p)) return true;
    return false;
}

} // namespace

QWidget* tabNeighbour(QWidget* scope, QWidget* from, bool next)
{
    if (!scope || !from) return nullptr;
    QWidget* w = from;
    for (int guard = 0; guard < 10000; ++guard) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == from) break;
        if (!scope->isAncestorOf(w)) continue;
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() || !w->isEnabled()) continue;
        if (partOfADataWindow(w, scope)) continue;
        // A control whose focus goes to a proxy outside it is passed over:
        // the proxy takes the focus at its own place.
        QWidget* proxy = w;
        while (proxy->focusProxy() && proxy->focusProxy() != proxy) proxy = proxy->focusProxy();
        if (proxy != w && !w->isAncestorOf(proxy)) continue;
        // Not back into the control the focus is leaving.
        if (proxy == from || w->isAncestorOf(from)) continue;
        return w;
    }
    return nullptr;
}

} // namespace rt
