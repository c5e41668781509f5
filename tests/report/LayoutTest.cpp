/*
 * Lays out small reports of known geometry and compares where their texts land with positions
 * worked out by hand. ListReport builds a grouped list and TableInSummary a list whose summary
 * holds a subreport; signature turns their pages into one string that the case tables spell out.
 * The remaining tests build on these or on a report of their own to check production on demand,
 * stretching, wrapping, events and breaks inside a band. Pages are produced when asked for, so a
 * report must be fully set up before the first call of page or pageCount.
 */
#include "ReportTestSupport.h"

#include "report/Fonts.h"
#include "report/Pipeline.h"
#include "report/Report.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>

using namespace report;

namespace {

// Each page as "text@top ..." in print order, pages separated by " | ".
QString signature(Report &report)
{
    // Asks for pages from 1 until page returns null, which also makes the report produce them all.
    // Whole millimetres print without decimals, so a text at the top of the body reads "D1@10".
    QStringList pages;
    for (int n = 1; const Page *page = report.page(n); ++n) {
        QStringList items;
        for (const TextItem &t : reporttest::texts(*page))
            items << QStringLiteral("%1@%2").arg(t.text).arg(t.box.top());
        pages << items.join(QLatin1Char(' '));
    }
    return pages.join(QStringLiteral(" | "));
}

// A 100 × 100 mm page without margins: page header 10, body 80, page footer 10. Group header
// 5 mm, detail 10 mm, group footer 5 mm, summary 10 mm. Each band prints one text at its top.
struct ListOptions
{
    // Moves a group to a new page when it does not fit in the rest. With "a4 b3", group a ends at
    // 60 and b needs 5 + 30 + 5 = 40 of the 30 mm left, so b moves.
    bool keepTogether = false;
    // Repeats the group header after a break inside the group, so the next line prints at 15
    // instead of 10.
    bool reprintHeader = false;
    // Starts a new page for the next group while the page number runs on. The first group stays on
    // page 1, without a blank page before it.
    bool newPage = false;
    // Enough by itself to start a new page: "a1 b1" with this option alone gives two pages, both
    // numbered 1.
    bool resetPageNo = false;
};

// A grouped list over rows in memory. The report keeps a pointer to the pipeline member, so a
// copied or moved object would still point into the old one.
struct ListReport
{
    // `groups` like "a4 b3": group a with 4 lines, then group b with 3 lines.
    ListReport(const QString &groups, const ListOptions &options)
        : pipeline({"KEY", "ID", "HEAD", "FOOT"})
    {
        // Runs on across the groups: "a2 b1" gives D1 and D2 in a, then D3 in b, so a lost or
        // repeated line shows in the signature.
        int id = 0;
        for (const QString &group : groups.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // The key is one character and the rest is the line count. An empty string leaves the
            // pipeline without rows.
            const QString key = group.left(1);
            for (int i = group.mid(1).toInt(); i > 0; --i) {
                // The header and footer texts are stored in each row of the group, because those
                // bands read them through data fields.
                pipeline.append({key, QStringLiteral("D%1").arg(++id), "G:" + key, "F:" + key});
            }
        }
        report.paperSize = {100, 100};
        report.margins = {0, 0, 0, 0};
        report.pipeline = &pipeline;
        text(report.pageHeader(), 10, "H");
        Group &group = report.addGroup("KEY");
        group.keepTogether = options.keepTogether;
        group.reprintHeader = options.reprintHeader;
        group.newPage = options.newPage;
        group.resetPageNo = options.resetPageNo;
        field(group.header, 5, "HEAD");
        field(report.detail(), 10, "ID");
        field(group.footer, 5, "FOOT");
        text(report.summary(), 10, "S");
        // The footer takes the last 10 mm of the page, so the page number prints at 90 and the
        // body runs from 10 to 90.
        report.pageFooter().height = 10;
        report.pageFooter().add<SystemVariable>({0, 0, 20, 4}).kind =
            SystemVariable::Kind::PageNumber;
    }

    static void text(Band &band, Mm height, const char *caption)
    {
        band.height = height;
        band.add<Label>({0, 0, 20, 4}).caption = QString::fromLatin1(caption);
    }
    static void field(Band &band, Mm height, const char *name)
    {
        band.height = height;
        band.add<DataText>({0, 0, 20, 4}).field = QString::fromLatin1(name);
    }

