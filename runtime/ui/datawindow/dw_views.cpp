/*
 * Shows a data object's rows either as a table with a strip for footer and summary below it, or as
 * a scrolled surface painting whole bands. Both answer the same questions about cell places, hits
 * and visible rows, offer keys and mouse events to the DataWindow's Impl first, and draw objects
 * through paintObject. Rows count from 1 here and from 0 in the Qt model; row 0 stands for the
 * bands outside the rows. The banded view puts work off: refresh() only marks its geometry stale,
 * and a timer or the first caller needing it brings it up to date.
 */
#include "dw_views.h"

#include "runtime/ui/datawindow/dw_model.h"
#include "runtime/ui/datawindow/dw_render.h"
#include "runtime/ui/layout.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace rt::dw {

namespace {

// The result is relative to the object's band, so callers still shift it by the band's top and the
// horizontal scroll position.
QRect unitsRect(const ObjectDef& o)
{
    return layoutRect(o.x, o.y, o.width, o.height);
}

// Only detail objects take the row's highlight. Group bands are painted with a row number too and
// would otherwise light up with that row. A button is matched by object and row, since one
// ObjectDef is drawn on many rows.
PaintState stateFor(const DataWindow::Impl& d, const ObjectDef& o, long row, const QWidget* w)
{
    PaintState st;
    st.selected = row > 0 && d.q->isSelected(row) && o.band.compare(u"detail", Qt::CaseInsensitive) == 0;
    st.pressed = d.pressedButton == &o && d.pressedButtonRow == row;
    st.palette = w->palette();
    st.widget = w;
    return st;
}

} // namespace

QWidget* focusTargetOf(View* v)
{
    if (auto* g = dynamic_cast<GridPane*>(v)) return g->focusTarget();
    return v ? v->widget() : nullptr;
}

// ---- grid ----------------------------------------------------------------------

GridTable::GridTable(DataWindow::Impl& d, GridPane* pane) : QTableView(pane), d_(d), pane_(pane)
{
    setModel(d.model.get());
    setItemDelegate(new GridDelegate(d, this));
    setHorizontalHeader(new GridHeader(d, this));
    // The table's own editing, selection and Tab handling are off: the selection is read from the
    // DataWindow in stateFor, and events pass through routeKey and routeMouse before the table
    // sees them.
    setEditTriggers(NoEditTriggers);
    setSelectionMode(NoSelection);
    setAutoScroll(false);
    setTabKeyNavigation(false);
    setDragEnabled(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Across by pixels, so that a column wider than the control scrolls too.
    setHorizontalScrollMode(ScrollPerPixel);
    setFocusPolicy(Qt::StrongFocus);
    verticalHeader()->hide();
    const DataObjectDef* def = d.layout.def;
    const int rowH = std::max(8, layoutToPixels(def ? def->detailHeight : 72, Qt::Vertical));
    // Kept below the least row height of 8, so that the header's minimum does not decide how tall
    // a row is.
    verticalHeader()->setMinimumSectionSize(4);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(rowH);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(2);
    // The fixed height is what GridHeader::sizeHint recognises by its equal minimum and maximum.
    if (def && def->headerHeight > 0) horizontalHeader()->setFixedHeight(layoutToPixels(def->headerHeight, Qt::Vertical));
    else horizontalHeader()->hide();
    setDefinedWidths();
}

void GridTable::setDefinedWidths()
{
    // A column is as wide as its cell, or as its heading text where that is
    // wider (a check box under a longer heading), so that the heading reads whole.
    for (int c = 0; c < d_.layout.columns.size(); ++c) {
        const ObjectDef* o = d_.layout.columns[c];
        int units = o->width;
        if (const ObjectDef* h = d_.layout.headingObject(*o)) units = std::max(units, h->width);
        // A cell 40 units wide under a heading of 200 gives a column of 200 units. The floor of 2
        // pixels matches the header's minimum section size.
        setColumnWidth(c, std::max(2, layoutToPixels(units, Qt::Horizontal)));
    }
}

bool GridTable::event(QEvent* e)
{
    // The focus mark of the current row comes and goes with the focus.
    if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) viewport()->update();
    // The table handles the event only when routeKey returns false; viewportEvent does the same
    // with routeMouse.
    return d_.routeKey(e) || QTableView::event(e);
}

bool GridTable::viewportEvent(QEvent* e)
{
    return d_.routeMouse(e) || QTableView::viewportEvent(e);
}

