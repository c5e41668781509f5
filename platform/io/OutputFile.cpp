// Output files written beside their target and renamed into place when complete.
#include "OutputFile.h"

#include "InputFile.h"

#include <QDir>
#include <QFile>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace io {

namespace {

// Temporary files a signal handler may still have to remove, or rename into place once
// commitAll has started renaming them. Fixed storage: the handler can neither allocate nor lock.
enum SlotState : int { Free, Claimed, Temporary, Renaming };
constexpr int kSlots = 16;
constexpr int kPathMax = 4096;
std::array<std::atomic<int>, kSlots> slotState{};
std::array<std::array<char, kPathMax>, kSlots> slotTemp{};
std::array<std::array<char, kPathMax>, kSlots> slotTarget{};

// Takes a slot for a temporary file before the file exists: `pattern` (ending in XXXXXX) and
// the target are copied in, and the caller lets mkostemp fill in the slot's own copy, so that a
// signal at any moment finds the name of every file made. -1 when the names are too long or
// more than kSlots outputs are open (still correct, only not removed on a signal).
int reserveSlot(const QByteArray &pattern, const QByteArray &target)
{
    if (pattern.size() >= kPathMax || target.size() >= kPathMax)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = Free;
        if (!slotState[i].compare_exchange_strong(expected, Claimed))
            continue;
        std::memcpy(slotTemp[i].data(), pattern.constData(), size_t(pattern.size()) + 1);
        std::memcpy(slotTarget[i].data(), target.constData(), size_t(target.size()) + 1);
        slotState[i].store(Temporary);
        return i;
    }
    return -1;
}

void releaseSlot(int slot)
{
    if (slot >= 0)
        slotState[slot].store(Free);
}

extern "C" void removeTemporariesAndDie(int signo)
{
    for (int i = 0; i < kSlots; ++i) {
        const int state = slotState[i].load();
        if (state == Renaming)
            ::rename(slotTemp[i].data(), slotTarget[i].data());
        else if (state == Temporary)
            ::unlink(slotTemp[i].data());
    }
    std::signal(signo, SIG_DFL);
    std::raise(signo);
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// The folder part of a path as the system reads it (no lexical clean-up: "link/.." must stay
// what the kernel makes of it).
QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// The end of the chain of symbolic links that starts at `path`, a relative link read from the
// folder of the link that holds it; `path` itself when it is no link, and the name a file not
// there yet will be made under. Throws WriteError (for the output `given`) when the links go
// round in a circle or one cannot be read.
QByteArray chainEnd(QByteArray path, const QString &given)
{
    constexpr int kMaxLinks = 40; // as the kernel allows in one path
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat st;
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path; // a file, or nothing yet: created under this name
        QByteArray link(kPathMax, Qt::Uninitialized);
        const ssize_t n = ::readlink(path.constData(), link.data(), size_t(link.size()));
        if (n < 0 || n >= link.size())
            throw WriteError(QStringLiteral("cannot write %1: %2")
                                 .arg(QDir::toNativeSeparators(given),
                                      describeError(n < 0 ? errno : ENAMETOOLONG)),
                             n < 0 ? errno : ENAMETOOLONG);
        link.truncate(n);
        path = link.startsWith('/') ? link : folderOf(path) + '/' + link;
    }
    throw WriteError(QStringLiteral("cannot write %1: %2")
                         .arg(QDir::toNativeSeparators(given), describeError(ELOOP)),
                     ELOOP);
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
    case ELOOP:
        cause = "its symbolic links go round in a circle";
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

QString unfitTargetReason(const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("no file name");
    QByteArray final;
    try {
        final = chainEnd(encoded(path), path);
    } catch (const WriteError &e) {
        return describeError(e.errorNumber());
    }
    struct stat st;
    if (::stat(final.constData(), &st) != 0)
        return {}; // nothing there yet (a missing folder is told when the output starts)
    return notRegularFileReason(st.st_mode);
}

OutputFile::OutputFile(const QString &target)
{
    if (target.isEmpty())
        throw WriteError(QStringLiteral("cannot write an output without a file name"), ENOENT);
    // A link is followed to the end of its chain: the file it names is the one replaced, as an
    // editor would, and the links stay links.
    const QByteArray final = chainEnd(encoded(target), target);
    m_target = QFile::decodeName(final);

    struct stat st;
    const bool exists = ::stat(final.constData(), &st) == 0;
    if (exists) {
        if (const QString problem = notRegularFileReason(st.st_mode); !problem.isEmpty())
            throw WriteError(QStringLiteral("cannot write %1: %2")
                                 .arg(QDir::toNativeSeparators(m_target), problem),
                             S_ISDIR(st.st_mode) ? EISDIR : 0);
        m_mode = st.st_mode & 07777;
    } else {
        // mkostemp creates 0600; a new output gets the usual mode, and a replaced one its own.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        m_mode = 0666 & ~mask;
    }

    const qsizetype slash = final.lastIndexOf('/');
    const QByteArray pattern = folderOf(final) + "/." + final.mid(slash + 1) + ".XXXXXX";
    m_slot = reserveSlot(pattern, final);
    QByteArray local = pattern;
    char *name = m_slot >= 0 ? slotTemp[m_slot].data() : local.data();
    m_fd = ::mkostemp(name, O_CLOEXEC);
    if (m_fd < 0) {
        const int error = errno;
        releaseSlot(m_slot);
        m_slot = -1;
        fail(error);
    }
    m_temp = QFile::decodeName(QByteArray(name));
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

void OutputFile::rename()
{
    if (::rename(encoded(m_temp).constData(), encoded(m_target).constData()) != 0)
        fail(errno);
    m_committed = true;
    releaseSlot(m_slot);
    m_slot = -1;
}

void OutputFile::commit()
{
    commitAll({this});
}

void OutputFile::commitAll(std::initializer_list<OutputFile *> files)
{
    for (OutputFile *file : files) {
        if (!file || file->m_committed)
            continue;
        file->finish();
        // The mode only now: a library that writes the file by name (after finish) needs to
        // write it, and a replaced read-only file keeps its mode. A file system without modes
        // (a memory stick's) refuses, which changes nothing that matters.
        ::chmod(encoded(file->m_temp).constData(), mode_t(file->m_mode));
    }
    // Every file is complete: from here a signal completes the renames instead of undoing them.
    // The files are marked with the signals held back, so that a signal never finds one marked
    // and another not (it would rename the one and remove the other, splitting the set).
    sigset_t held, previous;
    sigemptyset(&held);
    for (int signo : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&held, signo);
    ::pthread_sigmask(SIG_BLOCK, &held, &previous);
    for (OutputFile *file : files)
        if (file && !file->m_committed && file->m_slot >= 0)
            slotState[file->m_slot].store(Renaming);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    for (OutputFile *file : files)
        if (file && !file->m_committed)
            file->rename();
}

void OutputFile::removeTemporariesOnSignal()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = removeTemporariesAndDie;
    // A second signal while the handler runs waits for it: the renames it completes are not cut
    // short.
    sigemptyset(&action.sa_mask);
    for (int signo : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&action.sa_mask, signo);
    for (int signo : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signo, &action, nullptr);
}

} // namespace io
