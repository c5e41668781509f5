#pragma once

// The same pages drawn by Qt's own PDF engine (QPdfWriter through the QPainter renderer), kept
// to compare the writer's output with: word positions, rendered pixels, time and size.

#include <QString>

namespace report {
class Report;
}

namespace report::pdf {

// Produces every page of `report` and writes them to `fileName` with QPdfWriter at 1200 dpi;
// returns the number of pages. Throws std::runtime_error when the file cannot be written.
int writeWithQt(Report &report, const QString &fileName);

} // namespace report::pdf
