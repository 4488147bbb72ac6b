/*
 * Paints one object of a data object into a given box. paintObject is the way in: it drops an
 * object that is not visible on the row and hands the others, by kind, to the helpers. These take
 * text, font, colours and check state from the Presenter, and selection, palette and line width
 * from the PaintState. The code keeps no state of its own, so a grid cell, a band and a printed
 * page can share it. fitWhole and isAmountText keep numbers readable in narrow boxes and can be
 * called on their own.
 */
#include "dw_render.h"

#include "runtime/ui/controls.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace rt::dw {

namespace {

QColor defaultText(const PaintState& st)
{
    return st.print ? QColor(Qt::black) : st.palette.color(st.textRole);
}

// On the screen the selection wins over the object's own background; a printed page ignores it.
// With neither, nothing is filled and what was painted under the box shows through.
void fillBackground(QPainter& p, const Presenter& pr, const ObjectDef& o, long row, const QRectF& r,
                    const PaintState& st)
{
    if (st.selected && !st.print) {
        p.fillRect(r, st.palette.color(QPalette::Highlight));
        return;
    }
    if (auto bg = pr.background(o, row)) p.fillRect(r, *bg);
}

// The selection test must stay the same as in fillBackground, so that highlighted text goes with
// the highlight fill.
QColor textColour(const Presenter& pr, const ObjectDef& o, long row, const PaintState& st)
{
    if (st.selected && !st.print) return st.palette.color(QPalette::HighlightedText);
    if (auto c = pr.textColor(o, row)) return *c;
    return defaultText(st);
}

void drawText(QPainter& p, const QString& text, const QFont& font, const QColor& colour,
              Qt::Alignment align, const QRectF& r, double pad)
{
    if (text.isEmpty()) return;
    int flags = int(align);
    QFont shown = font;
    // Boxes tall enough for two lines wrap their text (messages in reports).
    if (r.height() >= 1.8 * QFontMetricsF(font, p.device()).height()) {
        flags |= Qt::TextWordWrap;
    } else {
        flags |= Qt::TextSingleLine;
        // A cut word can still be recognised, but a cut number reads as another number, so only
        // amounts shrink. Other text keeps its font and is cut by the clip set in paintObject.
        if (isAmountText(text)) {
            const TextFit fit = fitWhole(text, font, pad, r.width(), p.device());
            shown = fit.font;
            pad = fit.pad;
        }
    }
    p.setFont(shown);
    p.setPen(colour);
    p.drawText(r.adjusted(pad, 0, -pad, 0), flags, text);
}

void drawCheckBox(QPainter& p, const Presenter& pr, const ObjectDef& o, long row, const QRectF& r,
                  const PaintState& st)
{
    const bool on = pr.checked(o, row);
    const QFont font = pr.font(o);
    const double h = QFontMetricsF(font, p.device()).height();
    // The side follows the font but leaves room in a low row: a font height of 20 gives 17, and a
    // box 16 high limits that to 14.
    const double side = std::min(r.height() - 2, h * 0.85);
    const QString caption = o.edit.checkText;
    const double left = caption.isEmpty() ? r.center().x() - side / 2 : r.left() + 2;
    const QRectF box(left, r.center().y() - side / 2, side, side);
    // The indicator in the column's text colour, so that it shows on the
    // background the row stands on.
    const QColor colour = textColour(pr, o, row, st);
    drawCheckIndicator(p, box, on, colour, st.lineWidth);
    if (!caption.isEmpty()) {
        const double gap = side / 3;
        const QRectF textRect(box.right() + gap, r.top(), r.right() - box.right() - gap, r.height());
        drawText(p, caption, font, colour, Qt::AlignLeft | Qt::AlignVCenter, textRect, 0);
    }
}

void drawButton(QPainter& p, const Presenter& pr, const ObjectDef& o, long row, const QRectF& r,
                const PaintState& st)
{
    if (!st.widget) return;
    const QPixmap pic = picture(o.picture);
    const QString text = pr.text(o, row);
    QStyleOptionButton opt;
    opt.initFrom(st.widget);
    opt.rect = r.toRect();
    // These fields must be set after initFrom, which fills them from the whole view: its focus or
    // hover would otherwise show on the button.
    opt.state = QStyle::State_Enabled | (st.pressed ? QStyle::State_Sunken : QStyle::State_Raised);
    opt.palette = st.palette;
    if (auto c = pr.textColor(o, row)) opt.palette.setColor(QPalette::ButtonText, *c);
    opt.fontMetrics = QFontMetrics(pr.font(o));
    opt.text = text;
    // A picture with a text: the picture at the left, the text beside it,
    // as on the picture buttons of the windows.
    if (!pic.isNull()) {
        opt.icon = QIcon(pic);
        opt.iconSize = buttonPictureSize(opt.rect.size(), opt.fontMetrics, text);
    }
    // The style option carries only font metrics, so the painter needs the font itself to draw the
    // text with it.
    p.setFont(pr.font(o));
    st.widget->style()->drawControl(QStyle::CE_PushButton, &opt, &p, st.widget);
}

} // namespace

