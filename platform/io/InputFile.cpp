// Reading whole input files: regular files only, with a size limit.
#include "InputFile.h"

#include "OutputFile.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace io {

namespace {

// A system call's failure as a reader is told it: a missing name is a missing file here, not a
// missing folder as for an output.
QString causeOf(int errorNumber)
{
    if (errorNumber == ENOENT)
        return QStringLiteral("the file does not exist (%1)")
            .arg(QString::fromLocal8Bit(std::strerror(errorNumber)));
    return describeError(errorNumber);
}

class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

QString notRegularFileReason(unsigned mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return QStringLiteral("it is a folder");
    const char *kind = S_ISFIFO(mode)   ? "a FIFO"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "a special file";
    return QStringLiteral("it is not a regular file but %1").arg(QLatin1String(kind));
}

QString sizeText(qint64 bytes)
{
    if (bytes >= (qint64(1) << 20) && bytes % (qint64(1) << 20) == 0)
        return QStringLiteral("%1 MB").arg(bytes >> 20);
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QStringLiteral("%1 kB").arg(bytes >> 10);
    return QStringLiteral("%1 bytes").arg(bytes);
}

QByteArray readRegularFile(const QString &path, qint64 maxBytes)
{
    const QString shown = QDir::toNativeSeparators(path);
    const auto fail = [&shown](const QString &cause, int errorNumber = 0) {
        throw ReadError(QStringLiteral("cannot read %1: %2").arg(shown, cause), errorNumber);
    };
    const auto failed = [&fail] { // the system call's failure, errno read before anything else
        const int errorNumber = errno;
        fail(causeOf(errorNumber), errorNumber);
    };
    if (path.isEmpty())
        fail(QStringLiteral("no file name"));
    // O_NONBLOCK: opening a FIFO without a writer would otherwise wait for one.
    const Descriptor fd(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0)
        failed();
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        failed();
    if (const QString problem = notRegularFileReason(st.st_mode); !problem.isEmpty())
        fail(problem);
    const QString tooLarge =
        QStringLiteral("it is larger than %1, the most it may hold").arg(sizeText(maxBytes));
    if (st.st_size > maxBytes)
        fail(tooLarge);

    // The size may change while reading: read to the end, never past the limit.
    QByteArray bytes;
    bytes.reserve(qsizetype(st.st_size));
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failed();
        }
        if (n == 0)
            break;
        if (bytes.size() + n > maxBytes)
            fail(tooLarge);
        bytes.append(chunk, n);
    }
    return bytes;
}

} // namespace io
