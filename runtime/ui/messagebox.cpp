#include "messagebox.h"

#include "runtime/ui/application.h"
#include "runtime/core/systemerror.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QQueue>
#include <QWidget>
#include <exception>

namespace rt {

namespace {

struct SeamState {
    QQueue<int> answers;
    QList<test::ShownBox> shown;
    std::function<void(const test::ShownBox&)> observer;
    int unattended = -1;     // -1: decided by the platform on first use
    int holders = 0;         // live HeldBoxes
    QList<test::ShownBox> held;
};

SeamState& seam()
{
    static SeamState s;
    return s;
}

bool platformIsHeadless()
{
    const QString p = QGuiApplication::platformName();
    return p == QLatin1String("offscreen") || p == QLatin1String("minimal");
}

int buttonCount(Buttons b) { return b == Buttons::YesNo ? 2 : 1; }

int boxWidthForTitle(const QString& title)
{
    // The window manager draws the title in a bold face about the size of
    // the application's, beside its icon and its three buttons.
    QFont f = QApplication::font();
    f.setBold(true);
    const int titleBarRoom = 4 * QFontMetrics(f).height() + 48;
    return QFontMetrics(f).horizontalAdvance(title) + titleBarRoom;
}

int showModal(const test::ShownBox& box)
{
    QMessageBox mb(QApplication::activeWindow());
    mb.setWindowTitle(box.title);
    mb.setText(box.text);
    switch (box.icon) {
    case Icon::None: mb.setIcon(QMessageBox::NoIcon); break;
    case Icon::Information: mb.setIcon(QMessageBox::Information); break;
    case Icon::Question: mb.setIcon(QMessageBox::Question); break;
    case Icon::Exclamation: mb.setIcon(QMessageBox::Warning); break;
    case Icon::StopSign: mb.setIcon(QMessageBox::Critical); break;
    }
    QList<QPushButton*> buttons;
    if (box.buttons == Buttons::YesNo) {
        buttons << mb.addButton(QStringLiteral("Sí"), QMessageBox::YesRole)
                << mb.addButton(QStringLiteral("No"), QMessageBox::NoRole);
        mb.setEscapeButton(buttons[1]);
    } else {
        buttons << mb.addButton(QStringLiteral("Aceptar"), QMessageBox::AcceptRole);
        mb.setEscapeButton(buttons[0]);
    }
    mb.setDefaultButton(buttons[box.defaultButton - 1]);
    // A short text gives a narrow box: it is made at least as wide as its
    // title needs, so that the window manager does not cut the title.
    if (auto* grid = qobject_cast<QGridLayout*>(mb.layout()))
        grid->addItem(new QSpacerItem(boxWidthForTitle(box.title), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    mb.exec();
    const int i = buttons.indexOf(static_cast<QPushButton*>(mb.clickedButton()));
    if (i >= 0) return i + 1;
    return buttonCount(box.buttons);   // closed without a choice: the last (No / OK)
}

} // namespace

int messageBox(const QString& title, const QString& text, Icon icon, Buttons buttons, int defaultButton)
{
    SeamState& s = seam();
    test::ShownBox box;
    box.title = title;
    box.text = text;
    box.icon = icon;
    box.buttons = buttons;
    box.defaultButton = (defaultButton >= 1 && defaultButton <= buttonCount(buttons)) ? defaultButton : 1;

    if (s.holders > 0 && buttons == Buttons::OK) {
        s.held.append(box);
        return 1;
    }

    const bool seamAnswers = !s.answers.isEmpty() || test::unattended();
    if (seamAnswers) box.answer = s.answers.isEmpty() ? box.defaultButton : s.answers.dequeue();
    // The observer sees the box as it appears: a box shown to a person has
    // no answer yet (0).
    if (s.observer) s.observer(box);
    if (!seamAnswers) {
        NestedEventLoop loop;
        box.answer = showModal(box);
    }
    if (s.shown.size() >= 1000) s.shown.removeFirst();
    s.shown.append(box);
    // The program may have been ended while the box was up.
    if (!seamAnswers && halted()) throw Halt{};
    return box.answer;
}

HeldBoxes::HeldBoxes() { ++seam().holders; }

HeldBoxes::~HeldBoxes()
{
    // Ended by an exception (the program ending): the kept boxes go unshown.
    if (active_ && std::uncaught_exceptions() > 0) {
        active_ = false;
        if (--seam().holders == 0) seam().held.clear();
        return;
    }
    release();
}

void HeldBoxes::release()
{
    if (!active_) return;
    active_ = false;
    SeamState& s = seam();
    if (--s.holders > 0) return;
    while (!s.held.isEmpty()) {
        const test::ShownBox b = s.held.takeFirst();
        messageBox(b.title, b.text, b.icon, b.buttons, b.defaultButton);
    }
}

namespace test {

void queueAnswer(int button) { seam().answers.enqueue(button); }
int queuedAnswers() { return int(seam().answers.size()); }
void clearQueuedAnswers() { seam().answers.clear(); }

void setUnattended(bool on) { seam().unattended = on ? 1 : 0; }
bool unattended()
{
    SeamState& s = seam();
    if (s.unattended < 0) return platformIsHeadless();
    return s.unattended == 1;
}

QList<ShownBox> shownBoxes() { return seam().shown; }
void clearShownBoxes() { seam().shown.clear(); }

void setMessageBoxObserver(std::function<void(const ShownBox&)> observer)
{
    seam().observer = std::move(observer);
}

} // namespace test
} // namespace rt
