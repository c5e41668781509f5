/*
 * Builds a complete report in code from two in-memory tables, writes it as a PDF and reads the
 * words back to check totals, number formats, wrapping and the nested table. The figures are
 * computed from loop counters, so every expected string in the test follows from the loops in the
 * constructor; changing a loop, a format or the locale means recalculating them. The first page is
 * also rendered as a picture, which proves that another program can draw the file.
 */
#include "ReportTestSupport.h"

#include "report/PdfDevice.h"
#include "report/Pipeline.h"
#include "report/QtConversions.h"
#include "report/Report.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace report;

namespace {

// A landscape list of lots per day: page header with a picture, headings and a title; a
// silver day header; lines with a wrapped remark; day totals; a summary with an inline boxed
// table and its own sum; a footer with the print time and page number.
struct DemoReport
{
    DemoReport()
        : lots({"DAY", "LOT", "OWNER", "HEADS", "WEIGHT", "REMARK"}),
          rendering({"LOT", "KIND", "HEADS"})
    {
        // The days get 6, 9, 12 and 15 lots, 42 in all, numbered from 101 to 415 and appended day
        // by day so that each group's rows are contiguous. Odd days weigh positive and even days
        // negative, which exercises both halves of the number formats. One lot a day has the long
        // remark, the others a null string.
        for (int day = 1; day <= 4; ++day) {
            for (int i = 1; i <= 3 + day * 3; ++i) {
                lots.append({QDate(2024, 5, day), day * 100 + i, QStringLiteral("Owner %1").arg(i),
                             10 + i, (day % 2 ? 1 : -1) * 1234.5 * i,
                             i == 2 ? QStringLiteral("Long remark that wraps over more than one "
                                                     "line of the memo column, kept whole.")
                                    : QString()});
            }
        }
        for (int i = 1; i <= 5; ++i)
            rendering.append({i, QStringLiteral("Kind %1").arg(i), i * 1000});

        report.paperSize = {297, 210};
        report.margins = {6.35, 6.35, 6.35, 12.192};
        report.pipeline = &lots;
        // Decides the separators in print: the patterns below are written with a comma for groups
        // and a point for decimals, yet -1234.5 comes out as -1.234,5.
        report.locale = QLocale(QLocale::Portuguese, QLocale::Brazil);

        Band &header = report.pageHeader();
        header.height = 24;
        QImage logo(160, 60, QImage::Format_RGB32);
        logo.fill(QColor(30, 90, 160));
        // The painter is a temporary that ends with this statement, so the drawing is finished
        // before pictureOf() reads the image.
        QPainter(&logo).fillRect(20, 15, 120, 30, Qt::yellow);
        header.add<Image>({0.794, 0.794, 48.154, 16.404}).picture = pictureOf(logo);
        label(header, {100, 2.646, 183.9, 5}, "DEMONSTRATION LIST OF LOTS", {"Arial", 10, true},
              HAlign::Right);
        header.add<Line>({0.5, 18.256, 284.2, 1});
        // The offsets are the left edges of the detail fields further down; moving a column means
        // changing both.
        const std::pair<double, const char *> headings[] = {
            {0, "Lot"}, {20, "Owner"}, {80, "Heads"}, {105, "Weight"}, {130, "Remark"}};
        for (auto [x, text] : headings) {
            header.add<Shape>({x, 19, 25, 4.763});
            label(header, {x + 1, 19.3, 23, 4}, text, {"Arial", 8, true}, HAlign::Left);
        }

        Group &day = report.addGroup(QStringLiteral("DAY"));
        day.keepTogether = true;
        day.reprintHeader = true;
        day.header.height = 4.498;
        auto &bar = day.header.add<Shape>({0, 0, 285, 4.498});
        bar.fill = Color(192, 192, 192);
        bar.outline = false;
        label(day.header, {4.2, 0.3, 8, 4}, "Day:", {"Arial", 8, true}, HAlign::Left);
        field(day.header, {12.2, 0.3, 20, 4}, "DAY", "", HAlign::Left).font.bold = true;

        Band &detail = report.detail();
        detail.height = 4.498;
        field(detail, {0, 0.265, 18, 4}, "LOT", "", HAlign::Center);
        field(detail, {20, 0.265, 58, 4}, "OWNER", "", HAlign::Left);
        field(detail, {80, 0.265, 23, 4}, "HEADS", "", HAlign::Right);
        field(detail, {105, 0.265, 23, 4}, "WEIGHT", "#,0.0;-#,0.0", HAlign::Right);
        // Only 60 mm wide, so the long remark needs several lines while the band is declared one
        // line high.
        auto &remark = detail.add<DataMemo>({130, 0.265, 60, 4});
        remark.field = QStringLiteral("REMARK");

        day.footer.height = 3.969;
        label(day.footer, {40, 0, 38, 4}, "Heads so far:", {"Arial", 8, true}, HAlign::Right);
        // Same left edge and width as the HEADS field of the detail band, so the right-aligned
        // figures all end at 103 mm.
        calc(day.footer, {80, 0, 23, 4}, "HEADS", "#,0;-#,0");

        Band &summary = report.summary();
        summary.height = 20;
        // Ends at 159.8 mm, leaving the total weight from 161.9 mm on beside the table. The
        // table's bands come to 12.171 + 5 × 3.969 + 6.615 = 38.631 mm, more than the 10 mm
        // declared for this region and the 20 mm for the band, so the demo covers content taller
        // than its container.
        auto &left = summary.add<Region>({0, 5.556, 159.8, 10});
        SubReport &table = left.add<SubReport>({0, 5, 106.9, 0});
        buildTable(table.report());
        label(summary, {161.9, 9.26, 40, 4}, "Total Weight:", {"Arial", 8, true}, HAlign::Left);
        // This format puts negatives in brackets, unlike the weight column, which uses a minus
        // sign; the test looks for one of each.
        calc(summary, {200, 9.26, 30, 4}, "WEIGHT", "#,0.0;(#,0.0)");

        Band &footer = report.pageFooter();
        footer.height = 5.027;
        footer.add<Line>({0, 0, 284.3, 1});
        label(footer, {0, 0.529, 60, 4}, "Demo Software", {"Verdana", 9}, HAlign::Left);
        auto &printed = footer.add<SystemVariable>({183.4, 0.529, 40, 4});
        printed.kind = SystemVariable::Kind::PrintDateTime;
        printed.displayFormat = QStringLiteral("dd/mm/yyyy hh:mm");
        printed.font = {"Arial", 10};
        label(footer, {264.1, 0.529, 12, 4}, "Page", {"Arial", 10}, HAlign::Left);
        auto &pageNo = footer.add<SystemVariable>({275.4, 0.529, 8, 4});
        pageNo.alignment = HAlign::Right;
        pageNo.font = {"Arial", 10};
    }

