#pragma once
// What a DataWindow (and a printed report) shows of its data object: the
// objects of each band, the expressions of their per-row properties, the
// text each object draws in a row, and the edit text of a column and its
// reading back. Shared by the screen views and the PDF report.

#include "runtime/data/datastore.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QString>
#include <functional>
#include <optional>

namespace rt::dw {

// The objects of a data object, sorted for painting and navigation.
struct Layout {
    const DataObjectDef* def = nullptr;
    QList<const ObjectDef*> header, detail, footer, summary;   // paint order
    QList<QList<const ObjectDef*>> groupHeaders, groupTrailers;  // per group level
    // The objects shown on a row as model columns (grid columns): every
    // detail object but lines, left to right.
    QList<const ObjectDef*> columns;
    // Column objects that may take the focus, in tab order.
    QList<const ObjectDef*> tabOrder;

    void build(const DataObjectDef* d);
    const ObjectDef* object(const QString& name) const;          // any band, case-insensitive
    const ObjectDef* columnObject(int column) const;             // the detail object of a data column
    int columnOf(const ObjectDef& o) const;                      // 1-based data column, 0 for others
    // The heading of a grid column and the header text object it comes from.
    QString heading(const ObjectDef& o) const;
    const ObjectDef* headingObject(const ObjectDef& o) const;
    int modelColumn(const ObjectDef* o) const { return int(columns.indexOf(o)); }

private:
    QHash<QString, const ObjectDef*> byName_;
    QHash<int, const ObjectDef*> columnObjects_;
};

// Properties changed at run time through modify(), by object name.
struct Overrides {
    std::optional<QString> protect, visible, color, background, text;
};

// The display of one object in one row. Every expression (per-row
// properties, computed fields, texts) goes through the store's own
// expression context and its cache of compiled expressions; currentRow()
// is the store's (a DataWindow answers its current row).
class Presenter {
public:
    Presenter(const DataStore& store, const Layout& layout) : store_(store), layout_(layout) {}

    // What page() and pageCount() give (a printed report sets them per page).
    int page = 1;
    int pageCount = 1;
    // Device pixels per screen pixel of the device drawn on (a printed
    // page: its resolution / 96), for the fonts' pixel sizes.
    double fontScale = 1.0;
    const QHash<QString, Overrides>* overrides = nullptr;
    // The display value of a drop-down column's data value ("" = not found).
    std::function<std::optional<QString>(const ObjectDef&, const Value&)> dropDownText;

    // A property as modified at run time, else as the data object gives it.
    QString protect(const ObjectDef& o) const;
    QString visibleProp(const ObjectDef& o) const;
    QString colorProp(const ObjectDef& o) const;
    QString backgroundProp(const ObjectDef& o) const;
    QString textProp(const ObjectDef& o) const;

    bool visible(const ObjectDef& o, long row) const;
    bool isProtected(const ObjectDef& o, long row) const;
    std::optional<QColor> textColor(const ObjectDef& o, long row) const;
    std::optional<QColor> background(const ObjectDef& o, long row) const;

    Value value(const ObjectDef& o, long row) const;     // a column's item or a computed value
    QString text(const ObjectDef& o, long row) const;    // what is drawn
    QString editText(const ObjectDef& o, long row) const;
    bool checked(const ObjectDef& o, long row) const;     // check box columns

    // The object's font: its face (or the stand-in, see rt::makeFont) at
    // the pixel size of its points on the screen, times fontScale.
    QFont font(const ObjectDef& o) const;
    Qt::Alignment alignment(const ObjectDef& o) const;

    const Layout& layout() const { return layout_; }
    const DataStore& store() const { return store_; }

private:
    QString property(const ObjectDef& o, std::optional<QString> Overrides::*changed, const QString& designed) const;
    Value evaluate(const QString& text, long row) const;
    // "1", "0" or an expression; a text that is neither true nor a valid
    // expression counts as dflt.
    bool flag(const QString& prop, long row, bool dflt) const;
    // A colour number or an expression giving one; nullopt for the default.
    std::optional<QColor> colour(const QString& prop, long row) const;
    const DataStore& store_;
    const Layout& layout_;
};

// The font a data object gives (rt::makeFont: the face or its stand-in, at
// the pixel size of its points on the screen), its pixel size times scale.
QFont fontOf(const FontDef& font, double scale = 1.0);

// A colour number r + 256*g + 65536*b; nullopt for values outside that
// range (the default colour).
std::optional<QColor> colorFromNumber(qint64 n);

// The edit text of a column's value and the value back from an edited
// text: nullopt when the text is not valid for the column (an item error);
// a null value for an empty number or date.
QString editTextOf(const Value& v, const ColumnDef& c, const EditStyle& e);
std::optional<Value> valueFromEditText(const QString& text, const ColumnDef& c, const EditStyle& e);
// The QLineEdit input mask for an edit mask ("dd/mm/yyyy" -> "00/00/0000").
QString inputMaskFor(const QString& mask, const ColumnDef& c);

// A picture by file name, as rt::loadPicture finds it, kept once read.
QPixmap picture(const QString& file);

} // namespace rt::dw
