// "zorva-host gui" and the configuration files it starts from: a file it cannot use stops it at
// once with the file and its fault (never a wait on a FIFO, never a file ignored without a
// word), and the message for a missing database names the entry that named none.
#include "HostProcess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using namespace hosttest;

class GuiConfiguration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath("zorva"));
        ini = dir.filePath("zorva/module.ini");
    }

    void write(const QByteArray &text) const
    {
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(text), text.size());
    }

    // "zorva-host gui" with the user's configuration in the test's folder, without a display.
    Outcome gui(const QStringList &extra = {}) const
    {
        return zorvaHost({"gui"},
                         QStringList{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=offscreen",
                                     "ZORVA_SERVER_NAME", "XDG_CONFIG_HOME=" + dir.path()} +
                             extra);
    }

    QTemporaryDir dir;
    QString ini;
};

TEST_F(GuiConfiguration, AFileItCannotUseStopsItNamingTheFileAndTheFault)
{
    const struct
    {
        const char *name;
        std::function<void()> make;
        QString message;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(ini).constData(), 0600), 0); },
         ini + ": it is not a regular file but a FIFO"},
        {"garbage before [database]",
         [&] { write("garbage\n[database]\nSERVER NAME=" + dir.filePath("x.db").toUtf8() + "\n"); },
         ini + ", line 1: neither a [section], a NAME=value line nor a comment"},
        {"UTF-16", [&] { write(QByteArray("\xFF\xFE[\0d\0", 6)); }, ini + " is UTF-16 text"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        const Outcome run = gui();
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString(); // -1: it hung or crashed
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("zorva-host gui: ")) &&
                    run.err.contains(c.message) && run.err.count(QLatin1Char('\n')) == 1)
            << run.err.toStdString();
        QFile::remove(ini);
    }
}

// The message for a missing database points at the entry that named none, not at a file that
// already holds it.
TEST_F(GuiConfiguration, WithoutADatabaseSaysWhichEntryNamedNone)
{
    const struct
    {
        const char *name;
        QByteArray file;
        QStringList environment;
        QString message;
    } cases[] = {
        {"nothing anywhere",
         "",
         {},
         "no database: give --db, or SERVER NAME under [database] in " + ini},
        {"an empty entry",
         "[database]\nUSER NAME=ANA\nSERVER NAME=\n",
         {},
         "no database: SERVER NAME is empty in " + ini +
             ", line 3; give --db, or name the "
             "database there"},
        {"an empty variable",
         "[database]\nSERVER NAME=/data/zorva.db\n",
         {"ZORVA_SERVER_NAME="},
         "no database: ZORVA_SERVER_NAME is set but empty; give --db, or name the database in it"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write(c.file);
        const Outcome run = gui(c.environment);
        EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("zorva-host gui: ") + c.message))
            << run.err.toStdString();
    }
}

} // namespace