    // Fills the nested report, which reads its own pipeline: its HEADS sum is 15000, whereas the
    // same field of the lots adds up to 684.
    void buildTable(Report &child)
    {
        child.pipeline = &rendering;
        Band &title = child.title();
        title.height = 12.171;
        auto &bar = title.add<Shape>({0, 2.1, 106.9, 5.3});
        bar.fill = Color(192, 192, 192);
        bar.outline = false;
        label(title, {2.6, 2.6, 60, 4}, "Rendering Summary", {"Arial", 8, true}, HAlign::Left);
        title.add<Line>({0, 1.9, 106.9, 1});
        // The box has no single frame; every band draws its own piece of the two sides. Here 1.9 +
        // 10.271 = 12.171 mm, the band's full height, so the sides meet those of the first row
        // without a gap.
        for (auto position : {Line::Position::Left, Line::Position::Right}) {
            auto &edge = title.add<Line>({0, 1.9, 106.9, 10.271});
            edge.position = position;
        }
        title.add<Line>({0, 11.9, 106.9, 1});
        label(title, {2.9, 7.938, 20, 4}, "Lot", {"Arial", 8, true}, HAlign::Left);
        label(title, {83.1, 7.938, 17.2, 4}, "Heads", {"Arial", 8, true}, HAlign::Right);

        Band &detail = child.detail();
        detail.height = 3.969;
        field(detail, {2.9, 0, 17.7, 3.9}, "LOT", "", HAlign::Left);
        field(detail, {22.5, 0, 41.3, 3.9}, "KIND", "", HAlign::Left);
        field(detail, {83.1, 0, 17.2, 3.9}, "HEADS", "", HAlign::Right);
        for (auto position : {Line::Position::Left, Line::Position::Right}) {
            // As tall as the band, so the sides run on unbroken from row to row.
            auto &edge = detail.add<Line>({0, 0, 106.9, 3.969});
            edge.position = position;
        }

        Band &summary = child.summary();
        summary.height = 6.615;
        summary.add<Line>({0, 0, 106.9, 1});
        label(summary, {2.9, 0.5, 20, 4}, "TOTAL", {"Arial", 8, true}, HAlign::Left);
        calc(summary, {75.9, 0.5, 24.4, 4}, "HEADS", "#,0;-#,0").font.bold = true;
        summary.add<Line>({0, 4.763, 106.9, 1});
        for (auto position : {Line::Position::Left, Line::Position::Right}) {
            // Stops at 4.763 mm, where the closing line is drawn, not at the band's end.
            auto &edge = summary.add<Line>({0, 0, 106.9, 4.763});
            edge.position = position;
        }
    }

