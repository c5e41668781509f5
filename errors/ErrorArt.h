#pragma once

// The error dialog's two pictures, drawn rather than shipped: the background that fills the
// dialog and the icon above the message.

#include <QPixmap>
#include <QSize>

namespace errors {

// White, with a navy frame, a navy band down the left edge and a pale footer strip for the
// button.
QPixmap backgroundPicture(const QSize &size);

// A red disc with a white exclamation mark and a soft shadow, 53 by 57 pixels.
QPixmap errorIcon();

} // namespace errors
