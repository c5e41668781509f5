#pragma once

#include "Color.h"
#include "Fonts.h"
#include "Picture.h"
#include "Units.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <variant>
#include <vector>

namespace report {

enum class HAlign { Left, Center, Right };

// What a laid-out page is made of; every position is in millimetres from the paper's top-left
// corner.
struct TextItem
{
    QRectF box;   // the text's line box; it is drawn from the box's top
    QString text; // one line
    FontSpec font;
    Color color = Color::black();
    HAlign align = HAlign::Left;
    // Drawn between the box's left and right edges only (a fixed-width field or label without
    // word wrap); nothing of it reaches the neighbouring columns. Not clipped vertically.
    bool clip = false;
};

struct LineItem
{
    QPointF from, to;
    double weightPoints = 0.75;
    Color color = Color::black();
};

struct RectItem
{
    QRectF box;
    Color fill;    // none: not filled
    Color outline; // none: no outline
    double outlinePoints = 0.75;
};

struct ImageItem
{
    QRectF box; // where the picture goes, already fitted
    Picture image;
};

using Primitive = std::variant<TextItem, LineItem, RectItem, ImageItem>;

struct Page
{
    QSizeF size;                  // mm
    int absoluteNo = 0;           // 1-based position in the report
    int pageNo = 0;               // the number printed on it (groups may restart it)
    std::vector<Primitive> items; // in drawing order
};

} // namespace report
