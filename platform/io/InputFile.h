#pragma once

// Reading a whole input file that comes from outside (a script, a settings file) without being
// led astray by what the name turns out to be: only a regular file is read (a FIFO would block
// the reader forever, a device like /dev/zero never ends), and never more than a limit.

#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace io {

// A file that cannot be read as an input; what() reads "cannot read FILE: it is not a regular
// file but a FIFO", "cannot read FILE: it is larger than 64 MB", ... errorNumber() is the
// system's errno when a system call failed (ENOENT for a missing file), else 0.
class ReadError : public std::runtime_error
{
public:
    explicit ReadError(const QString &message, int errorNumber = 0)
        : std::runtime_error(message.toStdString()), m_errno(errorNumber)
    {}
    QString message() const { return QString::fromUtf8(what()); }
    int errorNumber() const { return m_errno; }

private:
    int m_errno;
};

// The whole content of the regular file `path` (links followed), at most `maxBytes` bytes.
// Opening never waits (a FIFO is refused, not waited on). Throws ReadError naming the cause:
// missing, not permitted, not a regular file, over the limit, a read error.
QByteArray readRegularFile(const QString &path, qint64 maxBytes);

// Why a file of this st_mode is no regular file, as a message's cause ("it is a folder", "it is
// not a regular file but a FIFO", "... a character device"); empty for a regular file.
QString notRegularFileReason(unsigned mode);

// A size as people read it: "64 MB", "512 kB", "100 bytes".
QString sizeText(qint64 bytes);

} // namespace io
