/*
 * Turns a resolution and a zoom into pixels per millimetre: 96 dpi at zoom 1 gives 96 / 25.4,
 * about 3.78.
 */
#include "Units.h"

#include <QPaintDevice>

namespace report {

MmToDevice::MmToDevice(const QPaintDevice &device, double zoom)
    : MmToDevice(device.logicalDpiY(), zoom)
{}

MmToDevice::MmToDevice(double dotsPerInch, double zoom)
    : m_pixelsPerMm(dotsPerInch * zoom / mmPerInch), m_fontScale(zoom)
{}

QRectF MmToDevice::rect(const QRectF &mm) const
{
    return {point(mm.topLeft()), point(mm.bottomRight())};
}

} // namespace report
