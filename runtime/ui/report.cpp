/*
 * Prints a store in two passes. The first walks the bands and notes the page, row and vertical
 * position of each without drawing; the second paints page by page, adding header and footer. The
 * split is needed because page one can already show the page count. Paper, orientation and margins
 * are set before the drawing height is read, since the page breaks depend on it.
 */
#include "report.h"

#include "runtime/data/datastore.h"
#include "runtime/ui/datawindow/dw_groups.h"
#include "runtime/ui/datawindow/dw_present.h"
#include "runtime/ui/datawindow/dw_render.h"
#include "runtime/ui/layout.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace rt {

namespace {

enum class BandKind { Detail, GroupHeader, GroupTrailer, Summary };

struct Placed {
    BandKind kind;
    int level;       // group level, 0-based
    long row;
    double y;
};

struct Page {
    QList<Placed> items;
    // Rows count from 1; 0 means that no row has been placed on the page yet.
    long firstRow = 0, lastRow = 0;
};

QPageSize::PageSizeId paperOf(const QString& name)
{
    const QString n = name.trimmed().toLower();
    if (n == u"letter") return QPageSize::Letter;
    if (n == u"legal") return QPageSize::Legal;
    if (n == u"a3") return QPageSize::A3;
    if (n == u"a5") return QPageSize::A5;
    // An unknown or empty name prints on A4.
    return QPageSize::A4;
}

// Layout units to device units of a page printed at `dpi`.
struct Scale {
    double dpi;
    // layoutToPixels() rounds to whole pixels, so the units go in 64 times larger and keep 1/64
    // pixel: 10 units give 140 / 64 = 2.1875 pixels instead of 2, and 27.34 device units at 1200
    // dpi.
    double x(int units) const { return layoutToPixels(units * 64, Qt::Horizontal) / 64.0 * dpi / 96.0; }
    double y(int units) const { return layoutToPixels(units * 64, Qt::Vertical) / 64.0 * dpi / 96.0; }
    QRectF rect(const ObjectDef& o, double top) const { return QRectF(x(o.x), top + y(o.y), x(o.width), y(o.height)); }
};

} // namespace

bool saveReportAsPdf(const DataStore& store, const QString& path, const QString& documentName, QString* error)
{
    const auto failed = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    const DataObjectDef* def = store.definition();
    // Checked before the file is opened, so that a store without a data object leaves an existing
    // file as it was.
    if (!def) return failed(QStringLiteral("no data object"));
    dw::Layout layout;
    layout.build(def);
    dw::Presenter pr(store, layout);

    // The file is opened here, so that a failure has the system's reason.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return failed(file.errorString());
    QPdfWriter writer(&file);
    writer.setTitle(documentName.isEmpty() ? def->documentName : documentName);
    writer.setCreator(QStringLiteral("molvek"));
    writer.setPageSize(QPageSize(paperOf(def->paper)));
    writer.setPageOrientation(def->landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    writer.setPageMargins(QMarginsF(def->marginLeft, def->marginTop, def->marginRight, def->marginBottom),
                          QPageLayout::Millimeter);
    pr.fontScale = writer.resolution() / 96.0;
    QPainter p;
    if (!p.begin(&writer)) return failed(file.errorString());

    const Scale sc{double(writer.resolution())};
    const double pageH = writer.height();
    const double top = sc.y(def->headerHeight);
    // Header and footer that fill the page would put bottom at or above top; the body keeps a
    // height of at least 1.
    const double bottom = std::max(top + 1, pageH - sc.y(def->footerHeight));
    const long rows = store.rowCount();

    // Lay the bands out on pages first, so that pageCount() is known.
    QList<Page> pages(1);
    double y = top;
    auto place = [&](BandKind k, int level, long row, int heightUnits, bool newPage = false) {
        const double h = sc.y(heightUnits);
        // A band that ends exactly at bottom still fits. An empty page is never left for a new
        // one, so a band taller than the body is placed there and runs over.
        if ((newPage || y + h > bottom) && !pages.last().items.isEmpty()) {
            pages.append(Page());
            y = top;
        }
        Page& pg = pages.last();
        pg.items.append({k, level, row, y});
        if (row > 0) {
            if (pg.firstRow == 0) pg.firstRow = row;
            pg.lastRow = row;
        }
        y += h;
    };
    dw::forEachBand(store, *def, [&](dw::Band kind, int level, long row) {
        switch (kind) {
        case dw::Band::GroupHeader:
            // Row 1 asks for no new page: page one is fresh, though an outer group's header may
            // already stand on it.
            place(BandKind::GroupHeader, level, row, def->groups[level].headerHeight,
                  row > 1 && def->groups[level].newPage);
            break;
        case dw::Band::Detail: place(BandKind::Detail, 0, row, def->detailHeight); break;
        case dw::Band::GroupTrailer: place(BandKind::GroupTrailer, level, row, def->groups[level].trailerHeight); break;
        }
    });
    // The summary carries the last row, so a page holding nothing else still has a row for its
    // header and footer.
    place(BandKind::Summary, 0, rows, def->summaryHeight);

    dw::PaintState st;
    st.print = true;
    st.lineWidth = writer.resolution() * 0.2 / 25.4;   // 0.2 mm
    auto paintBand = [&](const QList<const ObjectDef*>& objects, long row, double bandTop) {
        for (const ObjectDef* o : objects) dw::paintObject(p, pr, *o, row, sc.rect(*o, bandTop), st);
    };
    for (int i = 0; i < pages.size(); ++i) {
        // The writer begins with its first page open.
        if (i > 0) writer.newPage();
        const Page& pg = pages[i];
        pr.page = i + 1;
        pr.pageCount = int(pages.size());
        const long headRow = pg.firstRow > 0 ? pg.firstRow : rows;
        paintBand(layout.header, headRow, 0);
        for (const Placed& it : pg.items) {
            switch (it.kind) {
            case BandKind::Detail: paintBand(layout.detail, it.row, it.y); break;
            case BandKind::GroupHeader: paintBand(layout.groupHeaders.value(it.level), it.row, it.y); break;
            case BandKind::GroupTrailer: paintBand(layout.groupTrailers.value(it.level), it.row, it.y); break;
            case BandKind::Summary: paintBand(layout.summary, it.row, it.y); break;
            }
        }
        paintBand(layout.footer, pg.lastRow > 0 ? pg.lastRow : headRow, bottom);
    }
    const bool painted = p.end();
    if (file.isOpen()) file.close();   // writes out what is still buffered
    if (!painted || file.error() != QFileDevice::NoError) {
        // The reason is read before remove(), which can reset it; the incomplete file does not
        // stay behind.
        const QString why = file.errorString();
        file.remove();
        return failed(why);
    }
    return true;
}

} // namespace rt
