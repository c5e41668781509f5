#pragma once

// The page model's fonts, colours and pictures in Qt's terms, for what draws pages with
// QPainter (the renderer, the screen viewer, the printer) and for code that makes pictures with
// Qt.

#include "Color.h"
#include "Fonts.h"
#include "Picture.h"

#include <QColor>
#include <QFont>
#include <QImage>

namespace report {

// The installed face of `font` at its point size times `scale`, unhinted and unkerned, so a text
// has the width the layout measured on every device.
QFont qtFont(const FontSpec &font, double scale = 1.0);

QColor qtColor(const Color &color); // an invalid QColor for none
Color colorOf(const QColor &color); // none for an invalid QColor

// A QImage over the picture's own pixels (no copy); null for a null picture.
QImage qtImage(const Picture &picture);
Picture pictureOf(const QImage &image); // null for a null image

} // namespace report