    // The :: is needed because this member hides the free function of the same name.
    QString signature() { return ::signature(report); }

    // Declared before the report, so it is destroyed after the report that points to it.
    MemoryPipeline pipeline;
    Report report;
};

struct LayoutCase
{
    const char *scenario;
    const char *groups;
    ListOptions options;
    const char *pages;
};

// The expected tops are sums of the band heights. With "a9" the header ends at 15 and seven lines
// reach 85; an eighth would end at 95, past the footer at 90, so the page breaks. With "a6 b1"
// group a ends at 80: b's header alone would fit, but header and first line need 15 mm, so both
// move. With "a7" the group footer ends exactly at 90, which still fits, and the summary goes to
// page 2.
const LayoutCase cases[] = {
    {"bands follow each other from the page header down; footer at the bottom",
     "a3",
     {},
     "H@0 G:a@10 D1@15 D2@25 D3@35 F:a@45 S@50 1@90"},
    {"a one-line group still prints its footer",
     "a1 b1",
     {},
     "H@0 G:a@10 D1@15 F:a@25 G:b@30 D2@35 F:b@45 S@50 1@90"},
    {"a kept-together group that does not fit in the rest starts a new page",
     "a4 b3",
     {.keepTogether = true},
     "H@0 G:a@10 D1@15 D2@25 D3@35 D4@45 F:a@55 1@90 | "
     "H@0 G:b@10 D5@15 D6@25 D7@35 F:b@45 S@50 2@90"},
    {"without keep-together a group splits, repeating its header",
     "a4 b5",
     {.reprintHeader = true},
     "H@0 G:a@10 D1@15 D2@25 D3@35 D4@45 F:a@55 G:b@60 D5@65 D6@75 1@90 | "
     "H@0 G:b@10 D7@15 D8@25 D9@35 F:b@45 S@50 2@90"},
    {"a kept-together group longer than a page breaks and repeats its header",
     "a9",
     {.keepTogether = true, .reprintHeader = true},
     "H@0 G:a@10 D1@15 D2@25 D3@35 D4@45 D5@55 D6@65 D7@75 1@90 | "
     "H@0 G:a@10 D8@15 D9@25 F:a@35 S@40 2@90"},
    {"a kept-together group longer than a page starts on a new page, not at the foot of one",
     "a2 b9",
     {.keepTogether = true, .reprintHeader = true},
     "H@0 G:a@10 D1@15 D2@25 F:a@35 1@90 | "
     "H@0 G:b@10 D3@15 D4@25 D5@35 D6@45 D7@55 D8@65 D9@75 2@90 | "
     "H@0 G:b@10 D10@15 D11@25 F:b@35 S@40 3@90"},
    {"the header is not repeated when the group does not ask for it",
     "a9",
     {.keepTogether = true},
     "H@0 G:a@10 D1@15 D2@25 D3@35 D4@45 D5@55 D6@65 D7@75 1@90 | "
     "H@0 D8@10 D9@20 F:a@30 S@35 2@90"},
    {"a group header without room for its first line moves to the next page",
     "a6 b1",
     {},
     "H@0 G:a@10 D1@15 D2@25 D3@35 D4@45 D5@55 D6@65 F:a@75 1@90 | "
     "H@0 G:b@10 D7@15 F:b@25 S@30 2@90"},
    {"the summary moves to a new page when it does not fit",
     "a7",
     {},
     "H@0 G:a@10 D1@15 D2@25 D3@35 D4@45 D5@55 D6@65 D7@75 F:a@85 1@90 | "
     "H@0 S@10 2@90"},
    {"groups on new pages number the pages on",
     "a1 b1",
     {.newPage = true},
     "H@0 G:a@10 D1@15 F:a@25 1@90 | H@0 G:b@10 D2@15 F:b@25 S@30 2@90"},
    {"groups that reset the page number start again at 1",
     "a1 b1",
     {.resetPageNo = true},
     "H@0 G:a@10 D1@15 F:a@25 1@90 | H@0 G:b@10 D2@15 F:b@25 S@30 1@90"},
    {"no records give one blank page", "", {}, ""},
};

} // namespace

