#pragma once
// Windows: the base of the business windows (sheets of the frame), of the
// response windows (modal dialogs that take a number and give one back
// through the message object) and of free windows such as the progress
// window.
//
// A window's events are virtual functions, each raised through
// rt::runEvent (a run-time error in one ends that event and reaches the
// system-error handler; the code that raised the event, such as the switch
// of sheets, and the program run on):
//   onOpen       when the window has been opened, before the user works in it
//   onActivate   after onOpen, and each time the user comes back to the
//                program with this window as the current sheet
//   onCloseQuery before closing; returning 1 keeps the window open
//   onClose      when it closes
//   onResize     when its size changes (new size in layout units)
// Closing by the orderly end (rt::quit) asks no close query.
//
// Where controls overlap, the one created first lies on top (the windows
// create their controls in the order of their control lists, so a window's
// list says what covers what); the stacking is set when the window first
// shows.
//
// A business window is written on it like this:
//
//   class w_compra : public rt::Window {
//   public:
//       w_compra() : rt::Window(QStringLiteral("w_compra")) {
//           setWindowTitle(QStringLiteral("Compra"));
//           setDesignSize(3570, 1720);
//           p_menu = new rt::Picture(this, "p_menu", "menu.png", true);
//           place(p_menu, 27, 56, 119, 104);
//           p_menu->clicked = [this] { rt::switchSheet(this, new w_menu); };
//       }
//   protected:
//       void onOpen() override { ... }
//   private:
//       rt::Picture* p_menu;
//   };
//
// and opened as a sheet with rt::openSheet(new w_compra) or by the switch.

#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

namespace rt {

// The message object: what a window hands to the response window it opens
// and what the response window gives back when it closes.
struct Message {
    double doubleParm = 0;
    qint64 longParm = 0;
    QString stringParm;
};
Message& message();

class Frame;

class Window : public QWidget {
    Q_OBJECT
public:
    explicit Window(const QString& name, QWidget* parent = nullptr);
    ~Window() override;

    // The size the window is designed at, in layout units (a sheet opens
    // maximized whatever it is).
    void setDesignSize(int width, int height);
    QSize designSize() const { return design_; }
    // Places a control at x, y with width × height, in layout units.
    static void place(QWidget* control, int x, int y, int width, int height);
    static void place(QWidget* control, int x, int y);

    // Closes the window (the close query may keep it open): true when it
    // closed. The window is destroyed once control returns to the event loop.
    bool closeWindow();
    bool isOpen() const { return opened_ && !closed_; }

    // The window this one was opened from: the frame for a sheet, the opener
    // of a response or free window; nullptr for none.
    QWidget* parentWindow() const { return parent_; }
    // The widget that carries the window on screen: its sheet frame, its
    // dialog, or the window itself when it is a window of its own.
    QWidget* host() const;
    // Brings the window (its sheet or its own window) to the top.
    void bringToTop();

protected:
    virtual void onOpen() {}
    virtual void onActivate() {}
    virtual int onCloseQuery() { return 0; }
    virtual void onClose() {}
    virtual void onResize(int widthUnits, int heightUnits) {}

    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    // Tab and Backtab between the window's controls follow the tab order,
    // a DataWindow taking the focus in its own place in it.
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent* e) override;

private:
    friend class Frame;
    friend void openSheet(Window*);
    friend double openWithParm(Window*, double, QWidget*);
    friend void closeWithReturn(Window*, double);
    friend void openWindow(Window*, QWidget*);
    void runOpen();
    void runActivate();

    QPointer<QWidget> parent_;
    QSize design_;
    bool opening_ = false;
    bool opened_ = false;
    bool closed_ = false;
    bool response_ = false;
    bool returned_ = false;
    bool stacked_ = false;
};

// Opens w as a maximized sheet of the frame: it shows, its onOpen runs to
// its end, then its onActivate. The frame owns the sheet.
void openSheet(Window* w);
// The switch from one sheet to another: opens `to` as a sheet (its onOpen
// runs to its end), then closes `from` without any question. The result of
// the opening is not examined: `from` closes whatever happened.
void switchSheet(Window* from, Window* to);

// Opens w as a modal response window over parent (the active window when
// nullptr) with parm in message().doubleParm; returns when it has closed,
// with the number it gave back (message().doubleParm; 0 when it closed
// without giving one). w is destroyed when it closes.
double openWithParm(Window* w, double parm, QWidget* parent = nullptr);
// Closes a response window and gives value back to its opener.
void closeWithReturn(Window* w, double value);

// Opens w as a window of its own (not a sheet, not modal), owned by parent:
// it shows and its onOpen runs. It is destroyed when it closes.
void openWindow(Window* w, QWidget* parent);

} // namespace rt
