#include "window.h"

#include "runtime/ui/application.h"
#include "runtime/ui/frame.h"
#include "runtime/ui/layout.h"
#include "runtime/ui/taborder.h"
#include "runtime/core/systemerror.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QResizeEvent>
#include <QShowEvent>
#include <QVBoxLayout>

namespace rt {

Message& message()
{
    static Message m;
    return m;
}

namespace {

// The modal dialog that carries a response window.
class ResponseHost : public QDialog {
public:
    ResponseHost(Window* w, QWidget* parent) : QDialog(parent), w_(w)
    {
        setWindowTitle(w->windowTitle());
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(w);
        if (w->designSize().isValid())
            resize(layoutSize(w->designSize().width(), w->designSize().height()));
    }
    void reject() override { close(); }

protected:
    void closeEvent(QCloseEvent* e) override
    {
        if (w_ && w_->isVisible() && !w_->close()) {
            e->ignore();
            return;
        }
        e->accept();
        done(QDialog::Rejected);
    }

private:
    QPointer<Window> w_;
};

} // namespace

Window::Window(const QString& name, QWidget* parent) : QWidget(parent)
{
    setObjectName(name);
}

Window::~Window() = default;

void Window::setDesignSize(int width, int height)
{
    design_ = QSize(width, height);
    resize(layoutSize(width, height));
}

void Window::place(QWidget* control, int x, int y, int width, int height)
{
    control->setGeometry(layoutRect(x, y, width, height));
}

void Window::place(QWidget* control, int x, int y)
{
    control->move(unitsToPixelsX(x), unitsToPixelsY(y));
}

QWidget* Window::host() const
{
    if (isWindow()) return const_cast<Window*>(this);
    QWidget* p = parentWidget();
    if (qobject_cast<QMdiSubWindow*>(p) || qobject_cast<QDialog*>(p)) return p;
    return const_cast<Window*>(this);
}

bool Window::closeWindow()
{
    if (closed_) return true;
    QWidget* h = host();
    if (h != this) h->close();
    else close();
    return closed_;
}

void Window::bringToTop()
{
    QWidget* h = host();
    h->raise();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(h); sub && sub->mdiArea()) sub->mdiArea()->setActiveSubWindow(sub);
}

void Window::runOpen()
{
    opening_ = true;
    struct Opened {
        Window* w;
        ~Opened()
        {
            w->opening_ = false;
            w->opened_ = true;
        }
    } opened{this};
    // A run-time error ends the open event, not the code that opened the
    // window: the switch goes on and closes the old sheet. A halt ends both.
    runEvent([this] { onOpen(); }, true);
}

void Window::runActivate()
{
    // Also raised from the frame's signals, which no exception may cross.
    runEvent([this] { onActivate(); });
}

bool Window::focusNextPrevChild(bool next)
{
    // Qt passes over a control whose focus goes to a proxy, expecting the
    // proxy at the control's place in the order; a DataWindow's parts are
    // made later and stand elsewhere, so the control itself is taken.
    QWidget* from = QApplication::focusWidget();
    if (!from || !isAncestorOf(from)) return QWidget::focusNextPrevChild(next);
    if (QWidget* w = tabNeighbour(this, from, next)) {
        w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

void Window::closeEvent(QCloseEvent* e)
{
    if (closed_) {
        e->accept();
        return;
    }
    // The orderly end closes every window without asking.
    if (!halted()) {
        int keep = 0;
        runEvent([&] { keep = onCloseQuery(); });
        if (keep == 1) {
            e->ignore();
            return;
        }
    }
    closed_ = true;
    runEvent([this] { onClose(); });
    if (response_ && !returned_) {
        // A response window closed without giving a number back gives 0.
        message().doubleParm = 0;
        message().longParm = 0;
        message().stringParm.clear();
    }
    e->accept();
}

void Window::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    const QSize s = e->size();
    runEvent([&] { onResize(pixelsToUnitsX(s.width()), pixelsToUnitsY(s.height())); });
}

void Window::showEvent(QShowEvent* e)
{
    if (!stacked_) {
        stacked_ = true;
        // Each control in turn goes to the bottom: the last created ends
        // lowest, the first created on top.
        const QObjectList controls = children();   // lower() reorders children()
        for (QObject* o : controls)
            if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow()) w->lower();
    }
    QWidget::showEvent(e);
}

void switchSheet(Window* from, Window* to)
{
    openSheet(to);
    if (from) from->closeWindow();
}

double openWithParm(Window* w, double parm, QWidget* parent)
{
    if (!parent) parent = QApplication::activeWindow();
    if (!parent) parent = frame();
    message().doubleParm = parm;
    message().longParm = qint64(parm);
    w->response_ = true;
    w->parent_ = parent;
    ResponseHost host(w, parent);
    host.setModal(true);
    host.show();
    w->runOpen();
    if (!w->closed_) {
        w->runActivate();
        NestedEventLoop loop;
        if (!w->closed_) host.exec();
    }
    if (!w->closed_) w->closeWindow();
    const double result = message().doubleParm;
    if (halted()) throw Halt{};
    return result;
}

void closeWithReturn(Window* w, double value)
{
    message().doubleParm = value;
    message().longParm = qint64(value);
    w->returned_ = true;
    w->closeWindow();
}

void openWindow(Window* w, QWidget* parent)
{
    w->parent_ = parent;
    if (!w->isWindow()) w->setWindowFlag(Qt::Window);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    w->runOpen();
}

} // namespace rt
