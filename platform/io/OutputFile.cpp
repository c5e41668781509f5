// Output files written beside their target and renamed into place when complete.
#include "OutputFile.h"

#include <QDir>
#include <QFileInfo>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace io {

namespace {

// Temporary names a signal handler may still have to remove. Fixed storage: the handler can
// neither allocate nor lock.
constexpr int kSlots = 16;
constexpr int kPathMax = 4096;
std::array<std::atomic<bool>, kSlots> slotUsed{};
std::array<std::array<char, kPathMax>, kSlots> slotPath{};

int registerTemporary(const QByteArray &path)
{
    if (path.size() >= kPathMax)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (slotUsed[i].compare_exchange_strong(expected, true)) {
            std::memcpy(slotPath[i].data(), path.constData(), size_t(path.size()) + 1);
            return i;
        }
    }
    return -1; // more than kSlots open outputs: still correct, only not removed on a signal
}

void releaseSlot(int slot)
{
    if (slot >= 0)
        slotUsed[slot].store(false);
}

extern "C" void removeTemporariesAndDie(int signo)
{
    for (int i = 0; i < kSlots; ++i)
        if (slotUsed[i].load())
            ::unlink(slotPath[i].data());
    std::signal(signo, SIG_DFL);
    std::raise(signo);
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

} // namespace

QString describeError(int errorNumber)
{
    const char *cause = nullptr;
    switch (errorNumber) {
    case ENOENT:
        cause = "the folder does not exist";
        break;
    case ENOTDIR:
        cause = "a part of the path is not a folder";
        break;
    case EACCES:
    case EPERM:
        cause = "permission denied";
        break;
    case EROFS:
        cause = "read-only file system";
        break;
    case ENOSPC:
    case EDQUOT:
        cause = "disk full";
        break;
    case EFBIG:
        cause = "file too large";
        break;
    case EISDIR:
        cause = "it is a folder";
        break;
    case ENAMETOOLONG:
        cause = "the name is too long";
        break;
    case EIO:
        cause = "input/output error";
        break;
    default:
        return QString::fromLocal8Bit(std::strerror(errorNumber));
    }
    return QStringLiteral("%1 (%2)").arg(QLatin1String(cause),
                                         QString::fromLocal8Bit(std::strerror(errorNumber)));
}

bool sameFile(const QString &a, const QString &b)
{
    struct stat sa, sb;
    if (::stat(encoded(a).constData(), &sa) != 0 || ::stat(encoded(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

OutputFile::OutputFile(const QString &target)
{
    // A link is followed: the file it names is the one replaced, as an editor would.
    const QFileInfo info(target);
    m_target = info.isSymLink() ? info.symLinkTarget() : target;
    const QFileInfo finalInfo(m_target);
    if (m_target.isEmpty())
        throw WriteError(QStringLiteral("cannot write an output without a file name"), ENOENT);
    if (finalInfo.isDir())
        fail(EISDIR);

    const QString dir = finalInfo.absolutePath();
    QByteArray pattern = encoded(dir + QLatin1Char('/') + QLatin1Char('.') + finalInfo.fileName() +
                                 QLatin1String(".XXXXXX"));
    m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd < 0)
        fail(errno);
    m_temp = QFile::decodeName(pattern);
    m_slot = registerTemporary(pattern);

    // mkostemp creates 0600; the output gets the target's mode, or the usual one for a new file.
    struct stat st;
    mode_t mode;
    if (::stat(encoded(m_target).constData(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(m_fd, mode);
}

OutputFile::~OutputFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_committed && !m_temp.isEmpty())
        ::unlink(encoded(m_temp).constData());
    releaseSlot(m_slot);
}

void OutputFile::fail(int errorNumber) const
{
    throw WriteError(QStringLiteral("cannot write %1: %2")
                         .arg(QDir::toNativeSeparators(m_target), describeError(errorNumber)),
                     errorNumber);
}

void OutputFile::write(const char *data, qint64 size)
{
    if (m_fd < 0)
        throw std::logic_error("OutputFile::write after finish");
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        data += n;
        size -= n;
        m_written += n;
    }
}

void OutputFile::finish()
{
    if (m_fd < 0)
        return;
    const int fd = m_fd;
    m_fd = -1;
    // Delayed allocation can report a full disk only at fsync or close, so both are checked.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        const int err = errno;
        ::close(fd);
        fail(err);
    }
    if (::close(fd) != 0 && errno != EINTR)
        fail(errno);
}

void OutputFile::commit()
{
    if (m_committed)
        return;
    finish();
    if (::rename(encoded(m_temp).constData(), encoded(m_target).constData()) != 0)
        fail(errno);
    m_committed = true;
    releaseSlot(m_slot);
    m_slot = -1;
}

void OutputFile::commitAll(std::initializer_list<OutputFile *> files)
{
    for (OutputFile *file : files)
        if (file)
            file->finish();
    for (OutputFile *file : files)
        if (file)
            file->commit();
}

void OutputFile::removeTemporariesOnSignal()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = removeTemporariesAndDie;
    sigemptyset(&action.sa_mask);
    for (int signo : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signo, &action, nullptr);
}

} // namespace io
