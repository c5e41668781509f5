#pragma once

// A colour of a report definition and of its laid-out pages: red, green, blue and alpha in eight
// bits each, or none (a box without fill or outline). Plain data, so the layout and the PDF
// writer need nothing of Qt's GUI module; the QPainter renderer turns it into a QColor.

#include <algorithm>
#include <cstdint>

namespace report {

class Color
{
public:
    constexpr Color() = default; // none
    constexpr Color(int red, int green, int blue, int alpha = 255)
        : m_argb(uint32_t(channel(alpha)) << 24 | uint32_t(channel(red)) << 16 |
                 uint32_t(channel(green)) << 8 | uint32_t(channel(blue))),
          m_valid(true)
    {}

    static constexpr Color black() { return {0, 0, 0}; }
    static constexpr Color white() { return {255, 255, 255}; }

    constexpr bool isValid() const { return m_valid; }
    constexpr int red() const { return int(m_argb >> 16 & 0xFF); }
    constexpr int green() const { return int(m_argb >> 8 & 0xFF); }
    constexpr int blue() const { return int(m_argb & 0xFF); }
    constexpr int alpha() const { return int(m_argb >> 24); }
    constexpr uint32_t rgb() const { return m_argb & 0xFFFFFF; } // 0xRRGGBB
    constexpr uint32_t argb() const { return m_argb; }           // 0xAARRGGBB

    constexpr bool operator==(const Color &) const = default;

private:
    static constexpr int channel(int value) { return std::clamp(value, 0, 255); }

    uint32_t m_argb = 0;
    bool m_valid = false;
};

} // namespace report
