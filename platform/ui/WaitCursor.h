#pragma once

// The hourglass while a piece of work runs.

#include <QGuiApplication>

namespace ui {

// Shows the wait cursor (the hourglass) over the whole application for its lifetime; the
// cursor before comes back when it ends, also when the work fails.
class WaitCursor
{
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace ui
