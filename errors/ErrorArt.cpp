// The error dialog's background picture and icon, drawn with QPainter.
#include "errors/ErrorArt.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace errors {

namespace {

const QColor kNavy(0, 0, 128);
const QColor kSteel(58, 90, 150);
const QColor kFooter(238, 242, 248);

constexpr int kBandWidthPx = 10;
constexpr int kFooterHeightPx = 44;

} // namespace

// Paints back to front, the frame last, so that band and footer cannot cover the navy outline.
QPixmap backgroundPicture(const QSize &size)
{
    QPixmap picture(size);
    picture.fill(Qt::white);
    QPainter painter(&picture);

    QLinearGradient band(0, 0, 0, size.height());
    band.setColorAt(0, kSteel);
    band.setColorAt(1, kNavy);
    painter.fillRect(0, 0, kBandWidthPx, size.height(), band);

    // The footer starts right of the band so as not to cover it. At 479 by 208 it fills y 164 to
    // 207, behind the dialog's button at y 173 to 198.
    painter.fillRect(kBandWidthPx, size.height() - kFooterHeightPx, size.width() - kBandWidthPx,
                     kFooterHeightPx, kFooter);
    painter.setPen(QPen(QColor(210, 218, 232), 1));
    painter.drawLine(kBandWidthPx, size.height() - kFooterHeightPx, size.width(),
                     size.height() - kFooterHeightPx);

    painter.setPen(QPen(kNavy, 1));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel past the given width and height; without the -1 its
    // right and bottom edges would fall outside the picture.
    painter.drawRect(0, 0, size.width() - 1, size.height() - 1);
    return picture;
}

QPixmap errorIcon()
{
    constexpr int width = 53, height = 57, disc = 47;
    QPixmap icon(width, height);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);

    // Shadow under the disc.
    QRadialGradient shadow(width / 2.0, height - 5.0, width / 2.0);
    shadow.setColorAt(0, QColor(0, 0, 0, 70));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    // Spans y 47 to 55 and is drawn before the disc, which ends at y 48 and covers the overlap.
    painter.drawEllipse(QRectF(4, height - 10, width - 8, 8));

    // Centred across the width: (53 - 47) / 2 leaves 3 pixels on each side.
    const QRectF discBox((width - disc) / 2.0, 1, disc, disc);
    QLinearGradient fill(discBox.topLeft(), discBox.bottomLeft());
    fill.setColorAt(0, QColor(232, 86, 70));
    fill.setColorAt(1, QColor(170, 32, 28));
    painter.setBrush(fill);
    painter.setPen(QPen(QColor(140, 24, 20), 1));
    painter.drawEllipse(discBox);

    // The exclamation mark: a tapering bar and a dot.
    const double cx = discBox.center().x();
    QPainterPath bar;
    bar.moveTo(cx - 4.5, discBox.top() + 9);
    bar.lineTo(cx + 4.5, discBox.top() + 9);
    bar.lineTo(cx + 2.5, discBox.top() + 30);
    bar.lineTo(cx - 2.5, discBox.top() + 30);
    bar.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPath(bar);
    // The bar ends at y 31 and the dot, centred at y 38, begins at 34.4, which keeps a gap of 3.4
    // pixels.
    painter.drawEllipse(QPointF(cx, discBox.top() + 37), 3.6, 3.6);
    return icon;
}

} // namespace errors
