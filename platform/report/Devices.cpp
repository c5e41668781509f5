/*
 * Routes a report to the printer, a PDF file or a preview dialog by comparing its device name
 * without regard to case.
 */
#include "Devices.h"

#include "PdfDevice.h"
#include "PrinterDevice.h"
#include "Report.h"
#include "ScreenViewer.h"
#include "ui/Application.h"

#include <QDialog>
#include <QVBoxLayout>
#include <stdexcept>

namespace report {

bool print(Report &report, QWidget *parent)
{
    const QString device = report.deviceType;
    if (device.compare(QLatin1String("Printer"), Qt::CaseInsensitive) == 0)
        return PrinterDevice::print(report, parent, report.showPrintDialog);
    if (device.compare(QLatin1String("PDFFile"), Qt::CaseInsensitive) == 0) {
        if (report.outputFileName.isEmpty())
            throw std::invalid_argument("no output file name for the PDF file device");
        // Held by this scope, so it ends with the write even when that throws.
        const ui::BusyCursor busy;
        PdfDevice::write(report, report.outputFileName);
        return true;
    }
    if (device.compare(QLatin1String("Screen"), Qt::CaseInsensitive) == 0) {
        // The dialog owns the layout and the viewer, and exec() blocks until it is closed, so the
        // viewer's pointer to the report does not outlive this call.
        QDialog dialog(parent);
        dialog.setWindowTitle(report.documentName);
        auto *layout = new QVBoxLayout(&dialog);
        auto *viewer = new ScreenViewer(&dialog);
        layout->addWidget(viewer);
        viewer->setReport(&report);
        dialog.resize(900, 700);
        dialog.exec();
        return true;
    }
    throw std::invalid_argument("unknown output device: " + device.toStdString());
}

} // namespace report
