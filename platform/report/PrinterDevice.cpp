/*
 * Prints a report through QPrinter. print() sets up the paper, gets the page count, asks the user
 * if wanted and hands the printer to printPages(). That one takes range and copies from the
 * printer and paints page after page with the Renderer, so it also serves a printer the caller has
 * set up.
 */
#include "PrinterDevice.h"

#include "Renderer.h"
#include "Report.h"
#include "ui/Application.h"
#include "ui/DialogServices.h"

#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <algorithm>
#include <stdexcept>

namespace report {

QPageLayout pageLayoutOf(const Report &report)
{
    const QSizeF paper = report.paperSize;
    const bool landscape = paper.width() > paper.height();
    const QSizeF portrait(std::min(paper.width(), paper.height()),
                          std::max(paper.width(), paper.height()));
    // QPageSize gets the upright size and the orientation turns it: paper of 297 × 210 mm becomes
    // 210 × 297 with Landscape.
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

bool PrinterDevice::print(Report &report, QWidget *parent, bool showDialog)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(report.documentName);
    printer.setFullPage(true);
    printer.setPageLayout(pageLayoutOf(report));
    // Busy while pages are produced and printed, not while the dialog waits for the user.
    const int pageCount = [&] {
        const ui::BusyCursor busy;
        return report.pageCount();
    }();
    if (showDialog && !ui::DialogServices::instance().printDialog(parent, printer, pageCount))
        return false;
    const ui::BusyCursor busy;
    printPages(report, printer);
    return true;
}

void PrinterDevice::printPages(Report &report, QPrinter &printer)
{
    printer.setFullPage(true);
    const int last = report.pageCount();
    const int from = printer.fromPage() > 0 ? printer.fromPage() : 1;
    // A range past the end is cut: 2 to 9 of a 5-page report prints 2 to 5.
    const int to = printer.toPage() > 0 ? std::min(printer.toPage(), last) : last;
    // Printers that cannot make copies themselves get the document once per copy.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    QPainter painter;
    if (!painter.begin(&printer))
        throw std::runtime_error("the printer could not be started");
    const MmToDevice scale(printer);
    bool first = true;
    for (int copy = 0; copy < copies; ++copy) {
        for (int n = from; n <= to; ++n) {
            // begin() has already opened the first sheet, so newPage() comes only between pages,
            // also from one copy to the next.
            if (!first)
                printer.newPage();
            first = false;
            Renderer::paint(*report.page(n), painter, scale);
        }
    }
    painter.end();
}

} // namespace report
