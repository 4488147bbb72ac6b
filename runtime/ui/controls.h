#pragma once
// The plain controls of the windows, each raising its events through
// rt::runHandler (so a run-time error in a handler reaches the
// application's system-error handler and the program runs on):
//
//   StaticText      a text; clickable when its `clicked` is set
//   Picture         a picture loaded by bare file name; clickable
//   PictureButton   a button with a picture and a text
//   CommandButton   a plain button
//   SingleLineEdit  a one-line edit with the `modified` event
//   Tab             a tab control with the `selectionchanged` event
//
// A window keeps each control as a member named as the control (`p_menu`,
// `sle_margen`); the control's objectName is that name.

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <functional>

class QFont;

namespace rt {

// A picture by bare file name: ":/pictures/<name>" (the pictures built into
// the program) first, then <name> in the working folder. A null pixmap when
// neither exists.
QPixmap loadPicture(const QString& name);

// Colours as the windows give them: r + 256*g + 65536*b.
QColor rgbColor(qint32 value);
// Text and background colours of a control (an invalid colour keeps that one).
void setColors(QWidget* control, const QColor& text, const QColor& background = QColor());
// A font by face, size in points and weight.
QFont makeFont(const QString& face, int points, bool bold = false);

class StaticText : public QLabel {
    Q_OBJECT
public:
    explicit StaticText(QWidget* parent, const QString& name, const QString& text = QString());
    // Raised by a click of the left button on the control.
    std::function<void()> clicked;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool pressed_ = false;
};

class Picture : public StaticText {
    Q_OBJECT
public:
    // originalSize: the picture keeps its own size (the control takes it);
    // otherwise it is scaled to the control's box.
    Picture(QWidget* parent, const QString& name, const QString& pictureName, bool originalSize = false);
    void setPictureName(const QString& pictureName);
    QString pictureName() const { return picture_; }
    bool hasPicture() const;

private:
    QString picture_;
    bool originalSize_;
};

class CommandButton : public QPushButton {
    Q_OBJECT
public:
    CommandButton(QWidget* parent, const QString& name, const QString& text = QString());
    // Raised when the button is pressed (click, or Space/Enter on it).
    std::function<void()> clicked;
};

class PictureButton : public CommandButton {
    Q_OBJECT
public:
    PictureButton(QWidget* parent, const QString& name, const QString& text, const QString& pictureName);
    void setPictureName(const QString& pictureName);
    QString pictureName() const { return picture_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QString picture_;
};

// The modified event is raised when the user has changed the text and then
// presses Enter or leaves the edit; a change made by code (setText) raises
// nothing and clears a pending user change.
class SingleLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit SingleLineEdit(QWidget* parent, const QString& name, const QString& text = QString());
    std::function<void()> modified;
    // True while a change of the user's waits for Enter or focus loss.
    bool changedByUser() const { return dirty_; }

protected:
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void raiseModified();
    bool dirty_ = false;
    QString edited_;
};

// Tab control: pages are plain widgets added with addTab(). The selection
// change is raised with the old and new page numbers (1-based; 0 for none)
// whenever the current page changes, by the user or by code.
class Tab : public QTabWidget {
    Q_OBJECT
public:
    explicit Tab(QWidget* parent, const QString& name);
    std::function<void(int oldIndex, int newIndex)> selectionchanged;
    int selectedTab() const { return currentIndex() + 1; }
    void selectTab(int index) { setCurrentIndex(index - 1); }

private:
    int current_ = 0;
};

} // namespace rt