TEST(Layout, ProducesThePagesOfEveryScenario)
{
    for (const LayoutCase &c : cases) {
        ListReport list(QString::fromLatin1(c.groups), c.options);
        EXPECT_EQ(list.signature(), QString::fromLatin1(c.pages)) << c.scenario;
        // The signature has already fetched the pages one by one, and the count must agree with
        // what that produced.
        EXPECT_EQ(list.report.pageCount(), list.report.pagesProduced()) << c.scenario;
    }
}

TEST(Layout, ProducesPagesOnDemand)
{
    // Each group takes 5 + 30 + 5 = 40 mm, so two fill a body of 80. Eight groups fill four pages
    // and push the summary to a fifth.
    ListReport list(QStringLiteral("a3 b3 c3 d3 e3 f3 g3 h3"), {.keepTogether = true});
    ASSERT_NE(list.report.page(2), nullptr);
    // Must be checked before pageCount, which has to produce the rest of the report to know its
    // answer.
    EXPECT_EQ(list.report.pagesProduced(), 2);
    EXPECT_FALSE(list.report.isComplete());
    EXPECT_EQ(list.report.pageCount(), 5);
    EXPECT_TRUE(list.report.isComplete());
    EXPECT_EQ(list.report.page(6), nullptr);
}

TEST(Layout, StretchingMemoAndRegionPushDownWhatFollows)
{
    const FontSpec font;
    // Measured rather than written as a number, because it depends on the font in use; all
    // expected positions below derive from it.
    const Mm line = textMetrics::lineHeight(font);
    MemoryPipeline pipeline({"TEXT"}, {{QStringLiteral("one\n\nthree\nfour\nfive")}});
    Report report;
    report.paperSize = {100, 200};
    report.margins = {0, 0, 0, 0};
    report.pipeline = &pipeline;
    Band &detail = report.detail();
    // The region added below starts at 10, right at the designed bottom, so the band must grow to
    // hold it.
    detail.height = 10;
    // Designed 5 mm high but holding five lines, one of them empty, so it grows by 5 * line - 5.
    detail.add<DataMemo>({0, 0, 50, 5}).field = QStringLiteral("TEXT");
    // Starts at 6, below the memo's designed bottom of 5, so it must move down by the memo's
    // growth.
    detail.add<Label>({0, 6, 20, 4}).caption = QStringLiteral("below");
    detail.add<Label>({60, 0, 20, 4}).caption = QStringLiteral("beside");
    Line &frame = detail.add<Line>({99, 0, 1, 10});
    frame.position = Line::Position::Right;
    frame.stretchWithParent = true;
    // A region whose memo grows makes the region and the band grow further.
    auto &region = detail.add<Region>({0, 10, 100, 0});
    region.add<Memo>({0, 0, 50, 0}).lines = QStringLiteral("a\nb");
    report.summary().height = 5;
    report.summary().add<Label>({0, 0, 20, 4}).caption = QStringLiteral("summary");

    const Page *page = report.page(1);
    ASSERT_NE(page, nullptr);
    // Keyed by text, which works because no text occurs twice. A memo gives one item per line, so
    // "three" and "b" have entries of their own.
    std::map<QString, Mm> tops;
    for (const TextItem &t : reporttest::texts(*page))
        tops[t.text] = t.box.top();
    const Mm memoGrowth = 5 * line - 5;
    // The third line of the memo: "one" and the empty line above it take one line height each.
    EXPECT_NEAR(tops["three"], 2 * line, 1e-9) << "empty lines are kept";
    EXPECT_NEAR(tops["below"], 6 + memoGrowth, 1e-9);
    EXPECT_NEAR(tops["beside"], 0, 1e-9) << "only what lies below a memo moves";
    // The region is pushed from 10 by the memo's growth, and "b" is the second line in it.
    EXPECT_NEAR(tops["b"], 10 + memoGrowth + line, 1e-9);
    // Both growths add up: the memo pushes the region down, and the region, designed with height
    // 0, adds its own two lines.
    const Mm bandHeight = 10 + memoGrowth + 2 * line;
    EXPECT_NEAR(tops["summary"], bandHeight, 1e-9);
    const LineItem *frameLine = nullptr;
    for (const Primitive &item : page->items) {
        // The report holds a single line, so the item found is the frame.
        if (const auto *l = std::get_if<LineItem>(&item))
            frameLine = l;
    }
    ASSERT_NE(frameLine, nullptr);
    EXPECT_NEAR(frameLine->to.y(), bandHeight, 1e-9) << "frame lines reach the grown bottom";
}

