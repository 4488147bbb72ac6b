#pragma once
// The DataWindow control: a widget over a data store that shows its data
// object as a grid, a tabular list or a free-form form, with a current row
// and column, editing through the columns' edit styles, per-row colour,
// visibility and protect expressions, footers with aggregates, buttons in
// rows, selection, drag and drop of rows, and the events the windows handle.
// A tabular or free-form layout shows the data object's group header and
// trailer bands around each group of rows (a grid shows none); groupCalc()
// reads the breaks again after a sort.
//
// A window keeps each control as a member named as the control
// (`dw_cliente`) and sets the handlers it needs; the control's objectName is
// that name, and its grid answers the standard Qt item-model calls (row and
// column counts, display text, the column name in the header data under
// Qt::UserRole), so tests drive and read it with Qt Test as a user would.
//
// Events run in this order for one change of the current row:
// rowfocuschanging (1 refuses), the change, rowfocuschanged. A click on a
// row: getfocus (when the control did not have the focus), the pending edit
// accepted (itemchanged), rowfocuschanging, rowfocuschanged, a check box
// under the pointer toggled (itemchanged), then clicked. A click with Ctrl
// or Shift held does not move the current row (the window's clicked
// handler selects rows); a click on a button in a row neither: the button
// acts on its own row (buttonclicking, buttonclicked on release). A click
// on a column that takes no typing (protected, or no tab order) leaves the
// current column as it was and closes its editor: until the user picks a
// cell (a click, Tab, a row key), the code sets a column, or the focus
// leaves or comes in, typed characters, Backspace and Delete change no cell
// and raise no ue_tecla.
// Retrieve and reset make row 1 current (0 when no row is left) and raise
// rowfocuschanged but not rowfocuschanging; so do insertRow into an empty
// control, deleteRow of the current row, and a filter that hides the
// current row. A filter that keeps the current row, and a sort, leave it
// current (at its new number) and raise nothing. triggerRowFocusChanged()
// without a row, as the search boxes raise it, makes row 1 current first:
// the handlers take row 1 then, so the first row shown is the current row.
// setRow and scrollToRow move as a user's move does. A key raises ue_tecla
// first (the key state already shows the key down), then does its work:
// Enter raises ue_enter and, when that does not return 1, accepts the edit
// and moves one row down (grid and tabular); Tab moves to the next column
// in tab order and from the last one to the next row; Up/Down/PageUp/
// PageDown move rows; Space toggles a check box. The layer's own messages
// (an item error, a database error nobody suppressed) are rt::messageBox
// boxes. An exception escaping a handler goes to the application's
// system-error handler (rt::systemError), ends that handler, and the event
// takes its default result.
//
// Beware: update(bool, bool) is the data store's save. To repaint, call
// QWidget::update() explicitly (the control repaints itself on changes).

#include "runtime/data/datastore.h"

#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAbstractItemModel;

namespace rt {

class DataWindow : public QWidget, public DataStore {
    Q_OBJECT
public:
    explicit DataWindow(QWidget* parent = nullptr, const QString& name = QString());
    ~DataWindow() override;

    bool setDataObject(const QString& name) override;
    long retrieve(const QList<Value>& args = {}) override;
    int reset() override;
    long insertRow(long before) override;
    int deleteRow(long row) override;
    int filter() override;
    int sort() override;
    int update(bool acceptText = true, bool resetFlags = false) override;
    // The data store's find (QWidget::find, a look-up of a window by its
    // system id, would make dw->find(...) ambiguous).
    using DataStore::find;

    // --- look ----------------------------------------------------------------
    // The control's scroll bars and border: none unless the window gives
    // them (the lists and grids that scroll with a bar). A scroll bar that is
    // on shows while the rows (or the objects, across) do not fit; without
    // one the rows still scroll with the keys, the wheel and setRow.
    void setVScrollBar(bool on);
    bool vScrollBar() const;
    void setHScrollBar(bool on);
    bool hScrollBar() const;
    // A lowered 3-D border around the control.
    void setBorder(bool on);
    bool border() const;
    // A title bar over the rows, showing the control's window title.
    void setTitleBar(bool on);
    bool titleBar() const;

    // --- current row and column ------------------------------------------
    long getRow() const;                   // 0 when there is none
    // Makes row current (raising rowfocuschanging/rowfocuschanged as a
    // user's move would); 1, or -1 when refused or out of range.
    int setRow(long row);
    int scrollToRow(long row);             // makes it current and visible, as setRow
    int getColumn() const;                 // 0 when no column has the focus
    QString getColumnName() const;
    int setColumn(int column);
    int setColumn(const QString& column);
    // The text being edited in the current cell; setText replaces it.
    QString getText() const;
    int setText(const QString& text);
    int selectText(int start /*1-based*/, int length);
    // Validates and stores the edit text into the current item (itemchanged,
    // itemerror); 1 accepted, -1 refused.
    int acceptText();

    // --- describe and modify ---------------------------------------------
    // Properties the windows read: "datawindow.column.count", "<col>.height",
    // "<col>.coltype", "#<n>.name", "<col>.x", "<col>.width",
    // "<col>.protect", "<col>.visible", "evaluate('<expr>', <row>)".
    // Answers "!" for an unknown property.
    QString describe(const QString& property) const;
    // "precio.protect=1 precio.background.color='0' precio.color='16777215'"
    // "<col>.visible=0"; returns "" on success, else the error text.
    QString modify(const QString& modification);

