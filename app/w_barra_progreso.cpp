#include "w_barra_progreso.h"

#include "runtime/core/clock.h"
#include "runtime/ui/application.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/frame.h"
#include "runtime/ui/layout.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <type_traits>

namespace {

QPointer<w_barra_progreso>& openOne()
{
    static QPointer<w_barra_progreso> w;
    return w;
}

template <class Text = rt::StaticText>
Text* text(rt::Window* w, const char* name, const QString& t, int x, int y, int width, int height,
           int points, bool bold, const QColor& color)
{
    Text* st;
    if constexpr (std::is_same_v<Text, ProgressLine>) st = new ProgressLine(static_cast<w_barra_progreso*>(w), QString::fromLatin1(name), t);
    else st = new Text(w, QString::fromLatin1(name), t);
    st->setFont(rt::makeFont(QStringLiteral("Arial"), points, bold));
    rt::setColors(st, color, QColor(0, 0, 0));
    rt::Window::place(st, x, y, width, height);
    return st;
}

// The remaining time as the window shows it.
QString remainingText(qint64 remaining)
{
    const qint64 h = remaining / 3600;
    const qint64 r = remaining % 3600;
    const qint64 m = r / 60;
    const qint64 s = r % 60;
    if (h > 0) return QStringLiteral("%1 H %2 M %3 Seg").arg(h).arg(m).arg(s);
    if (m > 0) return QStringLiteral("%1 Min %2 Seg").arg(m).arg(s);
    return QStringLiteral("%1 Segundos").arg(s);
}

// The bar: a light trough with a thin grey border and a plain blue fill,
// visible on the black window. Painted here rather than through a style
// sheet, which every opening would parse and apply again (a third of the
// cost of opening the window) and which paints through a slower style.
class Bar : public QProgressBar {
public:
    using QProgressBar::QProgressBar;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect r = rect();
        p.fillRect(r, QColor(230, 230, 230));
        p.setPen(QColor(128, 128, 128));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        const qint64 span = qint64(maximum()) - minimum();
        const qint64 done = qint64(value()) - minimum();
        if (span <= 0 || done <= 0) return;
        const QRect inside = r.adjusted(1, 1, -1, -1);
        const int width = int(qint64(inside.width()) * std::min(done, span) / span);
        p.fillRect(QRect(inside.left(), inside.top(), width, inside.height()), QColor(0, 120, 215));
    }
};

// No estimate yet (9 h 59 min 59 s).
constexpr qint64 kNoEstimate = 35999;

} // namespace

w_barra_progreso::w_barra_progreso() : rt::Window(QStringLiteral("w_barra_progreso"))
{
    // No title bar, no control menu, not resizable; it does not take the
    // focus or the activation from the window that started the job.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setDesignSize(2912, 556);
    setFixedSize(size());
    rt::setColors(this, QColor(), QColor(0, 0, 0));
    setCursor(Qt::WaitCursor);

    const QColor green(0, 255, 0);
    st_1 = text(this, "st_1", QStringLiteral("Aguarde un momento"), 613, 44, 1691, 88, 14, true, QColor(0, 0, 255));
    hpb_barra = new Bar(this);
    hpb_barra->setObjectName(QStringLiteral("hpb_barra"));
    hpb_barra->setTextVisible(false);
    place(hpb_barra, 133, 432, 2546, 68);
    setBar(100, 0);
    st_tiempo = text<ProgressLine>(this, "st_tiempo", QString(), 1586, 328, 352, 56, 9, false, green);
    st_8 = text(this, "st_8", QStringLiteral("Tiempo Restante"), 978, 324, 571, 72, 9, false, green);
    estatus = text<ProgressLine>(this, "estatus", QStringLiteral(" "), 169, 188, 2450, 88, 12, true, green);
    cb_1 = new rt::CommandButton(this, QStringLiteral("cb_1"), QStringLiteral("none"));
    cb_1->setFont(rt::makeFont(QStringLiteral("Arial"), 8));
    place(cb_1, 1019, 936, 343, 100);   // below the window's height: never seen
    cb_1->clicked = [this] { closeWindow(); };
    showLater_ = new QTimer(this);
    showLater_->setSingleShot(true);
    connect(showLater_, &QTimer::timeout, this, [this] { showFigures(); });
    paintLater_ = new QTimer(this);
    paintLater_->setSingleShot(true);
    connect(paintLater_, &QTimer::timeout, this, [this] {
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(this, &request);
    });
    showFigures();
    lastShown_.invalidate();      // the first change is shown at once
}

w_barra_progreso* w_barra_progreso::open()
{
    if (openOne() && openOne()->isOpen()) return openOne();
    auto* w = new w_barra_progreso;
    openOne() = w;
    QWidget* parent = rt::frame();
    if (!parent) parent = QApplication::activeWindow();
    // In its place before it shows, so that no part of the frame is
    // uncovered (and asked for again) when it moves there.
    if (parent) w->centreOn(parent);
    rt::openWindow(w, parent);
    return w;
}

w_barra_progreso* w_barra_progreso::instance()
{
    return openOne() && openOne()->isOpen() ? openOne().data() : nullptr;
}

void w_barra_progreso::closeIfOpen()
{
    if (w_barra_progreso* w = instance()) w->closeWindow();
}

