// The PDF file device of the report engine.
#pragma once

#include <QString>

namespace io {
class OutputFile;
}

namespace report {

class Report;

// Writes a report to a PDF file with the engine's PDF writer (pdf/), producing and writing one
// page at a time so memory does not grow with the report. Texts stay text, with their fonts
// embedded and subsetted; the document information comes from the report's title, author and
// creator.
class PdfDevice
{
public:
    // Writes to `fileName` through a temporary file renamed into place when complete. Throws
    // io::WriteError (the cause named) or std::runtime_error; returns the number of pages.
    static int write(Report &report, const QString &fileName);
    // Writes into an open output and leaves committing it to the caller, so a command with
    // several outputs can replace them together.
    static int write(Report &report, io::OutputFile &out);
};

} // namespace report
