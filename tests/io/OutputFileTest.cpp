// Output files: replaced only when complete, every failure named, nothing left behind.
#include "platform/io/OutputFile.h"
#include "support/Tmpfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Gives an empty array when the file cannot be opened, so a missing file and an empty one look
// alike. The tests that compare contents therefore expect some that are not empty, or check the
// folder's entries as well.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Hidden is needed to see leftovers whose name starts with a dot. QDir sorts by name unless told
// otherwise, so lists of several names can be compared as they come.
QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

TEST(OutputFile, ReplacesTheTargetOnlyWhenCommitted)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("report.csv"));
    writeFile(target, "old");
    ::chmod(QFile::encodeName(target).constData(), 0640);
    {
        io::OutputFile out(target);
        out.write(QByteArray("new contents"));
        EXPECT_EQ(readAll(target), "old") << "the target changes only at commit";
        out.commit();
    }
    EXPECT_EQ(readAll(target), "new contents");
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    // st_mode also carries the file type; the mask leaves the permission bits. 0640 is set before
    // the write so that a replacement with a default mode of its own, such as 0600 or 0644, is
    // noticed.
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced file keeps its mode";
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("report.csv")});

    {
        // No commit follows: the destructor at the closing brace has to drop the half-written
        // data.
        io::OutputFile abandoned(target);
        abandoned.write(QByteArray("half"));
    }
    EXPECT_EQ(readAll(target), "new contents");
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("report.csv")})
        << "an abandoned output leaves no temporary file";
}

TEST(OutputFile, NamesTheCauseWhenItCannotStart)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    const struct
    {
        const char *name;
        QString target;
        const char *cause;
    } cases[] = {
        {"missing folder", dir.filePath(QStringLiteral("nowhere/x.pdf")),
         "the folder does not exist"},
        {"target is a folder", dir.filePath(QStringLiteral("folder")), "it is a folder"},
        {"empty name", QString(), "without a file name"},
    };
    for (const auto &c : cases) {
        try {
            io::OutputFile out(c.target);
            // Reached only when the constructor accepts the target. All three causes must be
            // raised at construction, before a caller has produced any output.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const io::WriteError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.cause))) << c.name << ": " << e.what();
        }
    }
}

TEST(OutputFile, DiskFullAndReadOnlyFileSystemAreReportedAndLeaveNothing)
{
    // The file system holds 64 KiB, while the loop below offers 10 * 16 = 160 KiB, so the output
    // cannot fit.
    Tmpfs small(QStringLiteral("size=64k"));
    if (!small.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const QString target = small.path() + QStringLiteral("/big.pdf");
    // The error may come from a write or from the commit; either is accepted, provided that the
    // message names the full disk.
    try {
        io::OutputFile out(target);
        const QByteArray block(16 * 1024, 'x');
        for (int i = 0; i < 10; ++i)
            out.write(block);
        out.commit();
        ADD_FAILURE() << "a full disk went unnoticed";
    } catch (const io::WriteError &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("disk full"))) << e.what();
    }
    // By now the exception has unwound the scope and destroyed the output, so the folder must hold
    // neither the target nor a temporary file.
    EXPECT_TRUE(entries(small.path()).isEmpty()) << entries(small.path()).join(' ').toStdString();

    Tmpfs readOnly(QStringLiteral("size=64k,ro"));
    ASSERT_TRUE(readOnly.mounted());
    try {
        io::OutputFile out(readOnly.path() + QStringLiteral("/x.csv"));
        ADD_FAILURE() << "a read-only file system went unnoticed";
    } catch (const io::WriteError &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("read-only file system"))) << e.what();
    }
}

