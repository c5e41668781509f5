// The control-text file comes from outside: only the languages the file names are read, never
// more than the cap, whatever Count says; and only a regular file of at most 1 MB is read at all.
#include "ui/ControlTextLocalizer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

QByteArray languagesSection(const QByteArray &count, int names)
{
    QByteArray file = "[Languages]\nCount=" + count + "\n";
    for (int i = 0; i < names; ++i)
        file += "Name" + QByteArray::number(i) + "=L" + QByteArray::number(i) + "\n";
    return file + "[L1]\nDateEdit.Today=Hoje\n";
}

TEST(ControlTextLocalizerBounds, CountIsCappedByTheNamesPresentAndTheLimit)
{
    const int cap = ui::ControlTextLocalizer::MaxLanguages;
    const struct
    {
        const char *name;
        QByteArray count;
        int names;
        int languages;
    } cases[] = {
        {"as many as named", "3", 3, 3},     {"huge count, three names", "2147483647", 3, 3},
        {"fifty million", "50000000", 2, 2}, {"negative", "-5", 3, 0},
        {"not a number", "many", 3, 0},      {"more names than the cap", "1000", cap + 10, cap},
        {"fewer than named", "1", 3, 1},
    };
    for (const auto &c : cases) {
        ui::ControlTextLocalizer localizer;
        ASSERT_TRUE(localizer.loadFromData(languagesSection(c.count, c.names), c.name)) << c.name;
        EXPECT_EQ(localizer.languages().size(), c.languages) << c.name;
    }

    // A missing name inside the range keeps the indexes of the names after it.
    ui::ControlTextLocalizer localizer;
    ASSERT_TRUE(localizer.loadFromData("[Languages]\nCount=99\nName1=Portuguese\n"
                                       "[Portuguese]\nDateEdit.Today=Hoje\n",
                                       "gap"));
    EXPECT_EQ(localizer.languages(), QStringList({QString(), "Portuguese"}));
    localizer.setLanguageIndex(1);
    localizer.setActive(true);
    EXPECT_EQ(localizer.text("DateEdit.Today"), "Hoje");
}

// A FIFO under the file's name once kept every start of the host waiting for a writer, and a link
// to /dev/zero read gigabytes: neither is read, and the controls keep their built-in texts.
TEST(ControlTextLocalizerBounds, OnlyARegularFileWithinTheLimitIsRead)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo.ini"));
    ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
    const QString zero = dir.filePath(QStringLiteral("zero.ini"));
    QFile::link(QStringLiteral("/dev/zero"), zero);
    const QString big = dir.filePath(QStringLiteral("big.ini"));
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(languagesSection("1", 1));
        ASSERT_TRUE(file.resize(ui::ControlTextLocalizer::MaxFileBytes + 1));
    }
    const struct
    {
        const char *name;
        QString file;
        const char *error;
    } cases[] = {
        {"FIFO", fifo, "not a regular file but a FIFO"},
        {"link to /dev/zero", zero, "not a regular file but a character device"},
        {"over the limit", big, "larger than 1 MB"},
    };
    for (const auto &c : cases) {
        ui::ControlTextLocalizer localizer;
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(localizer.loadFromFile(c.file)) << c.name;
        EXPECT_LT(clock.elapsed(), 10000) << c.name;
        EXPECT_TRUE(localizer.errorString().contains(QLatin1String(c.error)))
            << c.name << ": " << localizer.errorString().toStdString();
        EXPECT_TRUE(localizer.languages().isEmpty()) << c.name;
    }
}

} // namespace
