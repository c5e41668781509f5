#pragma once

class QWidget;

namespace report {

class Report;

// Sends a report to the device its deviceType names: "Printer" (with the print dialog when
// showPrintDialog), "PDFFile" (to outputFileName) or "Screen" (a preview dialog around the
// screen viewer). Returns false when the user cancelled; failures throw.
bool print(Report &report, QWidget *parent = nullptr);

} // namespace report
