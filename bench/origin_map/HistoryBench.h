#pragma once

// The origin map as the history held grows (bench_origin_map --history): a month and a year of
// the same last year (December 2026, 2026) on demo histories of 1, 5 and 10 years at 40 lots a
// day, on SQLite and on a throwaway PostgreSQL server, as whole `zorva-host origin-map` processes
// to PDF taken in turns; the growth from the shortest history to the longest, PostgreSQL's year
// against SQLite's, the year's first page on screen on both, and the plans of the longest
// history's month.

#include <QList>
#include <QString>

namespace bench {

struct HistoryOptions
{
    QString folder;                // keeps the SQLite files and PostgreSQL dumps between runs
    QList<int> years = {1, 5, 10}; // the histories
    int runs = 7;                  // runs of each process, in turns; the median is printed
};

// Prints the figures. Returns the program's exit code: 1 when a database cannot be made or a run
// fails.
int measureHistory(const HistoryOptions &options);

} // namespace bench
