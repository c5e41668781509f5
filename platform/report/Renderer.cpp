/*
 * Draws one laid-out page with QPainter. paint() visits the items in their stored order, so later
 * ones cover earlier ones, and PagePainter turns their millimetres into device coordinates shifted
 * by the origin. The same PagePainter serves the whole page, which lets it remember the last font
 * from one text to the next.
 */
#include "Renderer.h"

#include "Fonts.h"
#include "QtConversions.h"

#include <QPainter>

namespace report {

namespace {

Qt::Alignment alignmentOf(HAlign align)
{
    switch (align) {
    case HAlign::Center:
        return Qt::AlignHCenter;
    case HAlign::Right:
        return Qt::AlignRight;
    case HAlign::Left:
        break;
    }
    return Qt::AlignLeft;
}

class PagePainter
{
public:
    PagePainter(QPainter &painter, const MmToDevice &scale, const QPointF &origin)
        : p(painter), scale(scale), origin(origin)
    {}

    QPointF at(const QPointF &mm) const { return origin + scale.point(mm); }
    QRectF at(const QRectF &mm) const { return scale.rect(mm).translated(origin); }

    void operator()(const TextItem &item)
    {
        // Fonts change rarely from one text to the next; setting one costs a lookup.
        if (!hasFont || item.font != currentFont) {
            p.setFont(qtFont(item.font, scale.fontScale()));
            currentFont = item.font;
            hasFont = true;
        }
        p.setPen(qtColor(item.color));
        const QRectF box = at(item.box);
        // TextDontClip lets a text wider than its box run past the edges; where the item forbids
        // that, the clip below cuts it.
        const int flags =
            int(alignmentOf(item.align)) | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip;
        // Only a text wider than its box needs the clip (most fit, and a clip costs the PDF a
        // clipping path per text).
        if (!item.clip || textMetrics::width(item.font, item.text) <= item.box.width()) {
            p.drawText(box, flags, item.text);
            return;
        }
        // Between the box's left and right edges; the glyphs keep their full height.
        const double reach = box.height() + scale.px(textMetrics::lineHeight(item.font));
        // The font was set before save(), so restore() leaves it in place and currentFont still
        // matches the painter.
        p.save();
        // With a box 20 high and a line height of 16, reach is 36: the clip starts 36 above the
        // box and is 92 high. Intersecting keeps any clip the caller has set.
        p.setClipRect(QRectF(box.left(), box.top() - reach, box.width(), box.height() + 2 * reach),
                      Qt::IntersectClip);
        p.drawText(box, flags, item.text);
        p.restore();
    }

    void operator()(const LineItem &item)
    {
        QPen pen(qtColor(item.color), scale.pointsToPx(item.weightPoints));
        // Flat caps end the line at its two points; QPen's default square cap would add half the
        // line's width at each end.
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.drawLine(at(item.from), at(item.to));
    }

    void operator()(const RectItem &item)
    {
        if (item.outline.isValid())
            p.setPen(QPen(qtColor(item.outline), scale.pointsToPx(item.outlinePoints)));
        else
            p.setPen(Qt::NoPen);
        p.setBrush(item.fill.isValid() ? QBrush(qtColor(item.fill)) : QBrush(Qt::NoBrush));
        p.drawRect(at(item.box));
        p.setBrush(Qt::NoBrush);
    }

    void operator()(const ImageItem &item) { p.drawImage(at(item.box), qtImage(item.image)); }

private:
    QPainter &p;
    const MmToDevice &scale;
    QPointF origin;
    FontSpec currentFont;
    bool hasFont = false;
};

} // namespace

void Renderer::paint(const Page &page, QPainter &painter, const MmToDevice &scale,
                     const QPointF &origin)
{
    // Font, pen, brush and hints change below; the caller gets its painter state back at
    // restore().
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    PagePainter pagePainter(painter, scale, origin);
    for (const Primitive &item : page.items)
        std::visit(pagePainter, item);
    painter.restore();
}

} // namespace report
