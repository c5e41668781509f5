#pragma once

// Output files that are never seen half-written. An OutputFile is written under a temporary name
// in its target's folder and renamed over the target only when complete: a failure, a full disk
// or a killed process leaves the previous file (or none) under the final name. Every write,
// flush and close is checked, and a failure names its cause in plain words.
//
// The target is the file at the end of the name's chain of symbolic links (the links stay and
// the file they name is replaced); a target that exists and is not a regular file (a folder, a
// FIFO, a device, a socket) is refused. A replaced file keeps its mode, a read-only one included:
// replacing needs a writable folder, as with every other output.

#include <QString>
#include <initializer_list>
#include <stdexcept>

namespace io {

// A failed file operation; what() reads "cannot write FILE: disk full (No space left on
// device)". The errno value is kept for callers that decide on it (0 when no system call failed).
class WriteError : public std::runtime_error
{
public:
    WriteError(const QString &message, int errorNumber)
        : std::runtime_error(message.toStdString()), m_errno(errorNumber)
    {}
    int errorNumber() const { return m_errno; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    int m_errno;
};

// The cause behind an errno value in words a user acts on ("the folder does not exist",
// "permission denied", "read-only file system", "disk full", ...), followed by the system's
// own text in parentheses.
QString describeError(int errorNumber);

// True when both names reach the same existing file (same device and inode), whatever their
// spelling, links included.
bool sameFile(const QString &a, const QString &b);

// Why an output cannot go to `path`, as the cause a message names after "cannot write FILE: "
// ("it is a folder", "it is not a regular file but a FIFO", ...); an empty text when it can (a
// regular file, or nothing yet). Links are followed to the end of their chain.
QString unfitTargetReason(const QString &path);

class OutputFile
{
public:
    // Creates the temporary file beside the final target; throws WriteError naming the cause
    // when the folder is missing or not writable, or when the target is not a regular file.
    explicit OutputFile(const QString &target);
    // Removes the temporary file unless it was committed.
    ~OutputFile();

    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // The file that commit() replaces (links followed).
    const QString &target() const { return m_target; }
    // The temporary file. A library that writes by file name writes here, after finish().
    const QString &tempPath() const { return m_temp; }

    // Appends bytes; throws WriteError (disk full, I/O error) and discards nothing silently.
    void write(const char *data, qint64 size);
    void write(const QByteArray &bytes) { write(bytes.constData(), bytes.size()); }
    qint64 size() const { return m_written; }

    // Flushes to the disk and closes the temporary file, checked. Idempotent.
    void finish();
    // finish(), gives the temporary file the target's mode, then renames it over the target.
    void commit();
    // Finishes every file first and renames them only when all are complete, so a run with
    // several outputs writes all of them or none. The renames follow one another: a SIGINT,
    // SIGTERM or SIGHUP arriving between them (with removeTemporariesOnSignal) completes the
    // remaining ones before the process ends; only a SIGKILL or a power failure in that instant
    // can leave a new file beside the previous one of another output.
    static void commitAll(std::initializer_list<OutputFile *> files);

    // Removes the temporary files still open when the process gets SIGINT, SIGTERM or SIGHUP
    // (or completes their renames once commitAll has started them), then ends it with that
    // signal. For batch commands; call once at their start.
    static void removeTemporariesOnSignal();

private:
    [[noreturn]] void fail(int errorNumber) const;
    void rename();

    QString m_target;
    QString m_temp;
    int m_fd = -1;
    int m_slot = -1;
    unsigned m_mode = 0;
    qint64 m_written = 0;
    bool m_committed = false;
};

} // namespace io
