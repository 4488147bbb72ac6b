#pragma once
// Tab and Backtab between a window's controls. The window sets the order of
// its controls; a DataWindow stands in that order at its own place, while
// its parts (views and editor, made and made again after the order was
// set) lie elsewhere in the platform's focus chain. The walk therefore takes
// a DataWindow only at its own place and never one of its parts.

class QWidget;

namespace rt {

// The control that takes the focus after `from` (before it when `next` is
// false) among the visible, enabled controls of `scope` that take the focus
// by Tab; never `from` itself or the control `from` lies in. nullptr when
// there is none.
QWidget* tabNeighbour(QWidget* scope, QWidget* from, bool next);

} // namespace rt
