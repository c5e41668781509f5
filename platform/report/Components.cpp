/*
 * Turns the parts of a report band into drawing primitives in page millimetres. Each layout()
 * appends to `out`, backgrounds ahead of what lies on them, and returns the height it took, which
 * exceeds the placed height when wrapped text or nested content needs more. The text classes
 * differ in text(), which TextComponent::layout calls once and then measures, wraps and prints.
 * Regions and subreports hand their content back to the LayoutContext, which also supplies the
 * pipeline, sums, page number and locale.
 */
#include "Components.h"

#include "DisplayFormat.h"
#include "Layout.h"
#include "Pipeline.h"
#include "Report.h"

namespace report {

Mm TextComponent::layout(LayoutContext &context, const QRectF &placed,
                         std::vector<Primitive> &out) const
{
    const QString value = text(context);
    if (!wordWrap) {
        QRectF box = placed;
        if (autoSize()) {
            // The aligned edge stays put: a 20 mm text in a box from 10 to 60 mm covers 10 to 30
            // when left-aligned, 25 to 45 when centred and 40 to 60 when right-aligned.
            const Mm width = textMetrics::width(font, value);
            if (alignment == HAlign::Right)
                box.setLeft(box.right() - width);
            else if (alignment == HAlign::Center)
                box = QRectF(box.center().x() - width / 2, box.top(), width, box.height());
            else
                box.setWidth(width);
        }
        if (fill.isValid())
            out.push_back(RectItem{box, fill, {}, 0});
        // A fixed-width field or label prints inside its box only; a long name or a number too
        // wide for its column does not run over the next one.
        if (!value.isEmpty())
            out.push_back(TextItem{box, value, font, color, alignment, /*clip=*/true});
        return placed.height();
    }
    const QStringList lines = textMetrics::wrap(font, value, placed.width());
    const Mm lineHeight = textMetrics::lineHeight(font);
    // The box is a minimum: three lines of 5 mm in a 10 mm box take 15 mm, while a single line
    // still takes 10.
    const Mm height = std::max(placed.height(), lines.size() * lineHeight);
    if (context.cuts) {
        // Breaks are offered between lines only: three 5 mm lines placed at 100 mm give 105 and
        // 110.
        for (int i = 1; i < lines.size(); ++i) // a long memo may continue on the next page
            context.cuts->at.push_back(placed.top() + i * lineHeight);
    }
    if (fill.isValid())
        out.push_back(
            RectItem{QRectF(placed.topLeft(), QSizeF(placed.width(), height)), fill, {}, 0});
    for (int i = 0; i < lines.size(); ++i) {
        // A blank line prints nothing but keeps its space, since each line's position comes from
        // its index.
        if (lines[i].isEmpty())
            continue;
        const QRectF lineBox(placed.left(), placed.top() + i * lineHeight, placed.width(),
                             lineHeight);
        out.push_back(TextItem{lineBox, lines[i], font, color, alignment});
    }
    return height;
}

QString DataText::text(LayoutContext &context) const
{
    const Pipeline *source = pipeline ? pipeline : context.pipeline;
    // At the end of the pipeline there is no current row to read, so the field prints blank.
    if (!source || source->eof())
        return {};
    return DisplayFormat::format(m_reader.read(*source, field, context.generation), displayFormat,
                                 context.locale);
}

QString CalcField::text(LayoutContext &context) const
{
    return DisplayFormat::format(context.sum(*this), displayFormat, context.locale);
}

QString SystemVariable::text(LayoutContext &context) const
{
    switch (kind) {
    case Kind::PrintDateTime:
        return DisplayFormat::format(context.printDateTime, displayFormat, context.locale);
    case Kind::PageNumber:
        return QString::number(context.pageNo);
    }
    return {};
}

Mm Line::layout(LayoutContext &, const QRectF &placed, std::vector<Primitive> &out) const
{
    // The stroke lies inside the box, along the chosen edge.
    const Mm half = pointsToMm(weightPoints) / 2;
    // A 0.75 point stroke is about 0.26 mm thick, so its centre runs 0.13 mm inside the edge.
    QPointF from, to;
    switch (position) {
    case Position::Top:
        from = {placed.left(), placed.top() + half};
        to = {placed.right(), placed.top() + half};
        break;
    case Position::Bottom:
        from = {placed.left(), placed.bottom() - half};
        to = {placed.right(), placed.bottom() - half};
        break;
    case Position::Left:
        from = {placed.left() + half, placed.top()};
        to = {placed.left() + half, placed.bottom()};
        break;
    case Position::Right:
        from = {placed.right() - half, placed.top()};
        to = {placed.right() - half, placed.bottom()};
        break;
    }
    out.push_back(LineItem{from, to, weightPoints, color});
    return placed.height();
}

Mm Shape::layout(LayoutContext &, const QRectF &placed, std::vector<Primitive> &out) const
{
    out.push_back(RectItem{placed, fill, outline ? outlineColor : Color(), outlinePoints});
    return placed.height();
}

Mm Image::layout(LayoutContext &, const QRectF &placed, std::vector<Primitive> &out) const
{
    if (picture.isNull())
        return placed.height();
    QRectF target = placed;
    if (!stretch) {
        // A 400 by 200 picture in a 50 by 50 mm box becomes 50 by 25 mm; setSize() keeps the
        // top-left corner, so the free space is left below it.
        const QSizeF fitted =
            QSizeF(picture.width(), picture.height()).scaled(placed.size(), Qt::KeepAspectRatio);
        target.setSize(fitted);
    }
    out.push_back(ImageItem{target, picture});
    return placed.height();
}

Mm Region::layout(LayoutContext &context, const QRectF &placed, std::vector<Primitive> &out) const
{
    const bool framed = fill.isValid() || border;
    // An index rather than a reference: the content appended meanwhile can make the vector
    // reallocate.
    const size_t frameIndex = out.size();
    if (framed)
        out.push_back(RectItem{}); // drawn under the content, sized once the content is known
    const Mm height = context.layoutContainer(*this, placed.height(), placed.topLeft(), out);
    if (framed) {
        out[frameIndex] = RectItem{QRectF(placed.topLeft(), QSizeF(placed.width(), height)), fill,
                                   border ? borderColor : Color(), 0.75};
    }
    return height;
}

// Defined here, where Report is a complete type: the header only declares it, and the unique_ptr
// needs the full type to delete it.
SubReport::SubReport() : m_report(std::make_unique<Report>()) {}

SubReport::~SubReport() = default;

Mm SubReport::layout(LayoutContext &context, const QRectF &placed,
                     std::vector<Primitive> &out) const
{
    return context.layoutInline(*m_report, placed, out);
}

} // namespace report