TEST(OutputFile, SeveralOutputsAreWrittenAllOrNone)
{
    Tmpfs small(QStringLiteral("size=64k"));
    if (!small.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const QString first = small.path() + QStringLiteral("/lines.csv");
    const QString second = small.path() + QStringLiteral("/summary.csv");
    try {
        io::OutputFile a(first);
        io::OutputFile b(second);
        a.write(QByteArray(1024, 'a'));
        // The 1 KiB of the first output would fit alone in 64 KiB, but 200 KiB cannot. The empty
        // folder at the end shows that the first file was not put in place without the second.
        b.write(QByteArray(200 * 1024, 'b'));
        io::OutputFile::commitAll({&a, &b});
        ADD_FAILURE() << "no error";
    } catch (const io::WriteError &) {
    }
    EXPECT_TRUE(entries(small.path()).isEmpty()) << entries(small.path()).join(' ').toStdString();
}

TEST(OutputFile, SameFileSeesThroughSpellingAndLinks)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("demo.db"));
    writeFile(file, "x");
    writeFile(dir.filePath(QStringLiteral("other.db")), "y");
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    ::link(QFile::encodeName(file).constData(),
           QFile::encodeName(dir.filePath(QStringLiteral("hard.db"))).constData());
    QFile::link(file, dir.filePath(QStringLiteral("soft.db")));

    // Names that differ in text but lead to one file count as the same: the hard link shares the
    // inode, while the symbolic link and the sub/.. path resolve to it. A name with no file behind
    // it is reported as different.
    const struct
    {
        const char *name;
        QString other;
        bool same;
    } cases[] = {
        {"itself", file, true},
        {"another spelling", dir.filePath(QStringLiteral("sub/../demo.db")), true},
        {"hard link", dir.filePath(QStringLiteral("hard.db")), true},
        {"symbolic link", dir.filePath(QStringLiteral("soft.db")), true},
        {"another file", dir.filePath(QStringLiteral("other.db")), false},
        {"missing file", dir.filePath(QStringLiteral("none.db")), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(io::sameFile(file, c.other), c.same) << c.name;
}

TEST(OutputFile, ASignalRemovesTheTemporaryFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("killed.pdf"));
    // The signal ends the process that receives it, so the output lives in a child and the parent
    // inspects the folder afterwards.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Called in the child alone, and before the output exists, so that the test process keeps
        // its own signal handling.
        io::OutputFile::removeTemporariesOnSignal();
        io::OutputFile out(target);
        out.write(QByteArray("%PDF-1.7 half"));
        ::raise(SIGTERM);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child must still die of SIGTERM after the cleanup. Had the signal been swallowed, the
    // child would go on to _exit(0) and WIFSIGNALED would be false.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_TRUE(entries(dir.path()).isEmpty()) << entries(dir.path()).join(' ').toStdString();
}

// A link is followed to the file at the end of its chain, which is replaced while the links
// stay links; a name that is no regular file is refused and left as it is.
TEST(OutputFile, FollowsLinkChainsAndRefusesWhatIsNoRegularFile)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    d.mkdir(QStringLiteral("sub"));
    d.mkdir(QStringLiteral("other"));
    writeFile(d.filePath(QStringLiteral("real.pdf")), "old");
    QFile::link(QStringLiteral("real.pdf"), d.filePath(QStringLiteral("l1"))); // relative
    QFile::link(d.filePath(QStringLiteral("l1")), d.filePath(QStringLiteral("l2")));
    // The link made next holds ../other/real.csv, which must be resolved from sub, the link's own
    // folder, and not from the working directory.
    writeFile(d.filePath(QStringLiteral("other/real.csv")), "old");
    ::symlink("../other/real.csv", QFile::encodeName(d.filePath("sub/link.csv")).constData());
    QFile::link(d.filePath(QStringLiteral("made.pdf")), d.filePath(QStringLiteral("dangling")));
    ::mkfifo(QFile::encodeName(d.filePath(QStringLiteral("fifo"))).constData(), 0600);
    // As root a faulty output would replace the device file itself: the link names a device node
    // of the test's own then (the same device as /dev/null), never the system's.
    const QString device = ::geteuid() == 0 ? d.filePath(QStringLiteral("device")) : "/dev/null";
    if (::geteuid() == 0) {
        ASSERT_EQ(::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
    }
    QFile::link(device, d.filePath(QStringLiteral("null")));
    // One link leads to the other and that one back again, so following them never reaches a file;
    // the output must notice this and stop.
    QFile::link(d.filePath(QStringLiteral("b")), d.filePath(QStringLiteral("a")));
    QFile::link(d.filePath(QStringLiteral("a")), d.filePath(QStringLiteral("b")));

    const struct
    {
        const char *name;
        const char *written;  // the name the output is given
        const char *replaced; // the file that gets the new contents; empty when refused
        const char *cause;    // the refusal's cause
    } cases[] = {
        {"chain of two links", "l2", "real.pdf", ""},
        {"relative link into another folder", "sub/link.csv", "other/real.csv", ""},
        {"link to a file not there yet", "dangling", "made.pdf", ""},
        {"FIFO", "fifo", "", "it is not a regular file but a FIFO"},
        {"link to a character device", "null", "", "it is not a regular file but a character"},
        {"links in a circle", "a", "", "circle"},
    };
    for (const auto &c : cases) {
        const QString written = d.filePath(QLatin1String(c.written));
        // For rows that should be accepted the cause is empty and this check passes whatever the
        // reason says; the isEmpty() check after the commit covers them.
        EXPECT_TRUE(io::unfitTargetReason(written).contains(QLatin1String(c.cause)))
            << c.name << ": " << io::unfitTargetReason(written).toStdString();
        try {
            io::OutputFile out(written);
            out.write(QByteArray("new"));
            out.commit();
            EXPECT_TRUE(*c.replaced) << c.name << ": not refused";
            EXPECT_EQ(readAll(d.filePath(QLatin1String(c.replaced))), "new") << c.name;
            EXPECT_TRUE(io::unfitTargetReason(written).isEmpty()) << c.name;
        } catch (const io::WriteError &e) {
            // Only a row without a replaced file may get here. The refusal can come from the
            // constructor, the write or the commit.
            EXPECT_FALSE(*c.replaced) << c.name << ": " << e.what();
            EXPECT_TRUE(e.message().contains(QLatin1String(c.cause))) << c.name << ": " << e.what();
        }
    }
    // isSymLink() looks at the name itself, so a link overwritten by a regular file would fail
    // here, even with the right contents behind it.
    for (const char *link : {"l1", "l2", "sub/link.csv", "dangling", "null", "a", "b"})
        EXPECT_TRUE(QFileInfo(d.filePath(QLatin1String(link))).isSymLink()) << link;
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(d.filePath(QStringLiteral("fifo"))).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    for (const QString &folder : {d.path(), d.filePath("sub"), d.filePath("other")})
        for (const QString &name : entries(folder))
            EXPECT_FALSE(name.startsWith(u'.')) << "left behind: " << name.toStdString();
}

