#include "controls.h"

#include "runtime/ui/systemerror.h"

#include <QFile>
#include <QFont>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>

namespace rt {

QPixmap loadPicture(const QString& name)
{
    if (name.isEmpty()) return QPixmap();
    QPixmap p;
    const QString builtIn = QStringLiteral(":/pictures/") + name;
    if (QFile::exists(builtIn) && p.load(builtIn)) return p;
    if (QFile::exists(name) && p.load(name)) return p;
    return QPixmap();
}

QColor rgbColor(qint32 value)
{
    return QColor(value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff);
}

void setColors(QWidget* control, const QColor& text, const QColor& background)
{
    QPalette pal = control->palette();
    if (text.isValid()) {
        pal.setColor(QPalette::WindowText, text);
        pal.setColor(QPalette::Text, text);
        pal.setColor(QPalette::ButtonText, text);
    }
    if (background.isValid()) {
        pal.setColor(QPalette::Window, background);
        pal.setColor(QPalette::Base, background);
        pal.setColor(QPalette::Button, background);
        control->setAutoFillBackground(true);
    }
    control->setPalette(pal);
}

QFont makeFont(const QString& face, int points, bool bold)
{
    QFont f(face);
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

// --- StaticText ------------------------------------------------------------

StaticText::StaticText(QWidget* parent, const QString& name, const QString& text) : QLabel(text, parent)
{
    setObjectName(name);
    setFocusPolicy(Qt::NoFocus);
}

void StaticText::mousePressEvent(QMouseEvent* e)
{
    pressed_ = e->button() == Qt::LeftButton;
    QLabel::mousePressEvent(e);
}

void StaticText::mouseReleaseEvent(QMouseEvent* e)
{
    const bool click = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    pressed_ = false;
    QLabel::mouseReleaseEvent(e);
    if (click && clicked && isEnabled()) runHandler(clicked);
}

// --- Picture ---------------------------------------------------------------

Picture::Picture(QWidget* parent, const QString& name, const QString& pictureName, bool originalSize)
    : StaticText(parent, name), originalSize_(originalSize)
{
    setScaledContents(!originalSize);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setPictureName(pictureName);
}

void Picture::setPictureName(const QString& pictureName)
{
    picture_ = pictureName;
    const QPixmap p = loadPicture(pictureName);
    setPixmap(p);
    if (originalSize_ && !p.isNull()) resize(p.size());
}

bool Picture::hasPicture() const { return !pixmap().isNull(); }

// --- buttons ---------------------------------------------------------------

CommandButton::CommandButton(QWidget* parent, const QString& name, const QString& text) : QPushButton(text, parent)
{
    setObjectName(name);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (clicked) runHandler(clicked);
    });
}

PictureButton::PictureButton(QWidget* parent, const QString& name, const QString& text, const QString& pictureName)
    : CommandButton(parent, name, text)
{
    setPictureName(pictureName);
}

void PictureButton::setPictureName(const QString& pictureName)
{
    picture_ = pictureName;
    setIcon(QIcon(loadPicture(pictureName)));
    setIconSize(size() * 3 / 4);
}

void PictureButton::resizeEvent(QResizeEvent* e)
{
    CommandButton::resizeEvent(e);
    // The picture fills most of the button, leaving room for its text.
    const int h = text().isEmpty() ? height() - 6 : height() * 3 / 4;
    setIconSize(QSize(h, h));
}

// --- SingleLineEdit ----------------------------------------------------------

SingleLineEdit::SingleLineEdit(QWidget* parent, const QString& name, const QString& text) : QLineEdit(text, parent)
{
    setObjectName(name);
    // A user's edit marks the text changed; a change by code (textChanged
    // with a text the user did not type) clears the mark.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& t) {
        edited_ = t;
        dirty_ = true;
    });
    connect(this, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (t != edited_) dirty_ = false;
    });
}

void SingleLineEdit::raiseModified()
{
    if (!dirty_) return;
    dirty_ = false;
    if (modified) runHandler(modified);
}

void SingleLineEdit::keyPressEvent(QKeyEvent* e)
{
    QLineEdit::keyPressEvent(e);
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) raiseModified();
}

void SingleLineEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    raiseModified();
}

// --- Tab ---------------------------------------------------------------------

Tab::Tab(QWidget* parent, const QString& name) : QTabWidget(parent)
{
    setObjectName(name);
    connect(this, &QTabWidget::currentChanged, this, [this](int index) {
        const int oldIndex = current_;
        current_ = index + 1;
        if (selectionchanged && oldIndex != current_) runHandler([&] { selectionchanged(oldIndex, current_); });
    });
}

} // namespace rt
