#pragma once

// Progress of long work on the terminal: one line on standard error, rewritten in place a few
// times a second. Only when standard error is a terminal: nothing of it reaches a log or a pipe.
#include <QElapsedTimer>
#include <QString>

namespace host {

class ProgressLine
{
public:
    ProgressLine();
    ~ProgressLine(); // clears the line
    ProgressLine(const ProgressLine &) = delete;
    ProgressLine &operator=(const ProgressLine &) = delete;

    bool enabled() const { return m_enabled; }
    // Whether a new text is due: the line is on and none was shown in the last fifth of a
    // second (a caller makes the text only then).
    bool due() const;
    // Shows the text in place of the line shown before.
    void show(const QString &text);
    // Blanks the line, before other output reaches the terminal.
    void clear();

private:
    bool m_enabled;
    int m_width = 0; // characters of the line shown, 0 when none is
    QElapsedTimer m_shown;
};

// "1 min 05 s", "42 s": a duration for people.
QString durationText(qint64 ms);

} // namespace host