TEST(Layout, WrapsMemosAtWordBoundaries)
{
    const FontSpec font;
    const QString text = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta");
    // Wide enough for three words of a text of eight, so wrapping must give more than one line.
    const Mm width = textMetrics::width(font, QStringLiteral("alpha beta gamma "));
    const QStringList lines = textMetrics::wrap(font, text, width);
    ASSERT_GT(lines.size(), 1);
    // Joining with one space restores the text only if wrapping drops the space at each break and
    // adds none elsewhere.
    EXPECT_EQ(lines.join(QLatin1Char(' ')), text) << "no word is lost or cut";
    for (const QString &line : lines)
        EXPECT_LE(textMetrics::width(font, line), width + 1e-9) << line.toStdString();
}

TEST(Layout, EventsRunOncePerProductionAndOncePerBandPrinting)
{
    // Seven lines with their header and footer fill a body exactly, so the groups take two pages
    // and the summary a third.
    ListReport list(QStringLiteral("a7 b7"), {});
    int productions = 0, headers = 0;
    Label &title = list.report.pageHeader().add<Label>({50, 0, 40, 4});
    list.report.beforePrint = [&](Report &) { ++productions; };
    // Runs before the band prints, so the caption set here must appear on that same page: the last
    // page has to show its own number, not that of the page before.
    list.report.pageHeader().beforePrint = [&](Band &) {
        title.caption = QStringLiteral("header%1").arg(++headers);
    };
    const int pages = list.report.pageCount();
    EXPECT_EQ(productions, 1);
    EXPECT_EQ(headers, pages);
    const auto lastTexts = reporttest::texts(*list.report.page(pages));
    EXPECT_TRUE(std::any_of(lastTexts.begin(), lastTexts.end(), [&](const TextItem &t) {
        return t.text == QStringLiteral("header%1").arg(pages);
    }));
    // Without this, page(1) could return the page already produced, and the production event would
    // not run again.
    list.report.resetProduction();
    list.report.page(1);
    EXPECT_EQ(productions, 2);
}

TEST(Layout, SubReportPrintsInlineWithItsOwnSum)
{
    MemoryPipeline rows({"N"}, {{1}, {2}, {3}});
    MemoryPipeline children({"QTY"}, {{10}, {1200}});
    Report report;
    report.paperSize = {100, 100};
    report.margins = {0, 0, 0, 0};
    report.pipeline = &rows;
    report.detail().height = 5;
    report.detail().add<DataText>({0, 0, 20, 4}).field = QStringLiteral("N");
    report.summary().height = 5;
    // The child's positions count from here. Three rows of 5 mm put the summary at 15, so the
    // child starts at left 10, top 16: title at 16, rows at 20 and 24, sum at 28.
    SubReport &sub = report.summary().add<SubReport>({10, 1, 80, 0});
    Report &child = sub.report();
    child.pipeline = &children;
    child.title().height = 4;
    child.title().add<Label>({0, 0, 20, 4}).caption = QStringLiteral("Title");
    child.detail().height = 4;
    child.detail().add<DataText>({0, 0, 20, 4}).field = QStringLiteral("QTY");
    child.summary().height = 4;
    // Must add up the child's rows alone: 10 + 1200 = 1210, with nothing from the outer N column.
    auto &total = child.summary().add<CalcField>({0, 0, 20, 4});
    total.field = QStringLiteral("QTY");
    total.displayFormat = QStringLiteral("#,0;-#,0");
    // Set on the outer report only, yet the child's total is expected with English grouping, as
    // 1,210.
    report.locale = QLocale(QLocale::English);

    const auto items = reporttest::texts(*report.page(1));
    QStringList printed;
    for (const TextItem &t : items)
        printed << QStringLiteral("%1@%2,%3").arg(t.text).arg(t.box.left()).arg(t.box.top());
    EXPECT_EQ(printed.join(' '), "1@0,0 2@0,5 3@0,10 Title@10,16 10@10,20 1200@10,24 1,210@10,28");
}