void GridTable::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    d_.repositionEditor();
    // The strip has no scroll bar and reads the table's horizontal one, so only a sideways move
    // concerns it.
    if (dx) pane_->strip()->update();
}

void GridTable::resizeEvent(QResizeEvent* e)
{
    QTableView::resizeEvent(e);
    d_.repositionEditor();
}

void GridTable::paintEvent(QPaintEvent* e)
{
    QTableView::paintEvent(e);
    // A grid that holds the keyboard focus itself (no cell editor has it, as
    // in a read-only list) marks its current row with a dotted rectangle in
    // its text colour, so that the user sees where the keys go.
    if (!hasFocus() || d_.curRow <= 0 || d_.curRow > model()->rowCount()) return;
    const int row = int(d_.curRow - 1);
    const int top = rowViewportPosition(row);
    // The mark ends at the last column or the viewport's edge, whichever comes first: columns 300
    // wide in all, scrolled by 50 in a viewport of 400, give 250.
    const int width = std::min(viewport()->width(), horizontalHeader()->length() - horizontalOffset());
    if (top < 0 && top + rowHeight(row) <= 0) return;
    QPainter p(viewport());
    p.setPen(QPen(palette().color(QPalette::Text), 1, Qt::DotLine));
    // A one-pixel pen draws the right and bottom edges one pixel beyond the given size, hence the
    // -1 on both.
    p.drawRect(QRect(0, top, std::max(1, width) - 1, rowHeight(row) - 1));
}

GridHeader::GridHeader(DataWindow::Impl& d, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), d_(d) {}

QSize GridHeader::sizeHint() const
{
    // With a fixed height set, that height is the hint; the base class would work one out from the
    // section contents.
    if (minimumHeight() == maximumHeight()) return QSize(length(), maximumHeight());
    return QHeaderView::sizeHint();
}

void GridHeader::paintSection(QPainter* p, const QRect& rect, int logicalIndex) const
{
    if (!rect.isValid()) return;
    const QAbstractItemModel* m = model();
    const QVariant bg = m->headerData(logicalIndex, Qt::Horizontal, Qt::BackgroundRole);
    const QVariant fg = m->headerData(logicalIndex, Qt::Horizontal, Qt::ForegroundRole);
    const QVariant font = m->headerData(logicalIndex, Qt::Horizontal, Qt::FontRole);
    const QVariant align = m->headerData(logicalIndex, Qt::Horizontal, Qt::TextAlignmentRole);
    p->save();
    p->fillRect(rect, bg.isValid() ? bg.value<QBrush>() : palette().button());
    p->setPen(palette().color(QPalette::Mid));
    // Only the right and bottom edges are drawn, so that two neighbouring sections share a single
    // line.
    p->drawLine(rect.topRight(), rect.bottomRight());
    p->drawLine(rect.bottomLeft(), rect.bottomRight());
    const QString text = m->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString();
    // The heading reads whole at the section's width.
    const TextFit fit = fitWhole(text, font.isValid() ? font.value<QFont>() : p->font(), 2, rect.width(), p->device());
    p->setFont(fit.font);
    p->setPen(fg.isValid() ? fg.value<QBrush>().color() : palette().color(QPalette::ButtonText));
    const int flags = align.isValid() ? align.toInt() : int(Qt::AlignCenter);
    const int pad = int(fit.pad);
    p->drawText(rect.adjusted(pad, 0, -pad, 0), flags | Qt::TextSingleLine, text);
    p->restore();
}

void GridHeader::mousePressEvent(QMouseEvent* e)
{
    const int section = logicalIndexAt(e->position().toPoint());
    d_.headerPress(e, section >= 0 ? d_.model->object(section) : nullptr);
    e->accept();
}
// The base class is not called in these handlers, so the mouse cannot drag a section's border to
// change its width.
void GridHeader::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }
void GridHeader::mouseMoveEvent(QMouseEvent* e) { e->accept(); }
void GridHeader::mouseDoubleClickEvent(QMouseEvent* e) { e->accept(); }

void GridDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ObjectDef* o = d_.model->object(index.column());
    if (!o) return;
    const long row = index.row() + 1;
    PaintState st = stateFor(d_, *o, row, option.widget ? option.widget : d_.q);
    st.palette = option.palette;
    st.textRole = QPalette::Text;
    // The whole cell is filled here because paintObject returns at once for an object invisible on
    // this row, which would leave a gap in the highlight.
    if (st.selected) p->fillRect(option.rect, option.palette.color(QPalette::Highlight));
    paintObject(*p, d_.presenter, *o, row, QRectF(option.rect), st);
}

