// A progress line on the terminal, rewritten in place.
#include "ProgressLine.h"

#include <cstdio>
#include <unistd.h>

namespace host {

namespace {

// Keeps one line of standard error current by returning to its start and writing over it. show()
// does not limit its own rate, so callers ask due() first; without a terminal, due() is false and
// nothing is written. The last width and a timer link the calls, and clear() resets both.
constexpr qint64 kIntervalMs = 200;

} // namespace

ProgressLine::ProgressLine() : m_enabled(isatty(STDERR_FILENO) == 1) {}

ProgressLine::~ProgressLine()
{
    clear();
}

bool ProgressLine::due() const
{
    // An invalid timer means nothing is on display, so the first text is due at once.
    return m_enabled && (!m_shown.isValid() || m_shown.elapsed() >= kIntervalMs);
}

void ProgressLine::show(const QString &text)
{
    if (!m_enabled)
        return;
    // Blanks over what is left of a longer line before, so no escape sequence is needed.
    const int width = int(text.size());
    const QByteArray line =
        ('\r' + text + QString(qMax(0, m_width - width), QLatin1Char(' '))).toLocal8Bit();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    m_width = width;
    m_shown.start();
}

void ProgressLine::clear()
{
    if (!m_enabled || m_width == 0)
        return;
    const QByteArray blank = '\r' + QByteArray(m_width, ' ') + '\r';
    std::fwrite(blank.constData(), 1, size_t(blank.size()), stderr);
    std::fflush(stderr);
    m_width = 0;
    m_shown.invalidate();
}

QString durationText(qint64 ms)
{
    // Rounded before the unit is chosen: 59,600 ms becomes 60 seconds and reads "1 min 00 s".
    const qint64 seconds = (ms + 500) / 1000;
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1 min %2 s")
            .arg(seconds / 60)
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    // Leftover seconds are dropped: 3,725 s reads "1 h 02 min".
    return QStringLiteral("%1 h %2 min")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'));
}

} // namespace host
