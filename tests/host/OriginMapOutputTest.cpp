// "zorva-host origin-map" and its files: never the database or the other output overwritten, a
// full disk told and nothing left, a killed run leaving the previous file, outputs written all
// or none.
#include "HostProcess.h"
#include "support/Tmpfs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

using namespace hosttest;

QByteArray digest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

QStringList entries(const QString &dir)
{
    QStringList names =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    names.sort();
    return names;
}

// A demo database of `days` days from 2026-01-01, made once per test program and size.
class OriginMapOutputs : public ::testing::Test
{
protected:
    static QString demoDatabase(int days)
    {
        static QTemporaryDir store;
        const QString path = store.filePath(QStringLiteral("demo-%1.db").arg(days));
        if (!QFile::exists(path)) {
            const Outcome made =
                zorvaHost({"demo-db", "--db", path, "--days", QString::number(days),
                           "--lots-per-day", "40", "--start", "2026-01-01"});
            EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
        }
        return path;
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = dir.filePath(QStringLiteral("plant.db"));
        ASSERT_TRUE(QFile::copy(demoDatabase(5), db));
        QDir(dir.path()).mkdir(QStringLiteral("sub"));
    }

    QStringList run(const QStringList &outputs, const QString &database = {}) const
    {
        return QStringList{"origin-map", "--db", database.isEmpty() ? db : database,
                           "--company",  "1",    "--from",
                           "2026-01-01", "--to", "2026-01-31"} +
               outputs;
    }

    QTemporaryDir dir;
    QString db;
};

// Outputs that name the database or each other are refused before anything is touched,
// whatever their spelling and whether they exist yet.
TEST_F(OriginMapOutputs, RefusesAnOutputThatIsTheDatabaseOrTheOtherOutput)
{
    const QString d = dir.path();
    QFile::link(db, d + "/link.pdf");
    ::link(QFile::encodeName(db).constData(), QFile::encodeName(d + "/hard.csv").constData());
    const struct
    {
        const char *name;
        QStringList outputs;
        const char *message;
        QString database = {}; // --db when not the plain path
    } cases[] = {
        {"output is a link to the database", {"--output", d + "/link.pdf"}, "is the database"},
        {"output is a hard link of the database", {"--output", d + "/hard.csv"}, "is the database"},
        {"database named with its prefix and another spelling",
         {"--output", d + "/hard.csv"},
         "is the database",
         "sqlite:" + d + "/sub/../plant.db"},
        {"summary is the database spelled otherwise",
         {"--output", d + "/m.pdf", "--summary-csv", d + "/sub/../plant.db"},
         "is the database"},
        {"summary is the output, not there yet",
         {"--output", d + "/m.csv", "--summary-csv", d + "/sub/../m.csv"},
         "name the same file"},
    };
    const QByteArray before = digest(db);
    const QStringList files = entries(d);
    for (const auto &c : cases) {
        const Outcome outcome = zorvaHost(run(c.outputs, c.database));
        EXPECT_EQ(outcome.exitCode, 2) << c.name << ": " << outcome.err.toStdString();
        EXPECT_TRUE(outcome.err.contains(QLatin1String(c.message)))
            << c.name << ": " << outcome.err.toStdString();
        EXPECT_EQ(digest(db), before) << c.name << ": the database changed";
        EXPECT_EQ(entries(d), files) << c.name;
    }
}

// A full disk fails the run with the cause named, and leaves no file under any final name:
// not the one that did not fit, not the other one that did.
TEST_F(OriginMapOutputs, DiskFullIsToldAndLeavesNoOutput)
{
    const struct
    {
        const char *name;
        QString output;     // {full} stands for the full disk's folder, {dir} for another
        QString summary;    // empty for none
        qint64 fillerBytes; // written to the full disk first
    } cases[] = {
        {"pdf", "{full}/m.pdf", {}, 0},
        {"workbook", "{full}/m.xlsx", {}, 0},
        {"lines do not fit, the summary would", "{full}/m.csv", "{dir}/s.csv", 0},
        {"the summary does not fit, the report would", "{dir}/m.pdf", "{full}/s.csv", 8000},
    };
    for (const auto &c : cases) {
        Tmpfs full(QStringLiteral("size=8k"));
        if (!full.mounted())
            GTEST_SKIP() << "cannot mount a tmpfs here";
        if (c.fillerBytes > 0) {
            QFile filler(full.path() + "/filler");
            ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
            ASSERT_EQ(filler.write(QByteArray(c.fillerBytes, 'x')), c.fillerBytes);
        }
        const QStringList before = entries(full.path());
        const auto place = [&](QString name) {
            return name.replace("{full}", full.path()).replace("{dir}", dir.path());
        };
        QStringList outputs = {"--output", place(c.output)};
        if (!c.summary.isEmpty())
            outputs << "--summary-csv" << place(c.summary);

        const Outcome outcome = zorvaHost(run(outputs));
        EXPECT_EQ(outcome.exitCode, 1) << c.name << ": " << outcome.err.toStdString();
        EXPECT_TRUE(outcome.err.contains("disk full"))
            << c.name << ": " << outcome.err.toStdString();
        EXPECT_EQ(entries(full.path()), before) << c.name;
        EXPECT_EQ(entries(dir.path()), QStringList({"plant.db", "sub"})) << c.name;
    }
}

