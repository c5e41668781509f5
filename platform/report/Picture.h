#pragma once

// A picture of a report definition and of its laid-out pages: 8-bit red, green, blue and alpha
// per pixel (alpha not premultiplied), rows from the top. The pixels are shared between copies
// and never change once made, so a page keeps a picture without copying it and the PDF writer
// may read it on its own thread. Plain data, so the layout and the PDF writer need nothing of
// Qt's GUI module; the QPainter renderer wraps the same pixels in a QImage.

#include <QByteArrayView>
#include <cstdint>
#include <memory>
#include <vector>

namespace report {

class Picture
{
public:
    Picture() = default; // null: nothing to draw

    // `rgba` holds width × height × 4 bytes; throws std::invalid_argument otherwise.
    Picture(int width, int height, std::vector<uint8_t> rgba);

    // The picture of a Windows bitmap file (BMP): 1, 4 and 8 bits a pixel with their colour
    // table, also run-length encoded, 16, 24 and 32 bits a pixel, also with bit-field masks, rows
    // stored from the bottom or from the top, the old OS/2 header too. 32-bit pixels keep their
    // alpha only when an alpha mask names it. A null picture for anything else: a file cut
    // short, a size beyond kMaxPixels, a header that does not add up.
    static Picture fromBmp(QByteArrayView file);
    static constexpr int64_t kMaxPixels = int64_t(1) << 25; // 32 M pixels, 128 MB

    bool isNull() const { return !m_data; }
    int width() const { return m_data ? m_data->width : 0; }
    int height() const { return m_data ? m_data->height : 0; }
    const uint8_t *pixels() const { return m_data ? m_data->rgba.data() : nullptr; }
    size_t byteCount() const { return m_data ? m_data->rgba.size() : 0; }

    // Same size and pixels (a comparison of the memory, unless both share it).
    bool operator==(const Picture &other) const;
    bool sharesPixelsWith(const Picture &other) const { return m_data == other.m_data; }

private:
    struct Data
    {
        int width = 0, height = 0;
        std::vector<uint8_t> rgba;
    };
    std::shared_ptr<const Data> m_data;
};

} // namespace report
