// Reading whole input files: regular files only, never past the limit, never waiting.
#include "platform/io/InputFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Fills one folder with files, links and a FIFO, then passes each path to io::readRegularFile with
// a limit of 100 bytes. A case must either return the 100 bytes or throw io::ReadError naming its
// cause.
TEST(InputFile, ReadsRegularFilesUpToTheLimitAndRefusesTheRest)
{
    QTemporaryDir dir;
    const auto path = [&dir](const char *name) { return dir.filePath(QLatin1String(name)); };
    for (const auto &[name, size] : {std::pair{"small.sql", 100}, std::pair{"big.sql", 101}}) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 100 bytes sit exactly on the limit and must be read; 101 is the smallest size that must
        // be refused. The file is closed when the loop body ends, so its bytes are written out
        // before the reads.
        file.write(QByteArray(size, 'x'));
    }
    QFile::link(path("small.sql"), path("link.sql"));
    ::mkfifo(QFile::encodeName(path("fifo.sql")).constData(), 0600);
    QFile::link(QStringLiteral("/dev/zero"), path("zero.sql"));

    const struct
    {
        const char *name;
        QString file;
        const char *cause; // empty: read whole
    } cases[] = {
        {"regular file at the limit", path("small.sql"), ""},
        {"link to a regular file", path("link.sql"), ""},
        {"one byte over the limit", path("big.sql"), "larger than 100 bytes"},
        {"FIFO without a writer: refused, not waited on", path("fifo.sql"),
         "not a regular file but a FIFO"},
        {"link to an endless device", path("zero.sql"),
         "not a regular file but a character device"},
        {"folder", dir.path(), "it is a folder"},
        {"missing file", path("none.sql"), "the file does not exist"},
    };
    for (const auto &c : cases) {
        try {
            const QByteArray bytes = io::readRegularFile(c.file, 100);
            EXPECT_FALSE(*c.cause) << c.name << ": read " << bytes.size() << " bytes";
            EXPECT_EQ(bytes, QByteArray(100, 'x')) << c.name;
        } catch (const io::ReadError &e) {
            // Any message contains the empty string, so for cases that should succeed the next
            // check would pass; this one is what reports an unwanted refusal.
            EXPECT_TRUE(*c.cause) << c.name << ": " << e.what();
            EXPECT_TRUE(e.message().contains(QLatin1String(c.cause))) << c.name << ": " << e.what();
        }
    }
    // 64 << 20 is 64 * 1,048,576 = 67,108,864 bytes.
    EXPECT_EQ(io::sizeText(64 << 20), QStringLiteral("64 MB"));
}

} // namespace
