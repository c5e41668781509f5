// The PDF file device: the report's pages written by the engine's own PDF writer into an
// output file that replaces its target only when complete.
#include "PdfDevice.h"

#include "io/OutputFile.h"
#include "pdf/ReportWriter.h"

namespace report {

int PdfDevice::write(Report &report, io::OutputFile &out)
{
    return pdf::writeReport(
        report, [&out](const char *data, size_t size) { out.write(data, qint64(size)); });
}

int PdfDevice::write(Report &report, const QString &fileName)
{
    io::OutputFile out(fileName);
    const int pages = write(report, out);
    out.commit();
    return pages;
}

} // namespace report
