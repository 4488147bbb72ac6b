#pragma once
// The inside of a DataWindow: its layout, current row and column, the edit
// widget on the current cell, the run-time property changes, the drop-down
// children, and the handling of keys and the mouse that the views pass on.

#include "runtime/ui/datawindow.h"
#include "runtime/ui/datawindow/dw_present.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAbstractScrollArea;
class QKeyEvent;
class QMouseEvent;

namespace rt::dw {

class Model;

// The item role of an open drop-down list's text, when it differs from the
// text the cell shows.
constexpr int kListedTextRole = Qt::UserRole + 40;

// What the grid and the form views offer the control.
class View {
public:
    virtual ~View() = default;
    virtual QWidget* widget() = 0;                 // the view itself, child of the control
    virtual QWidget* surface() const = 0;          // where rows are drawn and clicked
    // Where an object of a row is drawn on the surface (row 0: the header,
    // footer and summary bands); empty when it is not shown.
    virtual QRect cellRect(long row, const ObjectDef* o) const = 0;
    struct Hit {
        long row = 0;
        const ObjectDef* object = nullptr;
    };
    virtual Hit hitTest(const QPoint& pos) const = 0;
    virtual void ensureVisible(long row) = 0;
    virtual void setCurrentCell(long row, const ObjectDef* o) = 0;
    virtual void columnsChanged() = 0;             // visibility modified at run time
    virtual void refresh() = 0;                    // the rows or their group breaks changed: place and repaint
    // A change that moves no row and no group band (an item of a column no
    // group breaks on, the selection, the current row): repaint only.
    virtual void redraw() { refresh(); }
    virtual int visibleRows() const = 0;
    // The scrolled area whose scroll bars and frame are the control's.
    virtual QAbstractScrollArea* scrollArea() = 0;
};

// The child data store of a drop-down column, with a look-up of the
// display text of a data value.
class ChildStore : public DataStore {
public:
    ChildStore(DataWindow::Impl* owner, const EditStyle& style);
    std::optional<QString> displayOf(const Value& data) const;
    // The rows the list offers: the display text (the cell's), the data
    // value text and the text the open list shows, that of the column the
    // child's own detail band shows (the display text when it shows none).
    struct Choice {
        QString display, data, listed;
    };
    QList<Choice> choices() const;
    // The column object the open list shows (nullptr: the display column's).
    const ObjectDef* listedObject() const;
    const EditStyle& style() const { return style_; }

protected:
    void resetDone() override;
    void itemChanged(long row, int column) override;

private:
    void invalidate();
    DataWindow::Impl* owner_;
    EditStyle style_;
    mutable bool built_ = false;
    mutable QHash<QString, QString> display_;
};

QString valueKey(const Value& v);

// How long work that follows a change of the rows (placing them, the
// editor, a repaint) waits after its last run at `last`: the first change
// after a quiet spell is shown at the next turn of the event loop, a run of
// changes (rows added one by one, with a yield after each) at most every
// 30 ms.
inline int settleDelay(const QElapsedTimer& last)
{
    const qint64 since = last.isValid() ? last.elapsed() : 30;
    return int(30 - std::clamp<qint64>(since, 0, 30));
}

} // namespace rt::dw

namespace rt {

struct DataWindow::Impl : public QObject {
    explicit Impl(DataWindow* q);
    ~Impl() override;

    DataWindow* q;
    dw::Layout layout;
    dw::Presenter presenter;
    QHash<QString, dw::Overrides> overrides;
    std::unique_ptr<dw::Model> model;
    dw::View* view = nullptr;
    std::map<QString, std::unique_ptr<dw::ChildStore>> children;   // by column name

    long curRow = 0;
    int curCol = 0;                 // data column, 1-based; 0 none
    unsigned retrieves = 0;         // retrieves begun, to tell a nested one
    // The change of the row set under way, for the item model.
    enum class RowOp { None, Insert, Remove } rowOp = RowOp::None;
    long opRow = 0;

