#pragma once
// What the parts of the DataWindow share: the raising of its events and the
// control a drag started from.

#include "runtime/ui/datawindow.h"
#include "runtime/core/systemerror.h"

#include <QComboBox>
#include <QLineEdit>

namespace rt {

// Every event handler runs through runHandler: an exception ends the
// handler, reaches the system-error hook, and the event gives its default.
template <class R, class F, class... A>
R fire(const F& f, R dflt, A&&... a)
{
    if (!f) return dflt;
    R r = dflt;
    runHandler([&] { r = f(a...); });
    return r;
}

template <class F, class... A>
void fireVoid(const F& f, A&&... a)
{
    if (f) runHandler([&] { f(a...); });
}

// The control a drag started from, until the mouse is released.
inline DataWindow* g_dragSource = nullptr;

inline QLineEdit* lineEditOf(QWidget* w)
{
    if (auto* le = qobject_cast<QLineEdit*>(w)) return le;
    if (auto* cb = qobject_cast<QComboBox*>(w)) return cb->lineEdit();
    return nullptr;
}

} // namespace rt
