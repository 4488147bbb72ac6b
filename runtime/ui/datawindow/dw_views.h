#pragma once
// The two ways a DataWindow draws its rows: a grid (a QTableView over the
// control's item model, with its headings and a strip for the footer and
// summary bands) and a band view for free-form and tabular layouts (each
// row a detail band with its objects where the data object places them).

#include "runtime/ui/datawindow/dw_groups.h"
#include "runtime/ui/datawindow/dw_impl.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>

namespace rt::dw {

class GridPane;

class GridTable : public QTableView {
    Q_OBJECT
public:
    GridTable(DataWindow::Impl& d, GridPane* pane);
    // The column widths the definition gives.
    void setDefinedWidths();

protected:
    // Keys and the mouse go to the control (DataWindow::Impl::route).
    bool event(QEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    DataWindow::Impl& d_;
    GridPane* pane_;
};

class GridHeader : public QHeaderView {
    Q_OBJECT
public:
    GridHeader(DataWindow::Impl& d, QWidget* parent);
    // A heading band of a fixed height is as high as that, without the
    // headings' texts measured again at each layout of the rows (one after
    // every row an import adds).
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* p, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    DataWindow::Impl& d_;
};

class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    GridDelegate(DataWindow::Impl& d, QObject* parent) : QStyledItemDelegate(parent), d_(d) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    DataWindow::Impl& d_;
};

// The footer and summary bands under a grid.
class BandStrip : public QWidget {
    Q_OBJECT
public:
    BandStrip(DataWindow::Impl& d, GridPane* pane);
    QRect objectRect(const ObjectDef* o) const;
    const ObjectDef* objectAt(const QPoint& pos) const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    DataWindow::Impl& d_;
    GridPane* pane_;
};

class GridPane : public QWidget, public View {
    Q_OBJECT
public:
    GridPane(DataWindow::Impl& d, QWidget* parent);

    QWidget* widget() override { return this; }
    QWidget* surface() const override;
    QWidget* focusTarget() { return table_; }
    QRect cellRect(long row, const ObjectDef* o) const override;
    Hit hitTest(const QPoint& pos) const override;
    void ensureVisible(long row) override;
    void setCurrentCell(long row, const ObjectDef* o) override;
    void columnsChanged() override;
    void refresh() override;
    int visibleRows() const override;
    QAbstractScrollArea* scrollArea() override;

    GridTable* table() const { return table_; }
    BandStrip* strip() const { return strip_; }
    // Back as the definition draws the grid (the same data object set
    // again): column widths and visibility, scrolled to the top left.
    void restart();

private:
    DataWindow::Impl& d_;
    GridTable* table_;
    BandStrip* strip_;
};

class BandView : public QAbstractScrollArea, public View {
    Q_OBJECT
public:
    BandView(DataWindow::Impl& d, QWidget* parent);

    QWidget* widget() override { return this; }
    QWidget* surface() const override { return viewport(); }
    QRect cellRect(long row, const ObjectDef* o) const override;
    Hit hitTest(const QPoint& pos) const override;
    void ensureVisible(long row) override;
    void setCurrentCell(long, const ObjectDef*) override {}
    void columnsChanged() override { refresh(); }
    // Both wait: the rows are placed again when next drawn, scrolled or
    // asked where a row stands, and a run of changes (an import adding rows
    // one by one) is drawn at most every 30 ms, not after each change.
    void refresh() override;
    void redraw() override;
    int visibleRows() const override;
    QAbstractScrollArea* scrollArea() override { return this; }

protected:
    bool event(QEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    int headerH() const;
    int detailH() const;
    int footerH() const;
    int summaryH() const;
    void updateScrollBars();
    // The scroll bars brought to the rows' placement when a change of the
    // rows left them behind (before a paint, a hit test, a scroll).
    void syncScrollBars() const;
    // Scrolls so that the row's detail band shows.
    void scrollTo(long row);
    // The waiting changes shown: scroll bars, the editor's place, a repaint.
    void settle();
    void settleSoon();
    QRect bandRect(const ObjectDef* o, int bandTop) const;
    // Where the rows and group bands stand; placed again after a change of
    // the rows or of a group column (refresh), when next asked.
    const RowPlacement& placement() const;
    DataWindow::Impl& d_;
    mutable RowPlacement placement_;
    mutable bool placementStale_ = true;
    mutable bool scrollStale_ = true;
    bool editorStale_ = false;
    // The row (by id) to bring into view once the rows are placed; -1 none.
    mutable qint64 visibleId_ = -1;
    QTimer settleTimer_;
    QElapsedTimer sinceSettle_;
};

// The view's focus widget (the table of a grid, the band view itself).
QWidget* focusTargetOf(View* v);

} // namespace rt::dw