BandStrip::BandStrip(DataWindow::Impl& d, GridPane* pane) : QWidget(pane), d_(d), pane_(pane)
{
    const DataObjectDef* def = d.layout.def;
    // With neither footer nor summary the height is 0 and the strip is hidden, leaving the pane to
    // the table.
    const int h = def ? layoutToPixels(def->footerHeight + def->summaryHeight, Qt::Vertical) : 0;
    setFixedHeight(h);
    setVisible(h > 0);
}

// The footer comes first and the summary below it: with a footer 20 pixels high, a summary object
// 5 pixels into its band lies at 25. An object of another band gives an empty rectangle.
QRect BandStrip::objectRect(const ObjectDef* o) const
{
    const DataObjectDef* def = d_.layout.def;
    if (!def || !o) return QRect();
    const int dx = -pane_->table()->horizontalScrollBar()->value();
    QRect r = unitsRect(*o).translated(dx, 0);
    if (d_.layout.summary.contains(o)) r.translate(0, layoutToPixels(def->footerHeight, Qt::Vertical));
    else if (!d_.layout.footer.contains(o)) return QRect();
    return r;
}

const ObjectDef* BandStrip::objectAt(const QPoint& pos) const
{
    // Bands and objects are searched in the reverse of the paint order, so that the object painted
    // last, on top, is found first.
    for (const auto* band : {&d_.layout.summary, &d_.layout.footer}) {
        for (auto it = band->crbegin(); it != band->crend(); ++it)
            if (objectRect(*it).contains(pos) && d_.presenter.visible(**it, d_.q->rowCount())) return *it;
    }
    return nullptr;
}

void BandStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Expressions are worked out for the last row, while the state is asked for row 0. That keeps
    // the strip free of highlight and agrees with the row 0 its mouse press reports.
    const long row = d_.q->rowCount();
    for (const auto* band : {&d_.layout.footer, &d_.layout.summary})
        for (const ObjectDef* o : *band)
            paintObject(p, d_.presenter, *o, row, QRectF(objectRect(o)), stateFor(d_, *o, 0, this));
}

void BandStrip::mousePressEvent(QMouseEvent* e)
{
    d_.raiseClicked(e->position().toPoint(), 0, objectAt(e->position().toPoint()), false);
    e->accept();
}

GridPane::GridPane(DataWindow::Impl& d, QWidget* parent) : QWidget(parent), d_(d)
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    table_ = new GridTable(d, this);
    strip_ = new BandStrip(d, this);
    box->addWidget(table_, 1);
    box->addWidget(strip_, 0);
    setFocusProxy(table_);
    // This reaches into table_, so it has to come after the table is made.
    columnsChanged();
}

QWidget* GridPane::surface() const
{
    return table_->viewport();
}

// The answer is in the coordinates of the table's viewport for the strip too, so a place in the
// strip is mapped through the pane, their common parent. A hidden column, a row past the end or an
// object without a model column gives an empty rectangle.
QRect GridPane::cellRect(long row, const ObjectDef* o) const
{
    if (!o) return QRect();
    if (row <= 0) {
        const QRect r = strip_->objectRect(o);
        if (r.isEmpty()) return QRect();
        return QRect(table_->viewport()->mapFrom(this, strip_->mapTo(this, r.topLeft())), r.size());
    }
    const int c = d_.layout.modelColumn(o);
    if (c < 0 || row > d_.q->rowCount() || table_->isColumnHidden(c)) return QRect();
    return table_->visualRect(d_.model->index(int(row - 1), c));
}

View::Hit GridPane::hitTest(const QPoint& pos) const
{
    Hit h;
    const QModelIndex idx = table_->indexAt(pos);
    if (!idx.isValid()) return h;
    h.row = idx.row() + 1;
    const ObjectDef* o = d_.model->object(idx.column());
    // An object invisible on this row is not hit, but the row still is.
    if (o && d_.presenter.visible(*o, h.row)) h.object = o;
    return h;
}

void GridPane::ensureVisible(long row)
{
    if (row < 1 || row > d_.q->rowCount() || d_.model->columnCount() == 0) return;
    int col = 0;
    // Scrolling needs a valid index, so column 0 stands in when there is no current object or it
    // has no model column.
    if (const ObjectDef* o = d_.currentObject()) col = std::max(0, d_.layout.modelColumn(o));
    const QModelIndex idx = d_.model->index(int(row - 1), col);
    // Vertical only: the grid keeps its horizontal position.
    const int h = table_->horizontalScrollBar()->value();
    // scrollTo may also move sideways to show the column, so the horizontal position is put back
    // afterwards.
    table_->scrollTo(idx, QAbstractItemView::EnsureVisible);
    table_->horizontalScrollBar()->setValue(h);
}

