// Output files: replaced only when complete, every failure named, nothing left behind.
#include "platform/io/OutputFile.h"
#include "support/Tmpfs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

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
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced file keeps its mode";
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("report.csv")});

    {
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
            ADD_FAILURE() << c.name << ": no error";
        } catch (const io::WriteError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.cause))) << c.name << ": " << e.what();
        }
    }
}

TEST(OutputFile, DiskFullAndReadOnlyFileSystemAreReportedAndLeaveNothing)
{
    Tmpfs small(QStringLiteral("size=64k"));
    if (!small.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const QString target = small.path() + QStringLiteral("/big.pdf");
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
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        io::OutputFile::removeTemporariesOnSignal();
        io::OutputFile out(target);
        out.write(QByteArray("%PDF-1.7 half"));
        ::raise(SIGTERM);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_TRUE(entries(dir.path()).isEmpty()) << entries(dir.path()).join(' ').toStdString();
}

} // namespace
