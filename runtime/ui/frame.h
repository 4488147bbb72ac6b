#pragma once
// The MDI frame: the program's main window, whose client area `mdi_1` holds
// the business windows as maximized sheets.
//
// Closing the frame (its title bar) closes its sheets, each with its close
// query, and then ends the program in order (rt::quit).
//
// The current sheet's onActivate runs at its first display, when another
// sheet becomes current, and once per return from another program: the
// application became inactive and then both active again and the frame the
// active window, in either order (window systems report the two in
// different orders). Coming back into one of the program's own boxes or
// dialogs, or closing them, is no return. No activation starts while a long
// job runs, inside another activation, or while a box of the program is
// open.
//
// The position the program gives the frame is that of its outer top-left
// corner, title bar included, also when the window manager puts its frame
// around the window only after it shows. Once it shows, a frame that does
// not fit on the screen's available area (the screen less the panels) moves
// left and up just enough to stand whole on it, and one larger than that
// area is made as large as the area; a frame that fits keeps its place.
//
// A long job (its progress window is open) keeps the frame from taking
// input: mouse, keyboard and wheel events for the frame and its sheets are
// dropped and the user cannot close it, while every control keeps its
// enabled state (and look).

#include <QList>
#include <QMainWindow>
#include <QPointer>

class QMdiArea;
class QMdiSubWindow;
class QWindow;

namespace rt {

class Window;

class Frame : public QMainWindow {
    Q_OBJECT
public:
    explicit Frame(const QString& name, QWidget* parent = nullptr);
    ~Frame() override;

    QMdiArea* mdi_1;

    // The open sheets (after a switch, exactly one).
    QList<Window*> sheets() const;
    Window* currentSheet() const;

protected:
    // Raised once by openFrame(), after the frame shows.
    virtual void onOpen() {}
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    friend void openFrame(Frame*);
    friend void openSheet(Window*);
    void addSheet(Window* w);
    void activated(Window* w);
    void applicationStateChanged(Qt::ApplicationState s);
    void focusWindowChanged(QWindow* w);
    void returnCompleted();
    void keepOuterPosition();
    void outerPositionCheck();
    void keepOnScreen();
    QPointer<Window> lastActivated_;
    // The frame has just opened and the window manager has not framed it yet.
    bool outerPending_ = false;
    bool activating_ = false;
    // The return from another program: the program was left from the frame
    // and neither half of the return has been seen yet, or one of them.
    bool away_ = false;
    bool applicationActive_ = true;
    QPointer<QWindow> lastFocus_;
    bool leftFromFrame_ = false;
};

// The open frame (nullptr when there is none).
Frame* frame();
// Shows the frame in normal state and raises its onOpen.
void openFrame(Frame* f);

// A long job starts or ends (its progress window opens or closes): while
// one runs the frame takes no input (see above). `by` is the object that
// stands for the job; a job whose object is destroyed has ended.
void beginLongJob(QObject* by);
void endLongJob(QObject* by);
bool longJobRunning();

} // namespace rt