void GridPane::setCurrentCell(long row, const ObjectDef* o)
{
    if (!table_->selectionModel()) return;
    const int c = o ? d_.layout.modelColumn(o) : -1;
    const QModelIndex idx = row > 0 ? d_.model->index(int(row - 1), std::max(0, c)) : QModelIndex();
    // NoUpdate moves Qt's current cell without selecting anything. Row 0 passes an invalid index,
    // which leaves no current cell.
    table_->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
}

// Only a plain "0" hides the whole column. An expression may differ from row to row, so its column
// stays and each cell is tested when painted. Hiding a column shifts those after it, so the editor
// has to be placed again.
void GridPane::columnsChanged()
{
    for (int c = 0; c < d_.layout.columns.size(); ++c)
        table_->setColumnHidden(c, d_.presenter.visibleProp(*d_.layout.columns[c]).trimmed() == u"0");
    d_.repositionEditor();
}

void GridPane::restart()
{
    // Unlike refresh(), which only repaints, this gives up the current column widths and the
    // scroll position.
    table_->setDefinedWidths();
    columnsChanged();
    table_->horizontalScrollBar()->setValue(0);
    table_->verticalScrollBar()->setValue(0);
    refresh();
}

void GridPane::refresh()
{
    table_->viewport()->update();
    strip_->update();
}

QAbstractScrollArea* GridPane::scrollArea() { return table_; }

int GridPane::visibleRows() const
{
    const int rowH = std::max(1, table_->verticalHeader()->defaultSectionSize());
    return std::max(1, table_->viewport()->height() / rowH);
}

// ---- free-form and tabular ------------------------------------------------------------

BandView::BandView(DataWindow::Impl& d, QWidget* parent) : QAbstractScrollArea(parent), d_(d)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // One start gives one settle(); settleSoon() starts it again for later changes.
    settleTimer_.setSingleShot(true);
    connect(&settleTimer_, &QTimer::timeout, this, &BandView::settle);
    syncScrollBars();
}

int BandView::headerH() const
{
    return d_.layout.def ? layoutToPixels(d_.layout.def->headerHeight, Qt::Vertical) : 0;
}
int BandView::detailH() const
{
    // At least one pixel, because visibleRows() divides by it.
    return d_.layout.def ? std::max(1, layoutToPixels(d_.layout.def->detailHeight, Qt::Vertical)) : 1;
}
int BandView::footerH() const
{
    return d_.layout.def ? layoutToPixels(d_.layout.def->footerHeight, Qt::Vertical) : 0;
}
int BandView::summaryH() const
{
    return d_.layout.def ? layoutToPixels(d_.layout.def->summaryHeight, Qt::Vertical) : 0;
}

// The placement is rebuilt on the first request after refresh() marked it stale, so many row
// changes in a run cost one build.
const RowPlacement& BandView::placement() const
{
    if (placementStale_) {
        placement_.build(*d_.q, d_.layout.def, detailH());
        placementStale_ = false;
    }
    return placement_;
}

void BandView::syncScrollBars() const
{
    if (!scrollStale_) return;
    // Cleared before the work: a new range can move the scroll bar and lead to scrollContentsBy,
    // and a request for a cell's place on that path would come back here.
    scrollStale_ = false;
    auto* self = const_cast<BandView*>(this);
    self->updateScrollBars();
    // The row was remembered by id because its number changes when rows are inserted above it. The
    // id is cleared before scrolling, so it is used once.
    if (visibleId_ >= 0) {
        const long row = d_.q->rowOfId(visibleId_);
        visibleId_ = -1;
        if (row > 0) self->scrollTo(row);
    }
}

void BandView::updateScrollBars()
{
    const int content = placement().height() + summaryH();
    // The rows scroll between header and footer. With 1000 pixels of content, a viewport of 400, a
    // header of 30 and a footer of 20, the room is 350 and the range ends at 650.
    const int room = std::max(0, viewport()->height() - headerH() - footerH());
    verticalScrollBar()->setRange(0, std::max(0, content - room));
    verticalScrollBar()->setPageStep(std::max(1, room));
    verticalScrollBar()->setSingleStep(detailH());
    // The width is the rightmost edge of the objects in all bands, since they scroll sideways
    // together.
    int width = 0;
    if (d_.layout.def)
        for (const ObjectDef& o : d_.layout.def->objects)
            width = std::max(width, layoutToPixels(o.x + o.width, Qt::Horizontal));
    horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
    horizontalScrollBar()->setPageStep(std::max(1, viewport()->width()));
}