namespace {

// The list's page (100 × 100 mm: page header 10, body 80, page footer 10) with `details` rows
// of 10 mm and a summary holding, in a framed region 2 mm down, a subreport of `rows` rows:
// title "T" 5 mm, rows "R<n>" 5 mm, and its summary 5 mm printing the sum of n. Beside it a
// second region of totals prints "side".
struct TableInSummary
{
    TableInSummary(int details, int rows) : lines({"ID"}), tableRows({"N"})
    {
        for (int i = 1; i <= details; ++i)
            lines.append({QStringLiteral("D%1").arg(i)});
        for (int n = 1; n <= rows; ++n)
            tableRows.append({n});
        report.paperSize = {100, 100};
        report.margins = {0, 0, 0, 0};
        report.pipeline = &lines;
        ListReport::text(report.pageHeader(), 10, "H");
        ListReport::field(report.detail(), 10, "ID");
        report.pageFooter().height = 10;
        report.pageFooter().add<SystemVariable>({0, 0, 20, 4}).kind =
            SystemVariable::Kind::PageNumber;

        Band &summary = report.summary();
        summary.height = 10;
        // The 2 mm offset shows in the results: a summary at 30 prints the table's title at 32.
        auto &left = summary.add<Region>({0, 2, 60, 8});
        left.border = true;
        Report &table = left.add<SubReport>({0, 0, 60, 0}).report();
        table.pipeline = &tableRows;
        ListReport::text(table.title(), 5, "T");
        table.detail().height = 5;
        auto &row = table.detail().add<DataText>({0, 0, 20, 4});
        row.field = QStringLiteral("N");
        // The R is literal text before the digit, so row 5 prints "R5". The sum has no format and
        // prints as a bare number, which lets the tests tell it from a row.
        row.displayFormat = QStringLiteral("R0");
        table.summary().height = 5;
        table.summary().add<CalcField>({0, 0, 20, 4}).field = QStringLiteral("N");
        auto &side = summary.add<Region>({70, 0, 30, 10});
        side.add<Label>({0, 0, 30, 4}).caption = QStringLiteral("side");
    }

    // Declared before the report so that both outlive it; the report and its subreport hold
    // pointers to them.
    MemoryPipeline lines, tableRows;
    Report report;
};

struct TableCase
{
    const char *scenario;
    int details, rows;
    const char *pages;
};

const TableCase tableCases[] = {
    {"a table that fits in the rest prints whole with its band", 2, 3,
     "H@0 D1@10 D2@20 T@32 R1@37 R2@42 R3@47 6@52 side@30 1@90"},
    {"the band takes the larger of its design and its table, so a table that fits prints whole", 5,
     3, "H@0 D1@10 D2@20 D3@30 D4@40 D5@50 T@62 R1@67 R2@72 R3@77 6@82 side@60 1@90"},
    {"a table that does not fit starts where it is and goes on after the next page header", 5, 8,
     "H@0 D1@10 D2@20 D3@30 D4@40 D5@50 T@62 R1@67 R2@72 R3@77 R4@82 side@60 1@90 | "
     "H@0 R5@10 R6@15 R7@20 R8@25 36@30 2@90"},
    {"the table's sum stays with its last row", 5, 4,
     "H@0 D1@10 D2@20 D3@30 D4@40 D5@50 T@62 R1@67 R2@72 R3@77 side@60 1@90 | "
     "H@0 R4@10 10@15 2@90"},
    {"a summary without room for the title and first row moves to the next page", 7, 3,
     "H@0 D1@10 D2@20 D3@30 D4@40 D5@50 D6@60 D7@70 1@90 | "
     "H@0 T@12 R1@17 R2@22 R3@27 6@32 side@10 2@90"},
};

// The top and bottom of a primitive on the page, in mm.
std::pair<Mm, Mm> verticalExtent(const Primitive &item)
{
    return std::visit(
        [](auto &p) {
            // Lines have two end points instead of a box, and either may be the upper one. The
            // test must be constexpr so that the branch reading the box is not compiled for lines,
            // and both branches must return the same type for std::visit.
            if constexpr (std::is_same_v<std::decay_t<decltype(p)>, LineItem>)
                return std::pair<Mm, Mm>(std::min(p.from.y(), p.to.y()),
                                         std::max(p.from.y(), p.to.y()));
            else
                return std::pair<Mm, Mm>(p.box.top(), p.box.bottom());
        },
        item);
}

} // namespace

