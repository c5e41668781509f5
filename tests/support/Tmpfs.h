#pragma once

// A small tmpfs of its own for a test, so that a full disk or a read-only file system is real.
// Not mounted when this machine does not let the test mount one (not root, no CAP_SYS_ADMIN);
// the test then says it skipped.

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <sys/mount.h>

class Tmpfs
{
public:
    // `options` as mount(8) takes them: "size=64k", "size=64k,ro".
    explicit Tmpfs(const QString &options)
    {
        const QByteArray path = QFile::encodeName(m_dir.path());
        if (::mount("tmpfs", path.constData(), "tmpfs", 0, options.toLatin1().constData()) == 0)
            m_mounted = true;
    }
    ~Tmpfs()
    {
        // Detached at once even while a file in it is still open (a library that leaked one).
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    Tmpfs(const Tmpfs &) = delete;
    Tmpfs &operator=(const Tmpfs &) = delete;

    bool mounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};