QRect BandView::bandRect(const ObjectDef* o, int bandTop) const
{
    return unitsRect(*o).translated(-horizontalScrollBar()->value(), bandTop);
}

QRect BandView::cellRect(long row, const ObjectDef* o) const
{
    if (!o) return QRect();
    // The scroll position is read below and must be settled first, or the rectangle would belong
    // to the old rows.
    syncScrollBars();
    const Layout& l = d_.layout;
    // The viewport position of the content's top: a header of 30 scrolled by 100 gives -70, so a
    // row at 120 in the content appears at 50.
    const int origin = headerH() - verticalScrollBar()->value();
    if (row > 0) {
        if (row > d_.q->rowCount()) return QRect();
        if (l.detail.contains(o)) return bandRect(o, origin + placement().top(row));
        // A group band's objects: row is the group's first row (header) or
        // its last row (trailer).
        for (int level = 0; level < l.groupHeaders.size(); ++level) {
            const bool header = l.groupHeaders[level].contains(o);
            if (!header && !l.groupTrailers.value(level).contains(o)) continue;
            const RowPlacement::GroupBand* b = placement().groupBandOf(header, level, row);
            return b ? bandRect(o, origin + b->top) : QRect();
        }
        return QRect();
    }
    // The header stays at the top and the footer at the bottom of the viewport; the summary
    // scrolls, following the rows and group bands.
    if (l.header.contains(o)) return bandRect(o, 0);
    if (l.footer.contains(o)) return bandRect(o, viewport()->height() - footerH());
    if (l.summary.contains(o)) return bandRect(o, origin + placement().height());
    return QRect();
}

View::Hit BandView::hitTest(const QPoint& pos) const
{
    syncScrollBars();
    const Layout& l = d_.layout;
    Hit h;
    // Searches against the paint order, so that the topmost of overlapping objects wins.
    auto pick = [&](const QList<const ObjectDef*>& band, long row) -> const ObjectDef* {
        for (auto it = band.crbegin(); it != band.crend(); ++it)
            if (cellRect(row, *it).contains(pos) && d_.presenter.visible(**it, row > 0 ? row : 1)) return *it;
        return nullptr;
    };
    // Header and footer are tested before the rows, because scrolled rows can lie at the same
    // positions, hidden behind them.
    if (pos.y() < headerH()) {
        h.object = pick(l.header, 0);
        return h;
    }
    if (footerH() > 0 && pos.y() >= viewport()->height() - footerH()) {
        h.object = pick(l.footer, 0);
        return h;
    }
    // From the viewport to the content: 90 under a header of 30, scrolled by 100, is 160.
    const int y = pos.y() - headerH() + verticalScrollBar()->value();
    if (const long row = placement().rowAt(y); row > 0) {
        h.row = row;
        h.object = pick(l.detail, row);
        return h;
    }
    // A group band is outside the rows (row 0), as the header is.
    if (const RowPlacement::GroupBand* b = placement().groupBandAt(y)) {
        const auto& band = b->header ? l.groupHeaders : l.groupTrailers;
        // The band's own row places its objects and tests their visibility, while the row reported
        // stays 0.
        h.object = pick(band.value(b->level), b->row);
        return h;
    }
    h.object = pick(l.summary, 0);
    return h;
}

void BandView::ensureVisible(long row)
{
    if (row < 1) return;
    if (scrollStale_) {
        // Rows added one by one above the current row each move it: it is
        // brought into view once, when the rows are next placed.
        visibleId_ = d_.q->rowId(row);
        settleSoon();
        return;
    }
    scrollTo(row);
}

// Moves as little as needed: a row above the view goes to its top, one below to its bottom, and
// one in full view stays. With rows 20 high and a room of 100, a row at 200 scrolls to 120.
void BandView::scrollTo(long row)
{
    const int top = placement().top(row);
    const int room = std::max(detailH(), viewport()->height() - headerH() - footerH());
    QScrollBar* sb = verticalScrollBar();
    if (top < sb->value()) sb->setValue(top);
    else if (top + detailH() > sb->value() + room) sb->setValue(top + detailH() - room);
}