void w_barra_progreso::onOpen()
{
    setWindowTitle(QStringLiteral("Procesando... Aguarde un momento..."));
    // The window that started the job (the whole frame) takes no input
    // while the job runs, its controls keeping their enabled state and look
    // (disabling them all would repaint every one of them twice per save).
    // A frame on screen is not painted again either: it
    // keeps the look it has (after what was due to be painted), and the
    // caller's yields repaint only this window instead of the whole frame
    // greyed out. A frame not on screen yet is painted as usual when it
    // comes up.
    QWidget* parent = parentWindow();
    if (parent) {
        parentWasActive_ = parent->isActiveWindow();
        const QWindow* onScreen = parent->windowHandle();
        parentKept_ = onScreen && onScreen->isExposed() && parent->updatesEnabled();
        if (parentKept_) {
            QCoreApplication::sendPostedEvents(parent, QEvent::UpdateRequest);
            parent->setUpdatesEnabled(false);
            // Should the window system ask for part of it again (another
            // window moved away from it), it is painted as usual from then on.
            parent->windowHandle()->installEventFilter(this);
        }
        rt::beginLongJob(this);
        centreOn(parent);
    }
    st_tiempo->setText(QString());
    shownRemaining_ = -1;
    bringToTop();
    it_tiempo_inicial = rt::timeOfDay();
}

void w_barra_progreso::onClose()
{
    rt::endLongJob(this);
    QWidget* parent = parentWindow();
    if (!parent) return;
    releaseParent();
    // Where the window system moves the activation away from the frame as
    // this window goes, it goes back to the frame (never from another
    // program), so that the keyboard reaches the window the caller puts the
    // focus in.
    if (parentWasActive_ && QGuiApplication::applicationState() == Qt::ApplicationActive) parent->activateWindow();
}

void w_barra_progreso::centreOn(const QWidget* parent)
{
    const QRect pg = parent->geometry();
    const int x = (pg.width() - width()) / 2;
    const int y = (pg.height() - height()) / 2;
    move(pg.x() + x, pg.y() + y);
}

void w_barra_progreso::releaseParent()
{
    if (!parentKept_) return;
    parentKept_ = false;
    QWidget* parent = parentWindow();
    if (!parent) return;
    if (QWindow* w = parent->windowHandle()) w->removeEventFilter(this);
    parent->setUpdatesEnabled(true);
}

bool w_barra_progreso::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::Expose) releaseParent();
    return rt::Window::eventFilter(watched, e);
}

ProgressLine::ProgressLine(w_barra_progreso* owner, const QString& name, const QString& text)
    : rt::StaticText(owner, name, text), owner_(owner), text_(text)
{
}

void ProgressLine::setText(const QString& text)
{
    if (text == text_) return;
    text_ = text;
    owner_->figuresChanged();
}

void ProgressLine::putOnScreen()
{
    if (QLabel::text() != text_) QLabel::setText(text_);
}

void w_barra_progreso::figuresChanged()
{
    if (!lastShown_.isValid() || lastShown_.elapsed() >= kRepaintInterval) showFigures();
    else if (!showLater_->isActive()) showLater_->start(int(kRepaintInterval - lastShown_.elapsed()));
}

void w_barra_progreso::showFigures()
{
    showLater_->stop();
    lastShown_.start();
    estatus->putOnScreen();
    st_tiempo->putOnScreen();
    // A bar with a maximum of 0 would show Qt's busy animation: show it empty.
    const int maximum = qMax(1, barMaximum_);
    if (hpb_barra->maximum() != maximum) hpb_barra->setRange(0, maximum);
    hpb_barra->setValue(qBound(0, barMaximum_ > 0 ? barPosition_ : 0, maximum));
}

bool w_barra_progreso::event(QEvent* e)
{
    // Every change of the status line or the bar asks for a paint of the
    // window; a job that reports thousands of items a second would spend its
    // time painting. Requests within the interval are held (the changed
    // parts stay marked) and one paint follows when the interval ends.
    if (e->type() == QEvent::UpdateRequest) {
        if (lastPaint_.isValid() && lastPaint_.elapsed() < kRepaintInterval) {
            if (!paintLater_->isActive()) paintLater_->start(int(kRepaintInterval - lastPaint_.elapsed()));
            return true;
        }
        paintLater_->stop();
        lastPaint_.start();
    }
    return rt::Window::event(e);
}

void w_barra_progreso::setBar(int maximum, int position)
{
    if (maximum == barMaximum_ && position == barPosition_) return;
    barMaximum_ = maximum;
    barPosition_ = position;
    figuresChanged();
}

void w_barra_progreso::wf_cambiar_cantidad(long al_cantidad)
{
    const auto whole = [](long n) { return int(std::clamp<long>(n, INT_MIN, INT_MAX)); };
    setBar(whole(cantidad_total), barPosition_);
    il_cantidad = al_cantidad;
    if (al_cantidad != 1) {
        const int elapsed = rt::secondsAfter(it_tiempo_inicial, rt::timeOfDay());
        qint64 remaining = kNoEstimate;
        if (elapsed > 0 && al_cantidad > 0)
            remaining = qint64(cantidad_total) * elapsed / al_cantidad - elapsed;
        if (remaining == kNoEstimate) return;
        if (remaining != shownRemaining_) {      // it changes about once a second
            shownRemaining_ = remaining;
            st_tiempo->setText(remainingText(remaining));
        }
    }
    if (cantidad_total == 0) return;
    setBar(barMaximum_, whole(wf_leer_cantidad()));
}

void w_barra_progreso::step(long i, long n, const QString& label)
{
    estatus->setText(QStringLiteral("%1 %2 de %3").arg(label).arg(i).arg(n));
    wf_cambiar_cantidad(i);
    rt::yield();
}

void w_barra_progreso::step(long i, long n, const QString& label, QElapsedTimer& sinceEvents, qint64 interval)
{
    // Called for every item of a quick loop: the line is put together
    // without arg()'s parsing of a pattern.
    estatus->setText(label + u' ' + QString::number(i) + QStringLiteral(" de ") + QString::number(n));
    wf_cambiar_cantidad(i);
    if (sinceEvents.isValid() && sinceEvents.elapsed() < interval) return;
    rt::yield();
    sinceEvents.start();
}