// Killed at any moment of a loop that replaces a pair of outputs, the pair holds one generation
// and no temporary file is left. (A signal between making a temporary file and noting it for
// removal once left it behind; one between the two renames split the pair.)
TEST(OutputFile, KillsAtAnyMomentLeaveAWholePairAndNoTemporaryFile)
{
    // On a tmpfs nothing waits for the disk, so a kill lands in the short steps as often as the
    // steps are long.
    Tmpfs fast(QStringLiteral("size=4m"));
    QTemporaryDir fallback;
    const QString folder = fast.mounted() ? fast.path() : fallback.path();
    const QString first = folder + QStringLiteral("/map.pdf");
    const QString second = folder + QStringLiteral("/summary.csv");
    writeFile(first, "0");
    writeFile(second, "0");
    const int kills[] = {SIGTERM, SIGHUP, SIGINT};
    QRandomGenerator random(22);
    // 300 rounds give each of the three signals 100 kills. The files carry over from one round to
    // the next, and each round is checked before the next child starts.
    for (int kill = 0; kill < 300; ++kill) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            io::OutputFile::removeTemporariesOnSignal();
            // Each child goes on from the number its predecessor left: with 41 in the file it
            // writes 42, 43 and so on. The loop has no exit; only the signal ends it.
            for (qint64 generation = readAll(first).toLongLong() + 1;; ++generation) {
                io::OutputFile a(first);
                io::OutputFile b(second);
                a.write(QByteArray::number(generation));
                b.write(QByteArray::number(generation));
                io::OutputFile::commitAll({&a, &b});
            }
        }
        ::usleep(1000 + random.bounded(14000));
        // The delay before it lies between 1,000 and 14,999 microseconds. A kill that arrives
        // before the child has set up its cleanup ends it by the default action, when there is no
        // temporary file yet.
        const int signo = kills[kill % 3];
        ::kill(child, signo);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signo) << "kill " << kill;
        ASSERT_EQ(readAll(first), readAll(second)) << "kill " << kill;
        ASSERT_EQ(entries(folder).join(u' ').toStdString(), "map.pdf summary.csv")
            << "kill " << kill;
    }
}

} // namespace
