#pragma once

#include <QPageLayout>

class QPrinter;
class QWidget;

namespace report {

class Report;

// The paper of a report as Qt describes it: size, orientation, no margins (the report draws
// from the paper's corner).
QPageLayout pageLayoutOf(const Report &report);

class PrinterDevice
{
public:
    // Produces every page, lets the user choose printer, range and copies in the print dialog
    // of the dialog services (when showDialog) and prints; false when the user cancelled.
    static bool print(Report &report, QWidget *parent = nullptr, bool showDialog = true);
    // Prints the report's pages in the printer's range (all when the range is 0 to 0).
    static void printPages(Report &report, QPrinter &printer);
};

} // namespace report
