#pragma once

#include <QPointF>
#include <QRectF>

class QPaintDevice;

namespace report {

// Every measurement of a definition and of the page model is in millimetres; `Mm` says so in
// signatures. Points appear only for font sizes and line weights.
using Mm = double;

constexpr double mmPerInch = 25.4;
constexpr double pointsPerInch = 72.0;

constexpr Mm pointsToMm(double points)
{
    return points * mmPerInch / pointsPerInch;
}
constexpr double mmToPoints(Mm mm)
{
    return mm * pointsPerInch / mmPerInch;
}

// The one place where millimetres become device pixels: the device's resolution times a zoom.
// Fonts are sized in points against the device's logical resolution, so fontScale() corrects
// them when the page is drawn at another scale than the device's own (screen zoom).
class MmToDevice
{
public:
    // The device's logical resolution (the unit of QPainter coordinates on it) times zoom.
    explicit MmToDevice(const QPaintDevice &device, double zoom = 1.0);
    MmToDevice(double dotsPerInch, double zoom);

    double pixelsPerMm() const { return m_pixelsPerMm; }
    double px(Mm mm) const { return mm * m_pixelsPerMm; }
    QPointF point(const QPointF &mm) const { return mm * m_pixelsPerMm; }
    QRectF rect(const QRectF &mm) const;
    double fontScale() const { return m_fontScale; }
    double pointsToPx(double points) const { return px(pointsToMm(points)); }

private:
    double m_pixelsPerMm;
    double m_fontScale;
};

} // namespace report
