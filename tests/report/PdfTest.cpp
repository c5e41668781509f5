/*
 * Writes a small report of known geometry to PDF files and reads them back with command-line
 * tools, checking word positions, page counts, fonts, the error for an unwritable path and the
 * page range of a print job. The fixture holds both the records and the report that points at
 * them, so it has to live until writing ends. The tests that produce files put them in a temporary
 * folder and look words up by page and exact text. Expected positions are the fixture's box
 * coordinates plus the page margins, in millimetres.
 */
#include "ReportTestSupport.h"

#include "report/PdfDevice.h"
#include "report/Pipeline.h"
#include "report/PrinterDevice.h"
#include "report/Report.h"
#include "ui/ScriptedServices.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace report;
using reporttest::PdfWord;

namespace {

// A landscape A4 page with texts at known places, on several pages.
struct PlacedTexts
{
    // The room for details on a page is 210 - 6.35 - 12.192 - 30 - 5.027 = 156.431 mm, so three
    // details of 50 mm fit and the six records take two pages: 1 to 3, then 4 to 6.
    PlacedTexts() : pipeline({"N"}, {{1}, {2}, {3}, {4}, {5}, {6}})
    {
        report.paperSize = {297, 210};
        report.margins = {6.35, 6.35, 6.35, 12.192};
        // The report points at a sibling member, so a copied PlacedTexts would still read the
        // records of the one it was copied from.
        report.pipeline = &pipeline;
        Band &header = report.pageHeader();
        header.height = 30;
        text(header, {83.079, 3.704, 60, 5}, "Left", {"Arial", 10}, HAlign::Left);
        text(header, {150, 11.377, 133.9, 5}, "Right", {"Arial", 10, true}, HAlign::Right);
        text(header, {245.3, 20, 17.2, 4}, "Centre", {"Arial", 8, true}, HAlign::Center);
        report.detail().height = 50;
        auto &n = report.detail().add<DataText>({0.0, 0.265, 14.0, 4});
        n.field = QStringLiteral("N");
        report.pageFooter().height = 5.027;
        text(report.pageFooter(), {0, 0.529, 50, 4}, "Footer", {"Verdana", 9}, HAlign::Left);
        auto &pageNo = report.pageFooter().add<SystemVariable>({275.4, 0.529, 8, 4});
        pageNo.alignment = HAlign::Right;
    }

    static void text(Band &band, const QRectF &box, const char *caption, FontSpec font,
                     HAlign align)
    {
        auto &label = band.add<Label>(box);
        label.caption = QString::fromLatin1(caption);
        label.font = font;
        label.alignment = align;
    }

    MemoryPipeline pipeline;
    Report report;
};

// Returns the first exact match, or nullptr when there is none; pages count from 1. The result
// points into `words`, so that vector must outlive it.
const PdfWord *find(const std::vector<PdfWord> &words, int page, const QString &text)
{
    for (const PdfWord &w : words) {
        if (w.page == page && w.text == text)
            return &w;
    }
    return nullptr;
}

} // namespace

