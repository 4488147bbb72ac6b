#include "frame.h"

#include "runtime/ui/application.h"
#include "runtime/core/systemerror.h"
#include "runtime/ui/window.h"

#include <QApplication>
#include <algorithm>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QWindow>

namespace rt {

namespace {
QPointer<Frame>& theFrame()
{
    static QPointer<Frame> f;
    return f;
}

QList<QPointer<QObject>>& longJobs()
{
    static QList<QPointer<QObject>> jobs;
    return jobs;
}

// The events by which a user acts on a window.
bool isInput(QEvent::Type t)
{
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}
} // namespace

Frame* frame() { return theFrame(); }

Frame::Frame(const QString& name, QWidget* parent) : QMainWindow(parent)
{
    setObjectName(name);
    setAttribute(Qt::WA_DeleteOnClose);
    mdi_1 = new QMdiArea(this);
    mdi_1->setObjectName(QStringLiteral("mdi_1"));
    mdi_1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mdi_1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setCentralWidget(mdi_1);
    theFrame() = this;

    connect(mdi_1, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
        if (auto* w = sub ? qobject_cast<Window*>(sub->widget()) : nullptr; w && w != lastActivated_) activated(w);
    });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState s) { applicationStateChanged(s); });
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* w) { focusWindowChanged(w); });
    // Input for the frame and its sheets passes through the frame while a
    // long job runs.
    qApp->installEventFilter(this);
}

Frame::~Frame()
{
    if (theFrame() == this) theFrame() = nullptr;
}

QList<Window*> Frame::sheets() const
{
    QList<Window*> out;
    for (QMdiSubWindow* sub : mdi_1->subWindowList())
        if (auto* w = qobject_cast<Window*>(sub->widget()); w && !w->closed_) out.append(w);
    return out;
}

Window* Frame::currentSheet() const
{
    QMdiSubWindow* sub = mdi_1->currentSubWindow();
    auto* w = sub ? qobject_cast<Window*>(sub->widget()) : nullptr;
    if (w && !w->closed_) return w;
    const QList<Window*> all = sheets();
    return all.isEmpty() ? nullptr : all.constLast();
}

void Frame::addSheet(Window* w)
{
    auto* sub = new QMdiSubWindow;
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // A sheet is maximized and has no frame of its own.
    sub->setWindowFlags(Qt::FramelessWindowHint);
    sub->setWidget(w);
    mdi_1->addSubWindow(sub);
    w->parent_ = this;
    w->opening_ = true;
    sub->showMaximized();
    mdi_1->setActiveSubWindow(sub);
    w->runOpen();
    w->opening_ = false;
    if (!w->closed_) activated(w);
}

void Frame::activated(Window* w)
{
    // Never under a long job's open transaction, inside another activation
    // or behind a box the user has still to answer.
    if (w->opening_ || w->closed_ || activating_ || longJobRunning()) return;
    if (QApplication::activeModalWidget()) return;
    lastActivated_ = w;
    activating_ = true;
    w->runActivate();
    activating_ = false;
}

void Frame::applicationStateChanged(Qt::ApplicationState s)
{
    if (s != Qt::ApplicationActive) {
        if (applicationActive_) {
            // Left for another program: a return counts only when the program
            // was left from the frame itself (not from one of its boxes).
            const QWindow* own = windowHandle();
            leftFromFrame_ = !lastFocus_ || lastFocus_ == own;
            away_ = true;
        }
        applicationActive_ = false;
        return;
    }
    applicationActive_ = true;
    if (away_ && isActiveWindow()) returnCompleted();
}

void Frame::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && away_ && applicationActive_) returnCompleted();
}

void Frame::focusWindowChanged(QWindow* w)
{
    if (!w) return;
    // Coming back into a box or dialog of the program is a return that ends
    // there: the frame becoming active when it closes is none.
    if (away_ && w != windowHandle()) away_ = false;
    lastFocus_ = w;
}

void Frame::returnCompleted()
{
    away_ = false;
    const bool fromFrame = leftFromFrame_;
    leftFromFrame_ = false;
    if (!fromFrame) return;
    if (Window* w = currentSheet()) activated(w);
}

void Frame::keepOuterPosition()
{
    // The frame's filter on the application sees the events of its window
    // too (see eventFilter).
    outerPending_ = true;
    outerPositionCheck();
    // Without a window manager the frame has no margins to wait for.
    if (outerPending_) keepOnScreen();
}

void Frame::outerPositionCheck()
{
    // A position given after the frame showed, before the window manager
    // had framed it, was taken as the client area's, and the title bar went
    // above the screen: once the frame's margins are known the outer corner
    // goes where the client area was put.
    if (!outerPending_ || !isVisible()) return;
    const QWindow* w = windowHandle();
    if (!w || w->frameMargins().isNull()) return;
    outerPending_ = false;
    const QScreen* screen = w->screen();
    const int top = screen ? screen->geometry().top() : 0;
    if (frameGeometry().top() < top) move(geometry().topLeft());
    keepOnScreen();
}

void Frame::keepOnScreen()
{
    // The offscreen platform's screen is a fixed stand-in, not a screen a
    // user looks at: there the frame keeps the place it was given.
    const QWindow* w = windowHandle();
    if (!w || !isVisible() || QGuiApplication::platformName() == QLatin1String("offscreen")) return;
    const QScreen* screen = w->screen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QMargins m = w->frameMargins();
    const int outerW = width() + m.left() + m.right();
    const int outerH = height() + m.top() + m.bottom();
    if (outerW > area.width() || outerH > area.height())
        resize(std::min(outerW, area.width()) - m.left() - m.right(),
               std::min(outerH, area.height()) - m.top() - m.bottom());
    const QRect outer = frameGeometry();
    QPoint to = outer.topLeft();
    to.setX(std::max(area.left(), std::min(to.x(), area.left() + area.width() - outer.width())));
    to.setY(std::max(area.top(), std::min(to.y(), area.top() + area.height() - outer.height())));
    if (to != outer.topLeft()) move(to);
}

bool Frame::eventFilter(QObject* watched, QEvent* e)
{
    if (outerPending_ && watched == windowHandle()) {
        const QEvent::Type t = e->type();
        if (t == QEvent::Expose || t == QEvent::Move || t == QEvent::Resize) outerPositionCheck();
    }
    if (isInput(e->type()) && longJobRunning() && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() == this) return true;
    }
    return QMainWindow::eventFilter(watched, e);
}

void Frame::closeEvent(QCloseEvent* e)
{
    // While a long job runs the user cannot close the frame; the orderly end
    // still can.
    if (longJobRunning() && e->spontaneous() && !halted()) {
        e->ignore();
        return;
    }
    for (Window* w : sheets()) {
        if (!w->closeWindow()) {
            e->ignore();
            return;
        }
    }
    e->accept();
    // Closing the frame ends the program (a second call while it ends does nothing).
    quit();
}

void openFrame(Frame* f)
{
    theFrame() = f;
    f->show();
    runHandler([f] { f->onOpen(); });
    if (theFrame() == f) f->keepOuterPosition();
}

void openSheet(Window* w)
{
    Frame* f = frame();
    if (!f) {
        delete w;
        return;
    }
    f->addSheet(w);
}

void beginLongJob(QObject* by)
{
    if (by && !longJobs().contains(by)) longJobs().append(by);
}

void endLongJob(QObject* by)
{
    longJobs().removeAll(by);
}

bool longJobRunning()
{
    QList<QPointer<QObject>>& jobs = longJobs();
    jobs.removeAll(nullptr);
    return !jobs.isEmpty();
}

} // namespace rt
