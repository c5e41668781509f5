#pragma once

#include <QString>

namespace report {

class Report;

// Writes a report to a PDF file, producing and writing one page at a time so memory does not
// grow with the report. Texts stay text, with their fonts embedded. Throws std::runtime_error
// when the file cannot be written; returns the number of pages written.
class PdfDevice
{
public:
    static int write(Report &report, const QString &fileName);
};

} // namespace report
