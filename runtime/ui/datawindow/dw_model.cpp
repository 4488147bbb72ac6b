/*
 * Shows the rows to Qt's item views as a flat table without keeping a copy of them. A model index
 * is translated to a 1-based row and an object of the layout, and the Presenter supplies the text,
 * colours and font for the role asked. Changed rows are not announced one by one: rowChanged()
 * widens a range and queues one timer, and tellChanged() later sends that range as a single
 * dataChanged.
 */
#include "dw_model.h"

#include <QBrush>
#include <QTimer>

#include <algorithm>

namespace rt::dw {

// The model column is the object's place from left to right in the layout, not its data column
// number. An index out of range gives nullptr, which the callers here test for.
const ObjectDef* Model::object(int column) const
{
    if (column < 0 || column >= d_.layout.columns.size()) return nullptr;
    return d_.layout.columns[column];
}

int Model::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !d_.layout.def) return 0;
    return int(d_.q->rowCount());
}

int Model::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(d_.layout.columns.size());
}

QVariant Model::data(const QModelIndex& index, int role) const
{
    const ObjectDef* o = object(index.column());
    if (!o || index.row() < 0) return QVariant();
    const long row = index.row() + 1;
    const Presenter& pr = d_.presenter;
    // An object hidden on this row answers nothing for every role, its name included.
    if (!pr.visible(*o, row)) return QVariant();
    switch (role) {
    case Qt::DisplayRole: return pr.text(*o, row);
    case Qt::EditRole:
        // A password never leaves the control through the model.
        if (o->kind == ObjectDef::Column && o->edit.kind != EditStyle::Password) {
            // The cell being edited gives the text as typed so far, not the stored item.
            if (row == d_.editorRow && o == d_.editorObj && d_.editorW) return d_.editorText();
            return pr.editText(*o, row);
        }
        return pr.text(*o, row);
    case Qt::CheckStateRole:
        if (o->kind == ObjectDef::Column && o->edit.kind == EditStyle::CheckBox)
            return pr.checked(*o, row) ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case Qt::ForegroundRole:
        if (auto c = pr.textColor(*o, row)) return QBrush(*c);
        return QVariant();
    case Qt::BackgroundRole:
        if (auto c = pr.background(*o, row)) return QBrush(*c);
        return QVariant();
    case Qt::FontRole: return pr.font(*o);
    case Qt::TextAlignmentRole: return int(pr.alignment(*o));
    case Qt::UserRole: return o->name;
    default: return QVariant();
    }
}

QVariant Model::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    const ObjectDef* o = object(section);
    if (!o) return QVariant();
    const ObjectDef* h = d_.layout.headingObject(*o);
    switch (role) {
    case Qt::DisplayRole: return d_.layout.heading(*o);
    case Qt::UserRole: return o->name;
    case Qt::UserRole + 1: return h ? h->name : QString();
    case Qt::FontRole:
        // A heading given with its column is drawn in the column's font.
        return d_.presenter.font(h ? *h : *o);
    case Qt::ForegroundRole:
        if (h) {
            if (auto c = d_.presenter.textColor(*h, 0)) return QBrush(*c);
        }
        return QVariant();
    case Qt::BackgroundRole:
        if (h) {
            if (auto c = d_.presenter.background(*h, 0)) return QBrush(*c);
        }
        return QVariant();
    case Qt::TextAlignmentRole:
        return h ? int(d_.presenter.alignment(*h)) : int(Qt::AlignCenter);
    default: return QVariant();
    }
}

Qt::ItemFlags Model::flags(const QModelIndex& index) const
{
    const ObjectDef* o = object(index.column());
    if (!o) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    if (d_.isFocusable(o, index.row() + 1)) {
        f |= Qt::ItemIsSelectable;
        f |= o->edit.kind == EditStyle::CheckBox ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    }
    return f;
}

void Model::rowChanged(long row)
{
    if (row < 1 || row > rowCount() || columnCount() == 0) return;
    // 0 means that nothing waits. Changes to rows 7, 3 and 5 leave the range 3 to 7, so rows 4 and
    // 6 are drawn again too.
    changedFrom_ = changedFrom_ == 0 ? row : std::min(changedFrom_, row);
    changedTo_ = std::max(changedTo_, row);
    if (tellQueued_) return;
    tellQueued_ = true;
    // If the last round was 12 ms ago, this waits 18 ms. With the model as context object, the
    // call is dropped when the model is destroyed first.
    QTimer::singleShot(settleDelay(toldAt_), this, [this] { tellChanged(); });
}

void Model::tellChanged()
{
    // Flag and range are cleared before the signal goes out, so a change made by a slot queues a
    // new round.
    tellQueued_ = false;
    toldAt_.start();
    // Rows added or removed meanwhile were told of themselves; the range
    // only names rows to draw again.
    const long last = std::min<long>(changedTo_, rowCount());
    const long first = changedFrom_;
    changedFrom_ = changedTo_ = 0;
    // With the range 3 to 7 and only 2 rows left, last is 2 and nothing is sent.
    if (first < 1 || first > last || columnCount() == 0) return;
    Q_EMIT dataChanged(index(int(first - 1), 0), index(int(last - 1), columnCount() - 1));
}

} // namespace rt::dw
