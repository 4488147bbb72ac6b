#pragma once
// Message boxes: a title, a text, an icon, the buttons OK or Yes/No and the
// default button; the result is the number of the button pressed
// (1 = OK or Yes, 2 = No). Captions are Spanish ("Aceptar", "Sí", "No").
//
// Test seam (rt::test): a test queues the answers of the next boxes; every
// box is recorded (title, text, icon, buttons, default button, answer) and
// an observer can look at the program's state at the moment a box appears.
// In unattended mode a box with no queued answer takes its default button
// and shows nothing, so a test never waits for a person. Unattended mode is
// on by itself when the program runs on the offscreen or minimal platform.

#include <QList>
#include <QString>
#include <functional>

namespace rt {

enum class Icon { None, Information, Question, Exclamation, StopSign };
enum class Buttons { OK, YesNo };

// Shows the box (modal, over the active window) and returns the button
// pressed: 1 for OK / Yes, 2 for No. Closing a Yes/No box without choosing
// counts as No; closing an OK box counts as OK. defaultButton is the number
// of the button that Enter presses (1 or 2).
int messageBox(const QString& title, const QString& text, Icon icon = Icon::None,
               Buttons buttons = Buttons::OK, int defaultButton = 1);

// Holds OK boxes back while it lives: an OK box asked for meanwhile is not
// shown but kept (its result is 1, the only button), and the kept boxes are
// shown in order by release() or when the last holder ends. A question
// (Yes/No) is never held: its answer is needed at once. Holders nest; only
// the outermost one shows what was kept.
class HeldBoxes {
public:
    HeldBoxes();
    ~HeldBoxes();
    HeldBoxes(const HeldBoxes&) = delete;
    HeldBoxes& operator=(const HeldBoxes&) = delete;
    // Stops holding (once) and, when no other holder remains, shows the kept boxes.
    void release();

private:
    bool active_ = true;
};

namespace test {

struct ShownBox {
    QString title;
    QString text;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::OK;
    int defaultButton = 1;
    int answer = 0;          // the result the caller received
};

// The next box returns `button` without being shown (answers are used in
// the order they were queued).
void queueAnswer(int button);
int queuedAnswers();
void clearQueuedAnswers();

// Unattended mode: with no queued answer a box returns its default button
// without being shown.
void setUnattended(bool on);
bool unattended();

// Every box since the last clear (the latest 1000 at most).
QList<ShownBox> shownBoxes();
void clearShownBoxes();

// Called for every box at the moment it appears, before its answer is
// returned (nullptr removes the observer).
void setMessageBoxObserver(std::function<void(const ShownBox&)> observer);

} // namespace test
} // namespace rt