    // --- selection -----------------------------------------------------------
    // As DataStore::selectRow (row 0 = every row), and redraws the rows:
    // selected rows are drawn highlighted.
    int selectRow(long row /*0 = every row*/, bool select);

    // --- drop-down children ----------------------------------------------
    // The child data store of a drop-down column (bind it, retrieve it,
    // filter it); nullptr when the column has no drop-down. A child that is
    // empty, has a query without arguments and is not bound yet gets the
    // control's transaction and is read when the control retrieves or
    // inserts a row. A value the child does not hold shows as itself.
    DataStore* getChild(const QString& column);

    // --- report ------------------------------------------------------------
    // Writes the data object (bands, computed fields, page numbers) as a PDF
    // file; false when it cannot be written. See rt::saveReportAsPdf, which
    // does the same for any data store.
    bool saveAsPdf(const QString& path, const QString& documentName = QString());

    // --- clipboard ---------------------------------------------------------
    long importClipboard(long startRow = 1);   // importString of the clipboard text

    // --- events --------------------------------------------------------------
    // Row numbers are 1-based; std::nullopt is "raised without a row".
    std::function<int(long currentRow, long newRow)> rowfocuschanging;      // 1 refuses
    std::function<void(std::optional<long> currentRow)> rowfocuschanged;
    // Raises rowfocuschanged from code. Without a row (the search boxes
    // after their filter) row 1 becomes current first, without
    // rowfocuschanging.
    void triggerRowFocusChanged(std::optional<long> row = std::nullopt);
    // Raised before the new value is stored; data is the edit text as typed
    // ("12,5": read numbers with rt::parseTypedNumber), a check box's new
    // on/off value, a drop-down's data value. acceptText() inside the
    // handler stores the new value at once (without a second itemchanged).
    // 0 accept, 1 reject the value (focus stays, the text stays for the
    // user to correct), 2 reject and let the focus go (the old value shows
    // again), 3 no value of the column (a number beyond what it stores):
    // rejected as itemerror rejects it (the layer's message by default).
    std::function<int(long row, const QString& column, const QString& data)> itemchanged;
    // Raised for a text that is no value of the column (letters in a number,
    // an impossible date). 0 the layer's message and reject, 1 reject
    // silently, 2 accept (the item becomes empty), 3 reject silently and let
    // the focus go (the old value shows again).
    std::function<int(long row, const QString& column, const QString& data)> itemerror;
    std::function<void(long row, const QString& column, const QString& data)> editchanged;
    // row 0 outside the rows (headings, below the last row); object: the
    // name of the object under the pointer ("t_x", "nombre", "b_eliminar", "").
    std::function<void(int x, int y, long row, const QString& object)> clicked;
    std::function<void(int x, int y, long row, const QString& object)> doubleclicked;
    std::function<int(long row, const QString& button)> buttonclicking;   // 1 cancels
    std::function<void(long row, long actionReturn, const QString& button)> buttonclicked;
    std::function<void()> getfocus;
    std::function<void()> losefocus;
    // Keys while the control (or its editor) has the focus: key is the key
    // code (13 Enter, 9 Tab, 8 Backspace, 16 Shift, 17 Ctrl, 40 Down,
    // 46 Delete, 112 F1; see rt::keyDown for the keyboard's state).
    // ue_tecla returning 1 means the key is dealt with: the control does
    // nothing more with it (0, the default, lets it act as usual).
    std::function<int(int key, int keyflags)> ue_tecla;    // key down
    std::function<int(int key, int keyflags)> ue_keyup;    // key up
    std::function<long()> ue_enter;                        // Enter; 1 = dealt with
    // Drag and drop of rows within or between controls: a clicked handler
    // calls beginDrag() to drag the row just pressed; releasing the mouse
    // over a DataWindow (after moving it at least the drag distance) raises
    // that control's dragdrop with the source, the row under the pointer
    // (0 outside the rows) and the object there. A press that is not moved
    // drops nothing.
    void beginDrag();
    bool isDragging() const;
    std::function<void(DataWindow* source, long row, const QString& object)> dragdrop;
    // Sends a Tab key press to the control: moves to the next column in tab
    // order (on the last one, to the first column of the next row). It
    // never moves the focus out of the control.
    void sendTab();

    // --- for tests and automation ---------------------------------------------
    // The rows as an item model: one model row per primary row and one model
    // column per object shown on a row (grid columns, computed fields,
    // buttons), in the order of the layout. DisplayRole is the text drawn,
    // EditRole the edit text, CheckStateRole a check box's state; the
    // horizontal header gives the heading (DisplayRole) and the object's
    // name (Qt::UserRole).
    QAbstractItemModel* model() const;
    // The widget that takes the mouse (the grid's viewport, or the form's
    // surface), and where an object of a row is drawn on it (row 0: header,
    // footer and summary objects); an empty rectangle when not shown.
    QWidget* surface() const;
    QRect objectRect(long row, const QString& object) const;
    // The text an object draws in a row (row 0: a header, footer or summary
    // object), e.g. a footer total.
    QString objectText(long row, const QString& object) const;
    // The edit widget on the current cell (a QLineEdit or QComboBox), or
    // nullptr when the current column takes no typing.
    QWidget* editor() const;

    struct Impl;

private:
    std::unique_ptr<Impl> d_;

protected:
    void aboutToReset() override;
    void resetDone() override;
    void itemChanged(long row, int column) override;
    void groupsChanged() override;
    void showDbError(const DbError& e) override;
    // currentRow() in the expressions of this control: its current row.
    long expressionCurrentRow() const override;
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
};

} // namespace rt
