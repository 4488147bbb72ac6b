#include "frame.h"

#include "runtime/ui/application.h"
#include "runtime/ui/systemerror.h"
#include "runtime/ui/window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace rt {

namespace {
QPointer<Frame>& theFrame()
{
    static QPointer<Frame> f;
    return f;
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
    // Coming back to the program from another one activates the current sheet.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive && isActiveWindow())
            if (Window* w = currentSheet()) activated(w);
    });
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
    // A sheet that takes no input (a long job's progress window keeps the
    // frame disabled) is not refreshed under the job's open transaction.
    if (w->opening_ || w->closed_ || !w->isEnabled()) return;
    lastActivated_ = w;
    w->runActivate();
}

void Frame::closeEvent(QCloseEvent* e)
{
    // While the frame is disabled (a long job is running) the user cannot
    // close it; the orderly end still can.
    if (!isEnabled() && e->spontaneous() && !halted()) {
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

} // namespace rt
