#pragma once

// What the origin map's benchmarks share: whole processes run and timed, the median of runs and
// the machine's load.

#include <QString>
#include <QStringList>
#include <vector>

namespace bench {

// One run of a program to its end: wall time, processor time and, with `peakMemory`, the peak
// resident memory of that process alone, as `/usr/bin/time -v` reports it. The peak is read
// through /usr/bin/time: a process started straight from this one (posix_spawn shares the memory
// until exec) begins its peak from this process's, which is far larger than the peer's, so
// wait4's figure would be this process's peak for every program it runs. /usr/bin/time forks its
// child from its own few megabytes. Without it the figure is wait4's, an upper bound. Timed runs
// start the program straight from here: going through /usr/bin/time adds 4-5 ms to every run.
struct ProcessRun
{
    double wallMs = 0, cpuMs = 0, maxRssMb = 0;
    bool ok = false;
};

ProcessRun runProcess(const QString &program, const QStringList &arguments,
                      const QString &workingFolder = QString(), bool peakMemory = false);

double median(std::vector<double> values);

// The load average of the last 1, 5 and 15 minutes, as /proc/loadavg gives them.
QString loadAverage();

} // namespace bench
