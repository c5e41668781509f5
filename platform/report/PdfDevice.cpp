#include "PdfDevice.h"

#include "Layout.h"
#include "PrinterDevice.h"
#include "Renderer.h"
#include "Report.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <stdexcept>

namespace report {

int PdfDevice::write(Report &report, const QString &fileName)
{
    PageProducer producer(report);
    QPdfWriter writer(fileName);
    writer.setTitle(report.documentName);
    writer.setCreator(report.documentName);
    writer.setResolution(1200);
    writer.setPageLayout(pageLayoutOf(report));
    QPainter painter;
    if (!painter.begin(&writer)) {
        throw std::runtime_error("cannot write the PDF file " + fileName.toStdString());
    }
    const MmToDevice scale(writer);
    int pages = 0;
    while (!producer.atEnd()) {
        const Page page = producer.nextPage();
        if (pages++ > 0)
            writer.newPage();
        Renderer::paint(page, painter, scale);
    }
    if (!painter.end())
        throw std::runtime_error("cannot write the PDF file " + fileName.toStdString());
    return pages;
}

} // namespace report
