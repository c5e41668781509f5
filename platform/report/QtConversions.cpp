#include "QtConversions.h"

#include <cstring>

namespace report {

QFont qtFont(const FontSpec &font, double scale)
{
    QFont f(installedFamily(font.family));
    f.setPointSizeF(font.pointSize * scale);
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    // Unhinted glyphs keep the same advance at every resolution, so measured widths hold on the
    // screen, the printer and in the PDF.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    return f;
}

QColor qtColor(const Color &color)
{
    if (!color.isValid())
        return {};
    return QColor(color.red(), color.green(), color.blue(), color.alpha());
}

Color colorOf(const QColor &color)
{
    if (!color.isValid())
        return {};
    const QColor rgb = color.toRgb();
    return Color(rgb.red(), rgb.green(), rgb.blue(), rgb.alpha());
}

QImage qtImage(const Picture &picture)
{
    if (picture.isNull())
        return {};
    // The image keeps a copy of the picture, and with it the pixels, until it goes.
    auto *owner = new Picture(picture);
    return QImage(
        picture.pixels(), picture.width(), picture.height(), picture.width() * 4,
        QImage::Format_RGBA8888, [](void *p) { delete static_cast<Picture *>(p); }, owner);
}

Picture pictureOf(const QImage &image)
{
    if (image.isNull())
        return {};
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    std::vector<uint8_t> pixels(size_t(rgba.width()) * size_t(rgba.height()) * 4);
    const size_t rowBytes = size_t(rgba.width()) * 4;
    for (int y = 0; y < rgba.height(); ++y)
        std::memcpy(pixels.data() + size_t(y) * rowBytes, rgba.constScanLine(y), rowBytes);
    return Picture(rgba.width(), rgba.height(), std::move(pixels));
}

} // namespace report
