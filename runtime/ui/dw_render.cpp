/*
 * Paints one object of one row into the rectangle r. paintObject is the way in: it checks
 * visibility, saves the painter, clips, and hands over by kind to the helpers, which set pen, font
 * and brush freely because the state is restored at the end. What to draw comes from the
 * Presenter, how to draw it from the PaintState: print or screen, selected, pressed, palette and
 * widget. Backgrounds are filled before text, so that order must stay.
 */
#include "dw_render.h"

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

void fillBackground(QPainter& p, const Presenter& pr, const ObjectDef& o, long row, const QRectF& r,
                    const PaintState& st)
{
    // On screen the selection replaces the object's own background. The condition must match the
    // one in textColour, or highlighted text could land on an ordinary background.
    if (st.selected && !st.print) {
        p.fillRect(r, st.palette.color(QPalette::Highlight));
        return;
    }
    if (auto bg = pr.background(o, row)) p.fillRect(r, *bg);
}

// The first source that applies wins: the selection's colour on screen, then the object's own
// colour for this row, then the default for the medium.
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
    p.setFont(font);
    p.setPen(colour);
    const QRectF inner = r.adjusted(pad, 0, -pad, 0);
    // The wrap test measures the font on the painter's device, so it holds at a printer's
    // resolution too: with a font height of 10, a box of 18 or more wraps and one of 17 stays on a
    // single line.
    int flags = int(align);
    // Boxes tall enough for two lines wrap their text (messages in reports).
    if (r.height() >= 1.8 * QFontMetricsF(font, p.device()).height()) flags |= Qt::TextWordWrap;
    else flags |= Qt::TextSingleLine;
    p.drawText(inner, flags, text);
}

void drawCheckBox(QPainter& p, const Presenter& pr, const ObjectDef& o, long row, const QRectF& r,
                  const PaintState& st)
{
    const bool on = pr.checked(o, row);
    const QFont font = pr.font(o);
    const double h = QFontMetricsF(font, p.device()).height();
    // The box is as high as the font but stays inside r: with a font height of 14, an r of height
    // 20 gives 14 and one of height 12 gives 10. Without a caption it is centred, otherwise it
    // sits 2 from the left edge.
    const double side = std::min(r.height() - 2, h);
    const QString caption = o.edit.checkText;
    const double left = caption.isEmpty() ? r.center().x() - side / 2 : r.left() + 2;
    const QRectF box(left, r.center().y() - side / 2, side, side);
    // The style needs a widget to draw for; on paper, or without one, a plain square with a cross
    // stands in.
    if (st.print || !st.widget) {
        p.setPen(QPen(textColour(pr, o, row, st), st.lineWidth));
        p.setBrush(Qt::NoBrush);
        p.drawRect(box);
        if (on) {
            p.drawLine(box.topLeft(), box.bottomRight());
            p.drawLine(box.topRight(), box.bottomLeft());
        }
    } else {
        QStyleOptionButton opt;
        opt.initFrom(st.widget);
        opt.rect = box.toRect();
        // This replaces the state taken over by initFrom, so the widget's own focus or hover does
        // not show in the box. The palette is replaced for the same reason below.
        opt.state = QStyle::State_Enabled | (on ? QStyle::State_On : QStyle::State_Off);
        opt.palette = st.palette;
        st.widget->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &p, st.widget);
    }
    if (!caption.isEmpty()) {
        // The gap of 4 already separates the caption from the box, hence the padding of 0.
        const QRectF textRect(box.right() + 4, r.top(), r.right() - box.right() - 4, r.height());
        drawText(p, caption, font, textColour(pr, o, row, st), Qt::AlignLeft | Qt::AlignVCenter, textRect, 0);
    }
}

void drawButton(QPainter& p, const Presenter& pr, const ObjectDef& o, long row, const QRectF& r,
                const PaintState& st)
{
    const QPixmap pic = picture(o.picture);
    const QString text = pr.text(o, row);
    if (!st.widget) return;
    QStyleOptionButton opt;
    opt.initFrom(st.widget);
    opt.rect = r.toRect();
    opt.state = QStyle::State_Enabled | (st.pressed ? QStyle::State_Sunken : QStyle::State_Raised);
    opt.palette = st.palette;
    // This case returns before the style draws, so there is no bevel to show a press; the
    // translucent black laid over picture and text does that instead.
    if (!pic.isNull() && !text.isEmpty()) {
        // A picture button: the picture fills the button, the text on top.
        p.drawPixmap(opt.rect, pic);
        drawText(p, text, pr.font(o), textColour(pr, o, row, st), Qt::AlignCenter, r, 2);
        if (st.pressed) p.fillRect(r, QColor(0, 0, 0, 60));
        return;
    }
    opt.text = text;
    if (!pic.isNull()) {
        opt.icon = QIcon(pic);
        // The icon keeps 3 free on each side of the shorter edge, but is at least 8: a 60 by 24
        // button gets 18 by 18.
        const int side = std::max(8, int(std::min(r.width(), r.height())) - 6);
        opt.iconSize = QSize(side, side);
    }
    st.widget->style()->drawControl(QStyle::CE_PushButton, &opt, &p, st.widget);
}

} // namespace

void paintObject(QPainter& p, const Presenter& pr, const ObjectDef& o, long row, const QRectF& r,
                 const PaintState& st)
{
    if (!pr.visible(o, row)) return;
    p.save();
    // A horizontal or vertical line may have a rectangle without height or width, and clipping to
    // that would hide it. For the other kinds the clip is intersected, so a clip set by the caller
    // still holds.
    if (o.kind != ObjectDef::Line && o.kind != ObjectDef::Rectangle) p.setClipRect(r, Qt::IntersectClip);
    // Print units vary with the resolution, so the padding there follows the height: 40 high gives
    // 2.
    const double pad = st.print ? r.height() * 0.05 : 2.0;
    switch (o.kind) {
    case ObjectDef::Line: {
        // Lines and rectangles take their colours straight from the Presenter, so a selected row
        // does not change them.
        QColor c = pr.textColor(o, row).value_or(defaultText(st));
        p.setPen(QPen(c, st.lineWidth));
        p.drawLine(r.topLeft(), r.bottomRight());
        break;
    }
    case ObjectDef::Rectangle: {
        // The frame's line lies inside the object's box.
        const double w = st.lineWidth;
        // A pen is centred on its path, so the path moves in by half the width: with a width of 2,
        // by 1 on each side.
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
            // A box of no real size draws the picture at its natural size; otherwise the picture
            // is stretched to r, without keeping its proportions.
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
