#include "PdfDevice.h"

#include "Layout.h"
#include "PrinterDevice.h"
#include "Renderer.h"
#include "Report.h"
#include "io/OutputFile.h"

#include <QIODevice>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <optional>
#include <stdexcept>

namespace report {

namespace {

// QPdfWriter's device over an OutputFile: the first failed write is kept and raised after the
// painter ends, since the PDF engine itself does not look at write results.
class OutputDevice : public QIODevice
{
public:
    explicit OutputDevice(io::OutputFile &out) : m_out(out) { open(QIODevice::WriteOnly); }
    bool isSequential() const override { return true; }
    void raiseIfFailed() const
    {
        if (m_error)
            throw *m_error;
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        if (m_error)
            return -1;
        try {
            m_out.write(data, size);
            return size;
        } catch (const io::WriteError &error) {
            m_error = error;
            return -1;
        }
    }

private:
    io::OutputFile &m_out;
    std::optional<io::WriteError> m_error;
};

} // namespace

int PdfDevice::write(Report &report, io::OutputFile &out)
{
    PageProducer producer(report);
    OutputDevice device(out);
    QPdfWriter writer(&device);
    writer.setTitle(report.documentName);
    writer.setCreator(report.documentName);
    writer.setResolution(1200);
    writer.setPageLayout(pageLayoutOf(report));
    QPainter painter;
    if (!painter.begin(&writer)) {
        device.raiseIfFailed();
        throw std::runtime_error("cannot write the PDF file " + out.target().toStdString());
    }
    const MmToDevice scale(writer);
    int pages = 0;
    while (!producer.atEnd()) {
        const Page page = producer.nextPage();
        if (pages++ > 0)
            writer.newPage();
        Renderer::paint(page, painter, scale);
        device.raiseIfFailed();
    }
    painter.end();
    device.raiseIfFailed();
    return pages;
}

int PdfDevice::write(Report &report, const QString &fileName)
{
    io::OutputFile out(fileName);
    const int pages = write(report, out);
    out.commit();
    return pages;
}

} // namespace report
