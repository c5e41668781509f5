#pragma once

// A report's pages produced and written as a PDF document: the layout runs on the calling
// thread; with Background scheduling a second thread turns each page into PDF operators,
// compresses and writes it while the next page is laid out. The file is the same byte for
// byte however the work was scheduled.

#include "ObjectFile.h"

#include <QDateTime>

namespace report {
class Report;
}

namespace report::pdf {

enum class Scheduling { Serial, Background };

struct WriteOptions
{
    // Background when the machine has a second core.
    Scheduling scheduling = defaultScheduling();
    // The document's creation date; invalid: now, or the moment SOURCE_DATE_EPOCH names when
    // that variable is set (reproducible files).
    QDateTime created;

    static Scheduling defaultScheduling();
};

// Produces every page of `report` and writes the document into `sink`; returns the number of
// pages produced. A failure of the layout or of the sink is raised here once the second thread
// has stopped.
int writeReport(Report &report, const Sink &sink, const WriteOptions &options = {});

} // namespace report::pdf
