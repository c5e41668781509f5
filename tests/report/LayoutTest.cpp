#include "ReportTestSupport.h"

#include "report/Fonts.h"
#include "report/Pipeline.h"
#include "report/Report.h"

#include <gtest/gtest.h>
#include <memory>

using namespace report;

namespace {

// A 100 × 100 mm page without margins: page header 10, body 80, page footer 10. Group header
// 5 mm, detail 10 mm, group footer 5 mm, summary 10 mm. Each band prints one text at its top.
struct ListOptions
{
    bool keepTogether = false;
    bool reprintHeader = false;
    bool newPage = false;
    bool resetPageNo = false;
};

struct ListReport
{
    // `groups` like "a4 b3": group a with 4 lines, then group b with 3 lines.
    ListReport(const QString &groups, const ListOptions &options)
        : pipeline({"KEY", "ID", "HEAD", "FOOT"})
    {
        int id = 0;
        for (const QString &group : groups.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString key = group.left(1);
            for (int i = group.mid(1).toInt(); i > 0; --i) {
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

    // Each page as "text@top ..." in print order, pages separated by " | ".
    QString signature()
    {
        QStringList pages;
        for (int n = 1; const Page *page = report.page(n); ++n) {
            QStringList items;
            for (const TextItem &t : reporttest::texts(*page))
                items << QStringLiteral("%1@%2").arg(t.text).arg(t.box.top());
            pages << items.join(QLatin1Char(' '));
        }
        return pages.join(QStringLiteral(" | "));
    }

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
        EXPECT_EQ(list.report.pageCount(), list.report.pagesProduced()) << c.scenario;
    }
}

TEST(Layout, ProducesPagesOnDemand)
{
    ListReport list(QStringLiteral("a3 b3 c3 d3 e3 f3 g3 h3"), {.keepTogether = true});
    ASSERT_NE(list.report.page(2), nullptr);
    EXPECT_EQ(list.report.pagesProduced(), 2);
    EXPECT_FALSE(list.report.isComplete());
    EXPECT_EQ(list.report.pageCount(), 5);
    EXPECT_TRUE(list.report.isComplete());
    EXPECT_EQ(list.report.page(6), nullptr);
}

TEST(Layout, StretchingMemoAndRegionPushDownWhatFollows)
{
    const FontSpec font;
    const Mm line = textMetrics::lineHeight(font);
    MemoryPipeline pipeline({"TEXT"}, {{QStringLiteral("one\n\nthree\nfour\nfive")}});
    Report report;
    report.paperSize = {100, 200};
    report.margins = {0, 0, 0, 0};
    report.pipeline = &pipeline;
    Band &detail = report.detail();
    detail.height = 10;
    detail.add<DataMemo>({0, 0, 50, 5}).field = QStringLiteral("TEXT");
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
    std::map<QString, Mm> tops;
    for (const TextItem &t : reporttest::texts(*page))
        tops[t.text] = t.box.top();
    const Mm memoGrowth = 5 * line - 5;
    EXPECT_NEAR(tops["three"], 2 * line, 1e-9) << "empty lines are kept";
    EXPECT_NEAR(tops["below"], 6 + memoGrowth, 1e-9);
    EXPECT_NEAR(tops["beside"], 0, 1e-9) << "only what lies below a memo moves";
    EXPECT_NEAR(tops["b"], 10 + memoGrowth + line, 1e-9);
    const Mm bandHeight = 10 + memoGrowth + 2 * line;
    EXPECT_NEAR(tops["summary"], bandHeight, 1e-9);
    const LineItem *frameLine = nullptr;
    for (const Primitive &item : page->items) {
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
    const Mm width = textMetrics::width(font, QStringLiteral("alpha beta gamma "));
    const QStringList lines = textMetrics::wrap(font, text, width);
    ASSERT_GT(lines.size(), 1);
    EXPECT_EQ(lines.join(QLatin1Char(' ')), text) << "no word is lost or cut";
    for (const QString &line : lines)
        EXPECT_LE(textMetrics::width(font, line), width + 1e-9) << line.toStdString();
}

TEST(Layout, EventsRunOncePerProductionAndOncePerBandPrinting)
{
    ListReport list(QStringLiteral("a7 b7"), {});
    int productions = 0, headers = 0;
    Label &title = list.report.pageHeader().add<Label>({50, 0, 40, 4});
    list.report.beforePrint = [&](Report &) { ++productions; };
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
    SubReport &sub = report.summary().add<SubReport>({10, 1, 80, 0});
    Report &child = sub.report();
    child.pipeline = &children;
    child.title().height = 4;
    child.title().add<Label>({0, 0, 20, 4}).caption = QStringLiteral("Title");
    child.detail().height = 4;
    child.detail().add<DataText>({0, 0, 20, 4}).field = QStringLiteral("QTY");
    child.summary().height = 4;
    auto &total = child.summary().add<CalcField>({0, 0, 20, 4});
    total.field = QStringLiteral("QTY");
    total.displayFormat = QStringLiteral("#,0;-#,0");
    report.locale = QLocale(QLocale::English);

    const auto items = reporttest::texts(*report.page(1));
    QStringList printed;
    for (const TextItem &t : items)
        printed << QStringLiteral("%1@%2,%3").arg(t.text).arg(t.box.left()).arg(t.box.top());
    EXPECT_EQ(printed.join(' '), "1@0,0 2@0,5 3@0,10 Title@10,16 10@10,20 1200@10,24 1,210@10,28");
}