    // The edit widget on the current cell.
    QPointer<QWidget> editorW;
    QWidget* editorKeys = nullptr;  // the widget inside it that takes the keys
    const ObjectDef* editorObj = nullptr;
    long editorRow = 0;
    bool dirty = false;             // the edit text differs from the item
    bool refused = false;           // the edit text was refused and not edited since
    bool editorPending = false;     // to be placed (placeEditorLater)
    bool placementQueued = false;
    QElapsedTimer editorPlacedAt;   // the last queued placement
    bool storingFromEditor = false;
    int acceptDepth = 0;
    struct Pending {
        long row = 0;
        int column = 0;
        Value value;
        Value before;
        bool stored = false;
    };
    Pending* changing = nullptr;    // inside itemchanged

    // Mouse.
    struct Press {
        long row = 0;
        const ObjectDef* object = nullptr;
        QPoint globalPos;
        bool active = false;
    } press;
    const ObjectDef* pressedButton = nullptr;
    long pressedButtonRow = 0;
    bool dragging = false;

    // Focus.
    bool awayToModal = false;
    // A click on a cell that takes no typing (a protected column) leaves the
    // current column where it was but closes its editor, so that what is
    // typed next reaches no cell; a move by the user or by code, or the
    // focus leaving or coming in, opens the editor again.
    bool typingHeld = false;
    void holdTyping();
    void releaseTyping();

    // Look: scroll bars and border, kept across a change of data object.
    bool vScroll = false;
    bool hScroll = false;
    bool border = false;
    void applyLook();

    // --- building -----------------------------------------------------------------
    void rebuild();
    void teardown();
    void endInteraction();          // no edit or drag under way
    void startLayout();             // layout, current cell and drop-down lists of the definition

    // --- rows ---------------------------------------------------------------------
    void setCurrent(long row, int col, bool editorLater = false);
    bool userMove(long row, int col);
    int raiseRowFocusChanging(long from, long to);
    void raiseRowFocusChanged(std::optional<long> row);
    void rowsChanged();             // after any change of the row set
    void settleAfterRowChange(long newCurrent, bool raise);
    // Runs a filter or a sort (op) of the rows, keeping the current row.
    int rearrange(const std::function<int()>& op);

    // --- columns and editing --------------------------------------------------------
    bool isFocusable(const ObjectDef* o, long row) const;
    int firstFocusable(long row) const;
    const ObjectDef* currentObject() const;
    void placeEditor();
    void placeEditorLater();
    void ensureEditor();
    void keepText(const std::optional<QString>& text);
    void closeEditor();
    void repositionEditor();
    void loadEditorText();
    QString editorText() const;
    void setEditorText(const QString& text);
    int accept();
    int changeItem(long row, const ObjectDef* o, const QString& text, bool fromEditor);
    int itemError(long row, const ObjectDef* o, const QString& text);
    void store(long row, int column, const Value& v, bool fromEditor);
    bool tab(bool forward, bool realKey);
    void toggleCheck(const ObjectDef* o, long row);
    void moveRows(long delta);

    // --- keys, mouse, focus -------------------------------------------------------------
    // The views and the control pass every key and mouse event here.
    bool routeKey(QEvent* e);
    bool routeMouse(QEvent* e);
    bool keyPress(QKeyEvent* e);      // true when the control dealt with the key
    void keyRelease(QKeyEvent* e);
    void forwardToEditor(QKeyEvent* e);
    void mousePress(QMouseEvent* e);
    void mouseRelease(QMouseEvent* e);
    void mouseDoubleClick(QMouseEvent* e);
    void headerPress(QMouseEvent* e, const ObjectDef* column);
    void finishDrag(const QPoint& globalPos);
    void clickButton(long row, const ObjectDef* o);
    void raiseClicked(const QPoint& pos, long row, const ObjectDef* o, bool dbl);
    bool eventFilter(QObject* watched, QEvent* e) override;
    void focusChanged(QWidget* old, QWidget* now);
    bool inside(const QWidget* w) const;

    // --- drop-down children ---------------------------------------------------------------
    dw::ChildStore* child(const ObjectDef& o) const;
    void prepareChildren();

    // --- repaint ------------------------------------------------------------------------
    // column 0: not known (every column may have changed).
    void itemRefresh(long row, int column = 0);
    // Whether the rows' group bands break on the column (by number).
    bool groupsBreakOn(int column) const;
    QString objectName(const ObjectDef* o) const;
};

} // namespace rt
