#pragma once
// The MDI frame: the program's main window, whose client area `mdi_1` holds
// the business windows as maximized sheets.
//
// Closing the frame (its title bar) closes its sheets, each with its close
// query, and then ends the program in order (rt::quit). The frame raises the
// current sheet's onActivate when the user comes back to the program from
// another one.

#include <QList>
#include <QMainWindow>
#include <QPointer>

class QMdiArea;
class QMdiSubWindow;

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

private:
    friend void openFrame(Frame*);
    friend void openSheet(Window*);
    void addSheet(Window* w);
    void activated(Window* w);
    QPointer<Window> lastActivated_;
};

// The open frame (nullptr when there is none).
Frame* frame();
// Shows the frame in normal state and raises its onOpen.
void openFrame(Frame* f);

} // namespace rt
