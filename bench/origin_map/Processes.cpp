// Whole processes run and timed for the origin map's benchmarks (Processes.h).
#include "Processes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

// Starts a program, waits for it to end and gives back its wall time, processor time and peak
// memory; a median and the system load complete the figures. The child's output is discarded,
// while its error text goes to a temporary file that is printed if the run fails. Runs block and
// reuse the same temporary file names, so within one process they must go one at a time.
extern char **environ;

namespace bench {

ProcessRun runProcess(const QString &program, const QStringList &arguments,
                      const QString &workingFolder, bool peakMemory)
{
    // On Linux a spawned child's ru_maxrss can include the peak of the process that spawned it, so
    // a small wrapper does the spawning when memory is wanted. Its own start-up then counts in the
    // times.
    const bool haveTime = peakMemory && QFileInfo(QStringLiteral("/usr/bin/time")).isExecutable();
    const QByteArray peakFile = QFile::encodeName(QDir::temp().filePath(
        QStringLiteral("bench_origin_map_%1.rss").arg(QCoreApplication::applicationPid())));
    std::vector<QByteArray> bytes;
    if (haveTime)
        bytes = {"/usr/bin/time", "-f", "%M", "-o", peakFile};
    bytes.push_back(QFile::encodeName(program));
    for (const QString &a : arguments)
        bytes.push_back(a.toUtf8());
    std::vector<char *> argv;
    // These pointers reach into the arrays of `bytes`, which must stay alive and unchanged until
    // the spawn.
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    const QByteArray errors = QFile::encodeName(QDir::temp().filePath(
        QStringLiteral("bench_origin_map_%1.err").arg(QCoreApplication::applicationPid())));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errors.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    const QByteArray folder = QFile::encodeName(workingFolder);
    if (!workingFolder.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    ProcessRun result;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        result.wallMs = double(timer.nsecsElapsed()) / 1e6;
        // Seconds and microseconds both become milliseconds: 1 s and 250000 us give 1250.
        result.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                       (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
        result.maxRssMb = double(usage.ru_maxrss) / 1024.0;
        result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        QFile peak(QFile::decodeName(peakFile));
        bool read = false;
        if (haveTime && peak.open(QIODevice::ReadOnly)) {
            const double kb = QString::fromLatin1(peak.readAll()).trimmed().toDouble(&read);
            // Text that isn't a plain number leaves the figure from wait4 in place.
            if (read)
                result.maxRssMb = kb / 1024.0;
        }
        QFile::remove(QFile::decodeName(peakFile));
    }
    posix_spawn_file_actions_destroy(&actions);
    if (!result.ok) {
        QFile err(QFile::decodeName(errors));
        err.open(QIODevice::ReadOnly);
        std::printf("  %s failed: %s\n", qPrintable(program), err.readAll().constData());
    }
    QFile::remove(QFile::decodeName(errors));
    return result;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // An even count takes the upper middle value: index 2 of 4. No values give 0, as for a peer
    // that was not run.
    return values.empty() ? 0 : values[values.size() / 2];
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    // Keeps the 1, 5 and 15 minute averages and drops the fields after them.
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

} // namespace bench