// Interrupted while the PDF is being written, the run leaves the previous file under the final
// name and no temporary file beside it. (The database's write-ahead log and its index stay, as
// after any end of a program that had it open; its next connection takes them up.)
TEST_F(OriginMapOutputs, AKillDuringThePdfLeavesThePreviousFile)
{
    const QString big = dir.filePath(QStringLiteral("big.db"));
    ASSERT_TRUE(QFile::copy(demoDatabase(40), big));
    const QString target = dir.filePath(QStringLiteral("m.pdf"));
    for (const int signal : {SIGINT, SIGTERM}) {
        {
            QFile previous(target);
            ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
            previous.write("the previous report");
        }
        QProcess process;
        process.start(zorvaHostPath(), run({"--output", target}, big));
        ASSERT_TRUE(process.waitForStarted());

        // Stopped as soon as PDF bytes reach the temporary file, then interrupted.
        bool writing = false;
        QElapsedTimer clock;
        clock.start();
        while (!writing && process.state() == QProcess::Running && clock.elapsed() < 120000) {
            for (const QFileInfo &file :
                 QDir(dir.path()).entryInfoList({".m.pdf.*"}, QDir::Hidden | QDir::Files))
                writing = writing || file.size() > 0;
            if (!writing)
                QThread::msleep(1);
        }
        ASSERT_TRUE(writing) << "the run ended before it wrote the PDF; make the data larger";
        ::kill(pid_t(process.processId()), SIGSTOP);
        ::kill(pid_t(process.processId()), signal);
        ::kill(pid_t(process.processId()), SIGCONT);
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit) << "signal " << signal;

        QFile kept(target);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "the previous report") << "signal " << signal;
        EXPECT_EQ(entries(dir.path()),
                  QStringList({"big.db", "big.db-shm", "big.db-wal", "m.pdf", "plant.db", "sub"}))
            << "signal " << signal;
    }
}

// An output goes to the file at the end of a chain of links, which is replaced while the links
// stay; a name that is no regular file (a FIFO, a device) is refused with exit 2 before anything
// runs and is left as it is. (The first link of a chain was once replaced by a plain file, and so
// were a FIFO and a link to a device, with exit 0.)
TEST_F(OriginMapOutputs, FollowsLinkChainsAndRefusesWhatIsNoRegularFile)
{
    const QString d = dir.path();
    {
        QFile previous(d + "/real.pdf");
        ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
        previous.write("the previous report");
    }
    QFile::link("real.pdf", d + "/l1.pdf");
    QFile::link(d + "/l1.pdf", d + "/l2.pdf");
    ::mkfifo(QFile::encodeName(d + "/fifo.csv").constData(), 0600);
    // As root a faulty run would replace the device file itself: a device node of the test's own
    // (the null device) stands for /dev/null then.
    const QString device = ::geteuid() == 0 ? d + "/device" : QStringLiteral("/dev/null");
    if (::geteuid() == 0) {
        ASSERT_EQ(::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
    }
    QFile::link(device, d + "/null.pdf");

    const struct
    {
        const char *name;
        QStringList outputs;
        int exitCode;
        const char *message;
    } cases[] = {
        {"a FIFO", {"--output", d + "/fifo.csv"}, 2, "not a regular file but a FIFO"},
        {"a link to a device",
         {"--output", d + "/null.pdf"},
         2,
         "not a regular file but a character device"},
        {"a FIFO as the summary",
         {"--output", d + "/m.pdf", "--summary-csv", d + "/fifo.csv"},
         2,
         "--summary-csv"},
        {"a chain of two links", {"--output", d + "/l2.pdf"}, 0, ""},
    };
    for (const auto &c : cases) {
        const Outcome outcome = zorvaHost(run(c.outputs));
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.name << ": " << outcome.err.toStdString();
        EXPECT_TRUE(outcome.err.contains(QLatin1String(c.message)))
            << c.name << ": " << outcome.err.toStdString();
    }
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(d + "/fifo.csv").constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(::stat(QFile::encodeName(device).constData(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    for (const char *link : {"/l1.pdf", "/l2.pdf", "/null.pdf"})
        EXPECT_TRUE(QFileInfo(d + link).isSymLink()) << link;
    QFile real(d + "/real.pdf");
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    EXPECT_TRUE(real.readAll().startsWith("%PDF-"));
    EXPECT_FALSE(QFile::exists(d + "/m.pdf"));
}

} // namespace