TEST(Layout, SplitsATableInTheSummaryAcrossPages)
{
    for (const TableCase &c : tableCases) {
        TableInSummary list(c.details, c.rows);
        EXPECT_EQ(signature(list.report).toStdString(), c.pages) << c.scenario;
    }
}

TEST(Layout, PrintsALongTableOnEveryPageBetweenHeaderAndFooter)
{
    // At 5 mm each the rows need 750 mm against a body of 80, so the table must break many times.
    constexpr int rows = 150;
    TableInSummary list(3, rows);
    const int pages = list.report.pageCount();
    ASSERT_GT(pages, 2);
    constexpr Mm footerTop = 90;
    const QString sum = QString::number(rows * (rows + 1) / 2);
    QStringList printed;
    // Page numbers are collected instead of flags, so a title, side text or sum printed twice
    // makes its list too long and fails the comparison.
    std::vector<int> titlePages, sidePages, sumPages;
    for (int n = 1; n <= pages; ++n) {
        const Page &page = *list.report.page(n);
        int frames = 0;
        for (const Primitive &item : page.items) {
            const auto [top, bottom] = verticalExtent(item);
            // Leaves out the footer's own items, which start at 90. Whatever starts higher must
            // also end above the footer.
            if (top < footerTop - 1e-9) {
                EXPECT_LE(bottom, footerTop + 1e-9) << "over the footer on page " << n;
            }
            if (const auto *rect = std::get_if<RectItem>(&item); rect && rect->outline.isValid())
                ++frames;
        }
        EXPECT_EQ(frames, 1) << "the region's frame is drawn around each part, page " << n;
        bool firstRowOfPage = true;
        for (const TextItem &t : reporttest::texts(page)) {
            if (t.text.startsWith(QLatin1Char('R'))) {
                // Page 1 is exempt, because there the rows begin under the list and the table's
                // title.
                if (n > 1 && firstRowOfPage) {
                    EXPECT_EQ(t.box.top(), 10) << "goes on under the page header, page " << n;
                }
                firstRowOfPage = false;
                printed << t.text;
            } else if (t.text == QLatin1String("T")) {
                titlePages.push_back(n);
            } else if (t.text == QLatin1String("side")) {
                sidePages.push_back(n);
            } else if (t.text == sum) {
                sumPages.push_back(n);
                EXPECT_EQ(printed.size(), rows) << "the sum comes after the last row";
            }
        }
    }
    QStringList expected;
    for (int i = 1; i <= rows; ++i)
        expected << QStringLiteral("R%1").arg(i);
    EXPECT_EQ(printed, expected) << "every row once, in order";
    EXPECT_EQ(titlePages, std::vector<int>{1}) << "the title once, where the table starts";
    EXPECT_EQ(sidePages, std::vector<int>{1}) << "the side region once, on the first part";
    // The braces matter: they make a list holding the one number, while parentheses would make
    // that many zeros.
    EXPECT_EQ(sumPages, std::vector<int>{pages}) << "the sum once, at the end";
}

TEST(Layout, BreaksAMemoTallerThanAPageBetweenItsLines)
{
    QStringList text;
    for (int i = 1; i <= 40; ++i)
        text << QStringLiteral("L%1").arg(i);
    // The two lines of the group end at 40, so the memo starts with 50 mm of body left on page 1.
    ListReport list(QStringLiteral("a2"), {});
    Band &summary = list.report.summary();
    summary.add<Memo>({30, 0, 40, 4}).lines = text.join(QLatin1Char('\n'));
    // The memo is given no font of its own, so the default font's line height is used for its
    // lines.
    const Mm line = textMetrics::lineHeight(FontSpec());
    QStringList printed;
    const int pages = list.report.pageCount();
    for (int n = 1; n <= pages; ++n) {
        for (const TextItem &t : reporttest::texts(*list.report.page(n))) {
            // No other text of this report starts with L, so what remains is the memo's lines.
            if (!t.text.startsWith(QLatin1Char('L')))
                continue;
            // Adds the line height to the top, so a line that starts above the footer but reaches
            // into it fails as well.
            EXPECT_LE(t.box.top() + line, 90 + 1e-9) << "over the footer: " << t.text.toStdString();
            if (t.text == QLatin1String("L1")) {
                EXPECT_EQ(n, 1) << "a memo taller than a page starts where it is";
            }
            printed << t.text;
        }
    }
    EXPECT_EQ(printed, text) << "every line once, in order";
}
