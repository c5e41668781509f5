#pragma once

#include "Units.h"

#include <QString>
#include <QStringList>

namespace report {

// A font as a layout names it: the family may be a face that is not installed here ("Arial",
// "Verdana", "MS Sans Serif"); installedFamily() maps it onto the installed face with the same
// metrics.
struct FontSpec
{
    QString family = QStringLiteral("Arial");
    double pointSize = 8;
    bool bold = false;
    bool italic = false;
    bool underline = false;

    bool operator==(const FontSpec &) const = default;
};

// The installed family that stands in for a family named by a layout (unknown names pass).
QString installedFamily(const QString &family);

// Text measured in millimetres from the font files themselves, at a resolution fine enough to
// match what devices draw, and rounded as Qt's font engine rounds it: Qt draws on the screen and
// the printer what the layout measured.
namespace textMetrics {
Mm width(const FontSpec &font, QStringView text);
Mm lineHeight(const FontSpec &font); // distance from one line's top to the next
// Lines of `text` broken at word boundaries to fit `width`; line breaks and empty lines are
// kept; a word wider than the width is broken between characters.
QStringList wrap(const FontSpec &font, const QString &text, Mm width);
} // namespace textMetrics

} // namespace report
