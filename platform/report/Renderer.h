#pragma once

#include "PageModel.h"
#include "Units.h"

class QPainter;

namespace report {

// Paints a laid-out page on any device: the screen viewer, the printer, the PDF writer.
// `scale` converts the page's millimetres to the painter's coordinates; `origin` is where the
// paper's top-left corner goes, in those coordinates.
class Renderer
{
public:
    static void paint(const Page &page, QPainter &painter, const MmToDevice &scale,
                      const QPointF &origin = QPointF());
};

} // namespace report
