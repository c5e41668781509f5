// Qt's PDF of a report: the QPainter renderer on a QPdfWriter, one page after the other.
#include "QtReference.h"

#include "report/Layout.h"
#include "report/PrinterDevice.h"
#include "report/Renderer.h"
#include "report/Report.h"

#include <QPainter>
#include <QPdfWriter>
#include <stdexcept>

namespace report::pdf {

int writeWithQt(Report &report, const QString &fileName)
{
    PageProducer producer(report);
    QPdfWriter writer(fileName);
    writer.setTitle(report.documentTitle.isEmpty() ? report.documentName : report.documentTitle);
    writer.setCreator(report.creator);
    // Resolution and page layout are set before the painter begins and before the scale is built
    // from the writer, so that drawing and scale agree.
    writer.setResolution(1200);
    writer.setPageLayout(pageLayoutOf(report));
    QPainter painter;
    if (!painter.begin(&writer))
        throw std::runtime_error("cannot write the PDF file " + fileName.toStdString());
    const MmToDevice scale(writer);
    int pages = 0;
    while (!producer.atEnd()) {
        const Page page = producer.nextPage();
        // begin() has already opened the first page, so newPage() comes only before later ones:
        // three pages take two calls.
        if (pages++ > 0)
            writer.newPage();
        Renderer::paint(page, painter, scale);
    }
    // Ended explicitly because the painter's destructor could not report a failure.
    if (!painter.end())
        throw std::runtime_error("cannot write the PDF file " + fileName.toStdString());
    return pages;
}

} // namespace report::pdf
