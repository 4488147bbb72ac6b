#pragma once
// The rows of a DataWindow as a Qt item model: one model row per primary
// row, one model column per object shown on a row.

#include "runtime/ui/datawindow/dw_impl.h"

#include <QAbstractTableModel>

namespace rt::dw {

class Model : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit Model(DataWindow::Impl& d) : d_(d) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const ObjectDef* object(int column) const;

    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }
    void beginInsert(int row) { beginInsertRows(QModelIndex(), row, row); }
    void endInsert() { endInsertRows(); }
    void beginRemove(int row) { beginRemoveRows(QModelIndex(), row, row); }
    void endRemove() { endRemoveRows(); }
    // The views hear of changed rows together, as a run of changes is
    // shown (settleDelay): an import that sets many items, with a yield
    // after each row, repaints the grid at most every 30 ms.
    void rowChanged(long row);

private:
    void tellChanged();
    DataWindow::Impl& d_;
    long changedFrom_ = 0, changedTo_ = 0;   // rows changed and not told yet
    bool tellQueued_ = false;
    QElapsedTimer toldAt_;
};

} // namespace rt::dw