TEST(PdfDevice, WritesSelectableTextWhereTheLayoutPutsIt)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("placed.pdf"));
    PlacedTexts placed;
    PdfDevice::write(placed.report, file);

    ASSERT_EQ(reporttest::pdfPageCount(file), 2);
    const auto words = reporttest::pdfWords(file);
    const double tolerance = 0.5; // mm
    const double left = 6.35, top = 6.35;

    const PdfWord *l = find(words, 1, QStringLiteral("Left"));
    ASSERT_NE(l, nullptr);
    EXPECT_NEAR(l->left, left + 83.079, tolerance);
    EXPECT_NEAR(l->top, top + 3.704, tolerance);

    const PdfWord *r = find(words, 1, QStringLiteral("Right"));
    ASSERT_NE(r, nullptr);
    // The box ends at 150 + 133.9 = 283.9 mm from the margin, and right-aligned text is measured
    // at that edge.
    EXPECT_NEAR(r->right, left + 283.9, tolerance);
    EXPECT_NEAR(r->top, top + 11.377, tolerance);

    const PdfWord *c = find(words, 1, QStringLiteral("Centre"));
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR((c->left + c->right) / 2, left + 245.3 + 17.2 / 2, tolerance);

    // Page 2 starts with the fourth record under a repeated page header; footers at the bottom.
    const PdfWord *four = find(words, 2, QStringLiteral("4"));
    ASSERT_NE(four, nullptr);
    EXPECT_NEAR(four->top, top + 30 + 0.265, tolerance);
    const PdfWord *footer = find(words, 2, QStringLiteral("Footer"));
    ASSERT_NE(footer, nullptr);
    // Worked up from the lower edge of the paper: the footer band starts at 192.781 mm and the
    // text 0.529 mm below that.
    EXPECT_NEAR(footer->top, 210 - 12.192 - 5.027 + 0.529, tolerance);
    // Page 2 holds records 4 to 6, so the word "2" can only be the page number here.
    const PdfWord *pageNo = find(words, 2, QStringLiteral("2"));
    ASSERT_NE(pageNo, nullptr);
    EXPECT_NEAR(pageNo->right, left + 275.4 + 8, tolerance);
    EXPECT_NE(find(words, 2, QStringLiteral("Left")), nullptr);
}

TEST(PdfDevice, EmbedsTheFontsThatStandInForTheLayoutFaces)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("fonts.pdf"));
    PlacedTexts placed;
    PdfDevice::write(placed.report, file);
    const QString fonts = QString::fromUtf8(reporttest::run(QStringLiteral("pdffonts"), {file}));
    EXPECT_TRUE(fonts.contains(QLatin1String("LiberationSans"))) << fonts.toStdString();
    EXPECT_TRUE(fonts.contains(QLatin1String("DejaVuSans"))) << fonts.toStdString();
    // The first two lines of pdffonts are its column headings.
    for (const QString &line : fonts.split(QLatin1Char('\n')).mid(2)) {
        if (!line.trimmed().isEmpty()) {
            EXPECT_TRUE(line.contains(QLatin1String(" yes ")))
                << "not embedded: " << line.toStdString();
        }
    }
}

TEST(PdfDevice, FailsLoudlyWhenTheFileCannotBeWritten)
{
    PlacedTexts placed;
    try {
        PdfDevice::write(placed.report, QStringLiteral("/nonexistent-dir/x.pdf"));
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error &error) {
        EXPECT_TRUE(
            QString::fromUtf8(error.what()).contains(QLatin1String("folder does not exist")))
            << error.what();
    }
}

TEST(PrinterDevice, PrintsTheChosenRangeAndNothingWhenCancelled)
{
    QTemporaryDir dir;
    PlacedTexts placed;
    ui::ScriptedServices services;

    const QString cancelled = dir.filePath(QStringLiteral("cancelled.pdf"));
    services.setPrintAnswer(false, 0, 0, cancelled);
    EXPECT_FALSE(PrinterDevice::print(placed.report));
    EXPECT_FALSE(QFile::exists(cancelled));

    const QString range = dir.filePath(QStringLiteral("range.pdf"));
    services.setPrintAnswer(true, 2, 2, range);
    EXPECT_TRUE(PrinterDevice::print(placed.report));
    // The cancelled request is counted as well, and the report's page count is offered as the
    // upper limit of the range.
    ASSERT_EQ(services.printRequests().size(), 2);
    EXPECT_EQ(services.printRequests().last().maxPage, 2);
    EXPECT_EQ(reporttest::pdfPageCount(range), 1);
    // Pages are numbered within the file read, so the single printed page is 1 here; record 4
    // identifies it as the report's second.
    const auto words = reporttest::pdfWords(range);
    EXPECT_NE(find(words, 1, QStringLiteral("4")), nullptr) << "page 2 was printed";
}
