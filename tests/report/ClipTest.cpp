// Fields and labels without word wrap print inside their boxes: on the QPainter renderer directly
// and in a PDF read back as pixels.
#include "ReportTestSupport.h"

#include "report/PdfDevice.h"
#include "report/Pipeline.h"
#include "report/Renderer.h"
#include "report/Report.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace report;

namespace {

// A 100 × 20 mm page without margins: one detail band with one text in the box 30–60 mm across,
// 5 mm down; nothing else is printed.
constexpr Mm kBoxLeft = 30, kBoxRight = 60;

struct ClipCase
{
    const char *scenario;
    bool label; // a label's caption, or a data field's value
    const char *text;
    HAlign align;
    bool fits; // no clipping needed: the whole text shows
};

// Each alignment overflows on a different side: left-aligned text past the right edge,
// right-aligned past the left, centred past both. The last case is the control, where clipping
// must take nothing away.
const ClipCase kCases[] = {
    {"a left-aligned name longer than its box", false,
     "FAZENDA REUNIDAS SANTA MARIA DO RIO VERDE E OUTRAS", HAlign::Left, false},
    {"a right-aligned number wider than its column", false, "123.456.789.012.345,6", HAlign::Right,
     false},
    {"a centred date wider than its box", false, "10/03/2026 10/03/2026 10/03/2026", HAlign::Center,
     false},
    {"a label's caption longer than its box", true, "Total Período: Total Período: Total",
     HAlign::Right, false},
    {"a short text prints whole", false, "GOIANIA - GO", HAlign::Right, true},
};

// A single row with a single column, so the detail band prints once and the page carries exactly
// one text.
struct OneText
{
    explicit OneText(const ClipCase &c) : pipeline({"TEXT"}, {{QString::fromUtf8(c.text)}})
    {
        report.paperSize = {100, 20};
        report.margins = {0, 0, 0, 0};
        report.pipeline = &pipeline;
        report.detail().height = 15;
        const QRectF box(kBoxLeft, 5, kBoxRight - kBoxLeft, 4);
        // Caption and field value are set on their own types; alignment and font go through the
        // common base, so both kinds are tested under the same settings.
        TextComponent *text = nullptr;
        if (c.label) {
            auto &label = report.detail().add<Label>(box);
            label.caption = QString::fromUtf8(c.text);
            text = &label;
        } else {
            auto &field = report.detail().add<DataText>(box);
            field.field = QStringLiteral("TEXT");
            text = &field;
        }
        text->alignment = c.align;
        text->font = FontSpec{QStringLiteral("Arial"), 10, true};
    }
    // Declared before report, which keeps a pointer to it: members are destroyed in reverse order,
    // so the pipeline outlives its user.
    MemoryPipeline pipeline;
    Report report;
};

// The horizontal extent of the dark pixels, in mm; empty when there are none.
struct Ink
{
    // Starts inside out, so the first dark pixel sets both ends and any() stays false until then.
    Mm left = 1e9, right = -1e9;
    bool any() const { return right >= left; }
};

Ink inkOf(const QImage &image, double pixelsPerMm)
{
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Pixels lighter than this, such as the faint rim of anti-aliased glyphs, do not count
            // as ink.
            if (qGray(image.pixel(x, y)) < 160) {
                ink.left = std::min(ink.left, x / pixelsPerMm);
                // x + 1 is the pixel's right-hand side: at 150 dpi pixel 177 covers 29.97 to 30.14
                // mm.
                ink.right = std::max(ink.right, (x + 1) / pixelsPerMm);
            }
        }
    }
    return ink;
}

constexpr double kDpi = 150;
constexpr double kPixelsPerMm = kDpi / 25.4;

QImage paintedDirectly(Report &report)
{
    QImage image(qRound(100 * kPixelsPerMm), qRound(20 * kPixelsPerMm), QImage::Format_RGB32);
    // The resolution must be on the image before painting starts, since QPainter sizes fonts given
    // in points by it. Here it is 5906 dots per metre, on a picture of 591 × 118 pixels.
    const int dotsPerMeter = qRound(kPixelsPerMm * 1000);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    QPainter painter(&image);
    Renderer::paint(*report.page(1), painter, MmToDevice(image));
    return image;
}

// The same resolution as the direct painting, so one scale measures both pictures. With
// -singlefile the tool adds no page number to the name; each case overwrites the files of the one
// before, whose picture is already in memory.
QImage throughPdf(Report &report, const QTemporaryDir &dir)
{
    const QString pdf = dir.filePath(QStringLiteral("clip.pdf"));
    PdfDevice::write(report, pdf);
    const QString png = dir.filePath(QStringLiteral("clip"));
    reporttest::run(QStringLiteral("pdftoppm"),
                    {QStringLiteral("-r"), QString::number(kDpi), QStringLiteral("-png"),
                     QStringLiteral("-singlefile"), pdf, png});
    return QImage(png + QStringLiteral(".png"));
}

} // namespace

TEST(Clip, TextsStayInsideTheirBoxesOnScreenPrinterAndPdf)
{
    QTemporaryDir dir;
    for (const ClipCase &c : kCases) {
        SCOPED_TRACE(c.scenario);
        OneText doc(c);
        const std::vector<TextItem> texts = reporttest::texts(*doc.report.page(1));
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_TRUE(texts[0].clip) << "a field or label without word wrap is clipped";
        // Checks the table itself: should a font change make a long text fit in 30 mm, the case
        // fails here instead of passing without any clipping.
        EXPECT_EQ(textMetrics::width(texts[0].font, texts[0].text) <= kBoxRight - kBoxLeft, c.fits);

        const QImage pdfImage = throughPdf(doc.report, dir);
        ASSERT_FALSE(pdfImage.isNull()) << "pdftoppm gave no picture";
        for (const auto &[device, image] :
             {std::pair{"renderer", paintedDirectly(doc.report)}, std::pair{"pdf", pdfImage}}) {
            SCOPED_TRACE(device);
            const Ink ink = inkOf(image, kPixelsPerMm);
            ASSERT_TRUE(ink.any()) << "the text is printed";
            // One pixel is 0.17 mm, so ink may reach from 29.83 to 60.17 mm.
            constexpr Mm pixel = 1 / kPixelsPerMm; // anti-aliasing at the clip's edge
            EXPECT_GE(ink.left, kBoxLeft - pixel);
            EXPECT_LE(ink.right, kBoxRight + pixel);
            if (!c.fits) { // the clipped text fills its box up to the edges
                // The outer limits alone would also pass for a text cut far too short; ink must
                // come within 1 mm of both edges, before 31 and beyond 59 mm.
                EXPECT_LT(ink.left, kBoxLeft + 1);
                EXPECT_GT(ink.right, kBoxRight - 1);
            }
        }
    }
}
