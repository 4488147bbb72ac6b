#include "controls.h"

#include "runtime/core/systemerror.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>
#include <cstdlib>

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

void useSystemColors(QWidget* control, std::initializer_list<QPalette::ColorRole> roles)
{
    // Each role set on the control's own palette stays its own: the
    // window's palette no longer reaches it.
    QPalette pal = control->palette();
    const QPalette system = QApplication::palette(control);
    auto set = [&](QPalette::ColorRole role) {
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            pal.setColor(group, role, system.color(group, role));
    };
    if (roles.size() == 0)
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            if (r != QPalette::NoRole) set(QPalette::ColorRole(r));
        }
    else
        for (QPalette::ColorRole role : roles) set(role);
    control->setPalette(pal);
}

// ---- fonts -------------------------------------------------------------------

QList<FontStandIn> fontStandIns()
{
    // Tahoma has the proportions of Verdana made about a tenth narrower;
    // DejaVu Sans has Verdana's, and its condensed cut is it made a tenth
    // narrower. Liberation Sans has Arial's widths glyph for glyph, and the
    // two "Sans Serif" faces have Arial's widths too.
    const QString condensed = QStringLiteral("DejaVu Sans Condensed");
    const QString dejavu = QStringLiteral("DejaVu Sans");
    const QString liberation = QStringLiteral("Liberation Sans");
    return {
        {QStringLiteral("Tahoma"), {condensed, dejavu}},
        {QStringLiteral("Verdana"), {dejavu}},
        {QStringLiteral("Arial"), {liberation, dejavu}},
        {QStringLiteral("MS Sans Serif"), {liberation, dejavu}},
        {QStringLiteral("Microsoft Sans Serif"), {liberation, dejavu}},
    };
}

void installFontStandIns()
{
    static bool done = false;
    if (done) return;
    done = true;
    for (const FontStandIn& s : fontStandIns()) QFont::insertSubstitutions(s.face, s.standIns);
}

int fontPixelSize(int points)
{
    // points × 96 / 72, rounded half away from zero.
    const int n = std::abs(points) * 96;
    const int px = (n + 36) / 72;
    return points < 0 ? -px : px;
}

QFont makeFont(const QString& face, int points, bool bold, bool italic, bool underline)
{
    installFontStandIns();
    QFont f(face);
    f.setPixelSize(std::max(1, fontPixelSize(points)));
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    return f;
}

// ---- check boxes and picture buttons ---------------------------------------------

void drawCheckIndicator(QPainter& p, const QRectF& box, bool checked, const QColor& colour, double lineWidth)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const double w = lineWidth;
    const QRectF frame = box.adjusted(w / 2, w / 2, -w / 2, -w / 2);
    p.setPen(QPen(colour, w));
    p.setBrush(Qt::NoBrush);
    p.drawRect(frame);
    if (checked) {
        const QRectF in = frame.adjusted(frame.width() * 0.2, frame.height() * 0.2, -frame.width() * 0.2,
                                         -frame.height() * 0.2);
        QPainterPath tick;
        tick.moveTo(in.left(), in.top() + in.height() * 0.55);
        tick.lineTo(in.left() + in.width() * 0.4, in.bottom());
        tick.lineTo(in.right(), in.top());
        p.setPen(QPen(colour, std::max(w * 2, box.height() / 7), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tick);
    }
    p.restore();
}

QSize buttonPictureSize(const QSize& button, const QFontMetrics& fm, const QString& text)
{
    if (text.isEmpty()) {
        const int side = std::max(8, std::min(button.width(), button.height()) - 6);
        return QSize(side, side);
    }
    // Beside the text, within the button's frame and margins.
    const int room = button.width() - fm.horizontalAdvance(text) - 16;
    const int side = std::max(8, std::min(button.height() * 3 / 4, room));
    return QSize(side, side);
}

CheckBox::CheckBox(QWidget* parent, const QString& name, const QString& text) : QCheckBox(text, parent)
{
    setObjectName(name);
}

void CheckBox::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    QStyleOptionButton label = opt;
    label.rect = style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, this);
    p.drawControl(QStyle::CE_CheckBoxLabel, label);
    const QRect box = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, this);
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    drawCheckIndicator(p, QRectF(box), isChecked(), palette().color(group, QPalette::WindowText));
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = style()->subElementRect(QStyle::SE_CheckBoxFocusRect, &opt, this);
        p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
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

void CommandButton::keyPressEvent(QKeyEvent* e)
{
    // Enter presses the button that has the focus, as Space does (the
    // platform's own button takes only Space outside a dialog).
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (enter && !e->isAutoRepeat() && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && isEnabled()) {
        e->accept();
        click();
        return;
    }
    QPushButton::keyPressEvent(e);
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
    setIconSize(buttonPictureSize(size(), fontMetrics(), text()));
}

void PictureButton::resizeEvent(QResizeEvent* e)
{
    CommandButton::resizeEvent(e);
    setIconSize(buttonPictureSize(size(), fontMetrics(), text()));
}

// --- SingleLineEdit ----------------------------------------------------------

SingleLineEdit::SingleLineEdit(QWidget* parent, const QString& name, const QString& text) : QLineEdit(text, parent)
{
    setObjectName(name);
    // The system's field colours, whatever the window's own.
    useSystemColors(this, {QPalette::Base, QPalette::Text, QPalette::Highlight, QPalette::HighlightedText});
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
    // Raised by Enter or by the edit losing the focus, also to a move of the
    // focus made by a handler's code, which goes on whatever this event does.
    if (modified) runEvent(modified);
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
        // Raised by Qt's signal, also for a change made by a handler's code:
        // the event runs on its own, and that code goes on.
        if (selectionchanged && oldIndex != current_) runEvent([&] { selectionchanged(oldIndex, current_); });
    });
}

} // namespace rt