// At least one digit is required: "(1,250.00)" and "-5 %" pass, "--" and an empty text do not, and
// "12 kg" fails at the k.
bool isAmountText(const QString& text)
{
    bool digit = false;
    for (const QChar c : text) {
        if (c.isDigit()) digit = true;
        else if (!QStringLiteral(".,-+$% ()").contains(c)) return false;
    }
    return digit;
}

// Margins are given up before size. Text 96 wide with pad 2 in a box of 98 misses the 94 left
// between the margins, but fits with none. Text 120 wide in a box of 100 needs about four steps,
// to some 81 % of its size.
TextFit fitWhole(const QString& text, const QFont& font, double pad, double width, QPaintDevice* device)
{
    TextFit fit{font, pad};
    const auto advance = [&](const QFont& f) { return QFontMetricsF(f, device).horizontalAdvance(text); };
    if (advance(font) <= width - 2 * pad) return fit;
    fit.pad = 0;
    if (advance(font) <= width) return fit;
    // Smaller by steps of 5 %, down to a fifth of the size.
    const bool points = font.pointSizeF() > 0;
    const double size = points ? font.pointSizeF() : double(font.pixelSize());
    for (double s = size * 0.95; s >= size / 5; s *= 0.95) {
        if (points) fit.font.setPointSizeF(s);
        else fit.font.setPixelSize(std::max(1, int(s)));
        if (advance(fit.font) <= width) return fit;
    }
    // No step was enough: the smallest font tried comes back without margins.
    return fit;
}

void paintObject(QPainter& p, const Presenter& pr, const ObjectDef& o, long row, const QRectF& r,
                 const PaintState& st)
{
    if (!pr.visible(o, row)) return;
    p.save();
    // The box of a level or upright line may have no height or no width, and a clip to it would
    // hide the line. For the others the clip is intersected, so that one set by the caller, such
    // as the area between header and footer, still holds.
    if (o.kind != ObjectDef::Line && o.kind != ObjectDef::Rectangle) p.setClipRect(r, Qt::IntersectClip);
    // Fields keep their text off their edges; a text object starts at its
    // box, which is sized to hold it.
    const double pad = o.kind == ObjectDef::Text ? 0.0 : st.print ? r.height() * 0.05 : 2.0;
    switch (o.kind) {
    case ObjectDef::Line: {
        QColor c = pr.textColor(o, row).value_or(defaultText(st));
        p.setPen(QPen(c, st.lineWidth));
        p.drawLine(r.topLeft(), r.bottomRight());
        break;
    }
    case ObjectDef::Rectangle: {
        // The frame's line lies inside the object's box.
        const double w = st.lineWidth;
        const QRectF frame = r.adjusted(w / 2, w / 2, -w / 2, -w / 2);
        if (auto bg = pr.background(o, row)) p.fillRect(frame, *bg);
        p.setPen(QPen(pr.textColor(o, row).value_or(defaultText(st)), w));
        p.setBrush(Qt::NoBrush);
        p.drawRect(frame);
        break;
    }
    case ObjectDef::Picture: {
        const QPixmap pic = picture(o.picture);
        if (!pic.isNull()) {
            if (r.width() <= 1 || r.height() <= 1) p.drawPixmap(r.topLeft(), pic);
            else p.drawPixmap(r, pic, QRectF(pic.rect()));
        }
        break;
    }
    case ObjectDef::Button:
        if (!st.print) drawButton(p, pr, o, row, r, st);
        break;
    case ObjectDef::Column:
        fillBackground(p, pr, o, row, r, st);
        if (o.edit.kind == EditStyle::CheckBox) drawCheckBox(p, pr, o, row, r, st);
        else drawText(p, pr.text(o, row), pr.font(o), textColour(pr, o, row, st), pr.alignment(o), r, pad);
        break;
    case ObjectDef::Compute:
    case ObjectDef::Text:
        fillBackground(p, pr, o, row, r, st);
        drawText(p, pr.text(o, row), pr.font(o), textColour(pr, o, row, st), pr.alignment(o), r, pad);
        break;
    }
    p.restore();
}

} // namespace rt::dw