// Nothing is measured here, so calls in quick succession stay cheap. Code that needs a position
// before the timer fires gets it through syncScrollBars().
void BandView::refresh()
{
    placementStale_ = true;
    scrollStale_ = true;
    editorStale_ = true;
    settleSoon();
}

// For changes that leave the rows where they are: nothing is marked stale, so settle() mainly
// repaints.
void BandView::redraw()
{
    settleSoon();
}

void BandView::settleSoon()
{
    // A running timer is left alone rather than restarted, so a steady stream of changes cannot
    // put the repaint off for ever.
    if (settleTimer_.isActive()) return;
    settleTimer_.start(settleDelay(sinceSettle_));
}

void BandView::settle()
{
    sinceSettle_.start();
    // The scroll bars come before the editor, whose place depends on the scroll position.
    syncScrollBars();
    if (editorStale_) {
        editorStale_ = false;
        d_.repositionEditor();
    }
    viewport()->update();
}

int BandView::visibleRows() const
{
    return std::max(1, (viewport()->height() - headerH() - footerH()) / detailH());
}

bool BandView::event(QEvent* e)
{
    return d_.routeKey(e) || QAbstractScrollArea::event(e);
}

bool BandView::viewportEvent(QEvent* e)
{
    // The wheel moves the scroll bars, so their ranges must first match the current rows.
    if (e->type() == QEvent::Wheel) syncScrollBars();
    return d_.routeMouse(e) || QAbstractScrollArea::viewportEvent(e);
}

void BandView::paintEvent(QPaintEvent*)
{
    syncScrollBars();
    QPainter p(viewport());
    const Layout& l = d_.layout;
    const long rows = d_.q->rowCount();
    const int hh = headerH(), dh = detailH(), fh = footerH();
    const int vs = verticalScrollBar()->value();
    const int bottom = viewport()->height() - fh;
    // Detail rows, clipped between the header and the footer.
    p.save();
    // Partly scrolled rows, group bands and the summary would otherwise paint over the header and
    // footer.
    p.setClipRect(QRect(0, hh, viewport()->width(), std::max(0, bottom - hh)));
    const RowPlacement& place = placement();
    const long first = place.firstRowBelow(vs);
    for (long r = first; r <= rows; ++r) {
        const int top = hh + place.top(r) - vs;
        if (top >= bottom) break;
        // The highlight spans the viewport, so the gaps between the row's objects are coloured
        // too.
        if (d_.q->isSelected(r))
            p.fillRect(QRect(0, top, viewport()->width(), dh), palette().color(QPalette::Highlight));
        for (const ObjectDef* o : l.detail)
            paintObject(p, d_.presenter, *o, r, QRectF(bandRect(o, top)), stateFor(d_, *o, r, this));
    }
    for (const RowPlacement::GroupBand& b : place.groupBands()) {
        const int top = hh + b.top - vs;
        // Skips bands wholly above or below the visible part.
        if (top + b.height <= hh || top >= bottom) continue;
        const auto& band = b.header ? l.groupHeaders : l.groupTrailers;
        for (const ObjectDef* o : band.value(b.level))
            paintObject(p, d_.presenter, *o, b.row, QRectF(bandRect(o, top)), stateFor(d_, *o, b.row, this));
    }
    const int sumTop = hh + place.height() - vs;
    for (const ObjectDef* o : l.summary)
        paintObject(p, d_.presenter, *o, rows, QRectF(bandRect(o, sumTop)), stateFor(d_, *o, 0, this));
    // The clip must be lifted here, since header and footer lie outside it.
    p.restore();
    // Header expressions follow the first row in view, never past the last row; footer and summary
    // use the last row.
    const long headRow = std::min<long>(rows, first);
    for (const ObjectDef* o : l.header)
        paintObject(p, d_.presenter, *o, headRow, QRectF(bandRect(o, 0)), stateFor(d_, *o, 0, this));
    for (const ObjectDef* o : l.footer)
        paintObject(p, d_.presenter, *o, rows, QRectF(bandRect(o, bottom)), stateFor(d_, *o, 0, this));
}

void BandView::scrollContentsBy(int, int)
{
    // The whole viewport is repainted instead of shifting its pixels, because header and footer do
    // not move with the rows.
    viewport()->update();
    d_.repositionEditor();
}

void BandView::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    // The ranges depend on the viewport's size and are worked out here even when not marked stale.
    // Clearing the flag first keeps a nested syncScrollBars() from doing it again.
    scrollStale_ = false;
    updateScrollBars();
    d_.repositionEditor();
}

} // namespace rt::dw