    // Like the two helpers below, returns the component inside the band, so a caller can go on to
    // change what the parameters do not cover, as with font.bold.
    static Label &label(Band &band, const QRectF &box, const char *caption, FontSpec font,
                        HAlign align)
    {
        auto &l = band.add<Label>(box);
        l.caption = QString::fromUtf8(caption);
        l.font = font;
        l.alignment = align;
        return l;
    }
    static DataText &field(Band &band, const QRectF &box, const char *name, const char *format,
                           HAlign align)
    {
        auto &f = band.add<DataText>(box);
        f.field = QString::fromLatin1(name);
        f.displayFormat = QString::fromLatin1(format);
        f.alignment = align;
        return f;
    }
    // Always right-aligned, as the figures it prints stand in number columns.
    static CalcField &calc(Band &band, const QRectF &box, const char *name, const char *format)
    {
        auto &c = band.add<CalcField>(box);
        c.field = QString::fromLatin1(name);
        c.displayFormat = QString::fromLatin1(format);
        c.alignment = HAlign::Right;
        return c;
    }

    // Both pipelines come before report, which points to them, directly and through its nested
    // table; they are therefore destroyed after it.
    MemoryPipeline lots, rendering;
    Report report;
};

// Single blanks between the words let the test search for phrases, even where a line break fell
// between two words of the memo.
QString wordsOf(const std::vector<reporttest::PdfWord> &words)
{
    QStringList list;
    for (const auto &w : words)
        list << w.text;
    return list.join(QLatin1Char(' '));
}

} // namespace

// Also a picture to look at: set REPORT_DEMO_DIR to keep demo.pdf and demo-1.png.
TEST(DemoReport, RendersToPdfAndPng)
{
    QTemporaryDir temp;
    const QString dir = qEnvironmentVariableIsSet("REPORT_DEMO_DIR")
                            ? qEnvironmentVariable("REPORT_DEMO_DIR")
                            : temp.path();
    // A directory named by the variable may not exist yet; the temporary one does, and then this
    // changes nothing.
    QDir().mkpath(dir);
    const QString pdf = dir + QStringLiteral("/demo.pdf");
    DemoReport demo;
    PdfDevice::write(demo.report, pdf);

    const int pages = reporttest::pdfPageCount(pdf);
    // 42 lines of 4.498 mm take 188.9 mm and the page header 24, together more than the 210 mm of
    // a page, so one page cannot hold the list.
    EXPECT_GE(pages, 2);
    const QString text = wordsOf(reporttest::pdfWords(pdf));
    EXPECT_TRUE(text.contains(QLatin1String("Rendering Summary"))) << "the inline subreport";
    // 1000 + 2000 + 3000 + 4000 + 5000.
    EXPECT_TRUE(text.contains(QLatin1String("15.000"))) << "the subreport's own sum";
    // The first lot of day 2: -1 × 1234.5 × 1.
    EXPECT_TRUE(text.contains(QLatin1String("-1.234,5"))) << "formatted negative weights";
    // The lot counters add up to 21, 45, 78 and 120 over the days; with their signs that is 21 -
    // 45 + 78 - 120 = -66, and -66 × 1234.5 = -81477.
    EXPECT_TRUE(text.contains(QLatin1String("Total Weight: (81.477,0)")))
        << "sum over the report: " << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("memo column, kept whole."))) << "the memo wraps";

    reporttest::run(QStringLiteral("pdftoppm"),
                    {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                     QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                     QStringLiteral("1"), pdf, dir + QStringLiteral("/demo")});
    const QDir output(dir);
    // A pattern, because pdftoppm pads the page number to the digits of the last page: demo-1.png
    // here, but demo-01.png once there are ten pages.
    EXPECT_FALSE(output.entryList({QStringLiteral("demo-*.png")}).isEmpty());
}
