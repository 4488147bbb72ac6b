#pragma once
// The plain controls of the windows, each raising its events through
// rt::runHandler (so a run-time error in a handler reaches the
// application's system-error handler and the program runs on):
//
//   StaticText      a text; clickable when its `clicked` is set
//   Picture         a picture loaded by bare file name; clickable
//   PictureButton   a button with a picture and a text
//   CommandButton   a plain button
//   CheckBox        a check box drawn in its own text colour
//   SingleLineEdit  a one-line edit with the `modified` event
//   Tab             a tab control with the `selectionchanged` event
//
// A window keeps each control as a member named as the control (`p_menu`,
// `sle_margen`); the control's objectName is that name.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QStringList>
#include <QTabWidget>
#include <functional>
#include <initializer_list>

class QFont;
class QFontMetrics;
class QPainter;
class QRectF;

namespace rt {

// A picture by bare file name: ":/pictures/<name>" (the pictures built into
// the program) first, then <name> in the working folder. A null pixmap when
// neither exists.
QPixmap loadPicture(const QString& name);

// Colours as the windows give them: r + 256*g + 65536*b.
QColor rgbColor(qint32 value);
// Text and background colours of a control (an invalid colour keeps that one).
void setColors(QWidget* control, const QColor& text, const QColor& background = QColor());
// Gives a control the system's colours for these roles (every role when
// none is named), so that it no longer takes them from the window it
// stands on.
void useSystemColors(QWidget* control, std::initializer_list<QPalette::ColorRole> roles = {});

// Fonts. The windows and data objects name their faces ("Tahoma", "Arial",
// "MS Sans Serif"). Where such a face is not installed, it is drawn with an
// installed stand-in whose text widths are nearly the same, so that texts
// keep fitting the boxes sized for them:
//
//   Tahoma                              DejaVu Sans Condensed
//   Verdana                             DejaVu Sans
//   Arial, MS Sans Serif,
//   Microsoft Sans Serif                Liberation Sans
//
// (the stand-ins come with the packages fonts-dejavu-core,
// fonts-dejavu-extra and fonts-liberation2).
struct FontStandIn {
    QString face;
    QStringList standIns;   // the first one installed is used
};
QList<FontStandIn> fontStandIns();
// Makes Qt's font matching use the stand-ins; makeFont() calls it.
void installFontStandIns();
// The pixel size of a font of `points` points: at 96 dots per inch, rounded
// to the nearest pixel (8 → 11, 9 → 12, 10 → 13, 12 → 16), whatever the
// screen's own resolution, so that texts and layout units stay in
// proportion.
int fontPixelSize(int points);
// A screen font by face, size in points and style.
QFont makeFont(const QString& face, int points, bool bold = false, bool italic = false, bool underline = false);

// The check box indicator: a square frame in `colour`, with a tick when
// checked. Drawn by the check box control and by check-box columns of the
// DataWindow, so that it shows on any background the window gives.
void drawCheckIndicator(QPainter& p, const QRectF& box, bool checked, const QColor& colour, double lineWidth = 1.0);
// The picture's size on a button of `button` size that shows `text` beside
// the picture in the font of `fm` (the picture alone fills most of a
// button without text).
QSize buttonPictureSize(const QSize& button, const QFontMetrics& fm, const QString& text);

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

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

// A check box that draws its indicator in its own text colour (white on a
// black window), since the platform style would draw a dark box there.
class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    CheckBox(QWidget* parent, const QString& name, const QString& text = QString());

protected:
    void paintEvent(QPaintEvent* e) override;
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
// nothing and clears a pending user change. The edit shows the system's
// colours (dark text on a light field), not those of the window it stands
// on, until it is given its own.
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
