// The printed origin map, read back from the PDF it writes. Numbers print with the separators
// of the system's number settings; the test runs under C.UTF-8 and under pt_BR.UTF-8.
#include "OriginMapFixture.h"
#include "PdfText.h"

#include "data/ModuleSettings.h"
#include "platform/report/Fonts.h"
#include "platform/report/PdfDevice.h"
#include "platform/report/Report.h"

#include <QFileInfo>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace fixture;
using ::testing::Contains;
using ::testing::Each;
using ::testing::Not;

namespace {

constexpr double kLeftMargin = 6.35;

// A text as the system's number settings write it, from its Brazilian spelling: "1.234,5" stays
// so under pt_BR.UTF-8 and reads "1,234.5" under C.UTF-8.
QString local(const char *brazilian)
{
    const QLocale system;
    QString text;
    for (const QChar c : QString::fromUtf8(brazilian)) {
        if (c == QLatin1Char('.'))
            text += system.groupSeparator();
        else if (c == QLatin1Char(','))
            text += system.decimalPoint();
        else
            text += c;
    }
    return text;
}

// Runs the origin map for `choice` and reads the PDF back.
struct Printed
{
    QList<PdfPage> pages;
    QList<int> images;
};

Printed print(Database &db, const origin_map::Choice &choice)
{
    origin_map::OriginMapRun run;
    run.openQueries(choice);
    report::Report &report = run.ppRelatorio(); // in the system's number settings
    const QString file = QFileInfo(db.path()).dir().filePath(QStringLiteral("map.pdf"));
    report::PdfDevice::write(report, file);
    Printed printed;
    printed.pages = readPdf(file);
    printed.images = imagesPerPage(file, int(printed.pages.size()));
    return printed;
}

origin_map::Choice twoDays()
{
    origin_map::Choice c = defaultChoice();
    c.dataInicio = QDate(2026, 3, 9);
    return c;
}

// Two days: on the 9th one line; on the 10th a negative male weight that turns the overall
// weight negative, and heads sent to rendering.
class OriginMapLayout : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        db = new Database;
        db->addLot(
            {.numero = 1, .inicio = "2026-03-09 07:00:00", .carcacas = {{Boi}, {Boi}, {Vaca}}});
        db->addLot({.numero = 2,
                    .notas = {Anapolis},
                    .carcacas = {{Boi, -1000.0, -234.5}, {Vaca, 10.0, 15.0}},
                    .registros = {{Vaca, Graxaria}, {Boi, Graxaria}, {Boi, Graxaria}}});
        printed = new Printed(print(*db, twoDays()));
    }
    static void TearDownTestSuite()
    {
        delete printed;
        delete db;
    }
    static QStringList lines() { return printed->pages.value(0).lines(); }
    // The summary's two regions: the rendering table on the left, the totals on the right.
    static QStringList leftRegion() { return printed->pages.value(0).lines(0, kLeftMargin + 160); }
    static QStringList rightRegion() { return printed->pages.value(0).lines(kLeftMargin + 160); }

    static Database *db;
    static Printed *printed;
};

Database *OriginMapLayout::db = nullptr;
Printed *OriginMapLayout::printed = nullptr;

TEST_F(OriginMapLayout, PageHeader)
{
    ASSERT_EQ(printed->pages.size(), 1);
    const QStringList l = lines();
    EXPECT_THAT(l, Contains("MAPA DEMONSTRATIVO DE PROCEDÊNCIA COM PESO MORTO DE BOVINOS"));
    EXPECT_THAT(l, Contains("S.I.P.A.M.A"));
    EXPECT_THAT(l, Contains("S.I.F. Nº 1234"));
    EXPECT_THAT(l, Contains("Período: 09/03/2026 a 10/03/2026"));
    EXPECT_THAT(l, Contains("Bois Vacas"));
    EXPECT_THAT(l, Contains("Lote Nome Proprietário Procedência Cabeças Peso Morto Cabeças "
                            "Peso Morto"));

    const PdfPage &page = printed->pages[0];
    const Word *title = page.find(QStringLiteral("BOVINOS"));
    ASSERT_TRUE(title);
    EXPECT_NEAR(title->box.right(), kLeftMargin + 283.9, 0.8);
    const Word *sipama = page.find(QStringLiteral("S.I.P.A.M.A"));
    ASSERT_TRUE(sipama);
    EXPECT_NEAR(sipama->box.left(), kLeftMargin + 83.079, 0.5);
}

TEST_F(OriginMapLayout, DaysWithTheirLinesAndTotals)
{
    const QStringList l = lines();
    EXPECT_THAT(l, Contains("Data: 09/03/2026"));
    EXPECT_THAT(l, Contains(local("1 FAZENDA BOA VISTA GOIANIA - GO 2 400,0 1 200,0")));
    EXPECT_THAT(l, Contains(local("Total Data: 2 400,0 1 200,0")));
    EXPECT_THAT(l, Contains("Data: 10/03/2026"));
    // Two males and one female sent to rendering come off the head counts.
    EXPECT_THAT(l, Contains(local("2 FAZENDA ESPERANCA ANAPOLIS - GO -1 -1.234,5 0 25,0")));
    EXPECT_THAT(l, Contains(local("Total Data: -1 -1.234,5 0 25,0")));

    // Lot numbers centred in their column, weights ending at the column's right edge.
    const PdfPage &page = printed->pages[0];
    const Word *weight = page.find(local("-1.234,5"));
    ASSERT_TRUE(weight);
    EXPECT_NEAR(weight->box.right(), kLeftMargin + 211.4 + 24.3, 0.8);
}

TEST_F(OriginMapLayout, PeriodAndOverallTotalsWithNegativeOverallWeightInParentheses)
{
    const QStringList l = rightRegion();
    EXPECT_THAT(l, Contains(local("Total Período: 1 -834,5 1 225,0")));
    EXPECT_THAT(l, Contains("Cabeças Peso"));
    EXPECT_THAT(l, Contains(local("Total Geral: 2 (609,5)")));

    // The totals stand beside the rendering table, whose total row comes lower.
    const PdfPage &page = printed->pages[0];
    const Word *overall = page.find(QStringLiteral("Geral:"));
    const Word *tableTotal = page.find(QStringLiteral("TOTAL"));
    ASSERT_TRUE(overall && tableTotal);
    EXPECT_LT(overall->box.top(), tableTotal->box.top());
}

TEST_F(OriginMapLayout, RenderingTableWithItsTotal)
{
    const QStringList l = leftRegion();
    EXPECT_THAT(l, Contains("Resumo de Graxarias"));
    EXPECT_THAT(l, Contains("Data Abate Lote Espécie Cabeças"));
    EXPECT_THAT(l, Contains("10/03/2026 2 BOI 2"));
    EXPECT_THAT(l, Contains("10/03/2026 2 VACA 1"));
    EXPECT_THAT(l, Contains("TOTAL 3"));
}

TEST_F(OriginMapLayout, PageFooter)
{
    const QStringList l = lines();
    const QString footer = l.value(l.size() - 1);
    EXPECT_THAT(footer.toStdString(),
                ::testing::MatchesRegex("QUORIMEL Software Usuário: ZORVA Emissão: "
                                        "[0-9]{2}/[0-9]{2}/[0-9]{4} [0-9]{2}:[0-9]{2} Pagina 1"));
}

// Texts are clipped to their boxes; the layout's boxes hold its captions and ordinary values
// whole, so clipping only ever cuts what is too long for its column.
TEST_F(OriginMapLayout, CaptionsAndOrdinaryValuesFitTheirBoxes)
{
    origin_map::OriginMapRun run;
    run.openQueries(twoDays());
    const report::Page *page = run.ppRelatorio().page(1);
    ASSERT_TRUE(page);
    int texts = 0;
    for (const report::Primitive &item : page->items) {
        const auto *text = std::get_if<report::TextItem>(&item);
        if (!text)
            continue;
        ++texts;
        EXPECT_TRUE(text->clip) << text->text.toStdString();
        EXPECT_LE(report::textMetrics::width(text->font, text->text), text->box.width())
            << text->text.toStdString();
    }
    EXPECT_GT(texts, 50);
}

// Dates print in the module's short date format, its separator the locale's: under a locale
// that writes "07.03.2026" the period, the days and the rendering table's dates follow it.
TEST(OriginMapLayoutPages, DatesFollowTheModulesShortDateFormat)
{
    Database db;
    db.addLot({.numero = 1, .carcacas = {{Boi}}, .registros = {{Boi, Graxaria}}});
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    module::resetFormatSettings();
    module::applyShortDateFormat();
    const Printed printed = print(db, defaultChoice());
    QLocale::setDefault(before);
    module::resetFormatSettings();
    module::applyShortDateFormat();

    ASSERT_EQ(printed.pages.size(), 1);
    const QStringList l = printed.pages[0].lines();
    EXPECT_THAT(l, Contains("Período: 10.03.2026 a 10.03.2026"));
    EXPECT_THAT(l, Contains("Data: 10.03.2026"));
    EXPECT_FALSE(l.filter(QStringLiteral("10.03.2026 1 BOI")).isEmpty())
        << l.join('\n').toStdString();
}

TEST(OriginMapLayoutPages, BlankPageWithoutLots)
{
    Database db;
    const Printed printed = print(db, defaultChoice());
    ASSERT_EQ(printed.pages.size(), 1);
    EXPECT_TRUE(printed.pages[0].words.isEmpty());
}

// Every page carries the letterhead of the company the report is for, not that of the session's
// current company: read back from the pixels of the rendered pages, in the logo's box.
TEST(OriginMapLayoutPages, LogoOfTheReportsCompanyOnEveryPage)
{
    Database db;
    db.addCompany(2, "FRIGORIFICO DOIS", "99");
    db.addCompany(3, "FRIGORIFICO TRES", "77");
    const auto logoOf = [](Qt::GlobalColor colour) {
        QImage logo(40, 20, QImage::Format_RGB32);
        logo.fill(colour);
        return logo;
    };
    db.setLogo(1, logoOf(Qt::red));
    db.setLogo(2, logoOf(Qt::blue));
    for (int n = 1; n <= 60; ++n) {
        db.addLot({.numero = n});
        db.addLot({.numero = n, .empresa = 2});
        db.addLot({.numero = n, .empresa = 3});
    }
    const QPointF logoCentre(kLeftMargin + 0.794 + 48.154 / 2, 6.35 + 0.794 + 16.404 / 2);
    const auto print = [&](int company) {
        origin_map::Choice choice = defaultChoice();
        choice.codigoEmpresa = company;
        origin_map::OriginMapRun run;
        run.openQueries(choice);
        const QString file = QFileInfo(db.path()).dir().filePath(QStringLiteral("logo.pdf"));
        report::PdfDevice::write(run.ppRelatorio(), file);
        return std::pair{colourPerPage(file, logoCentre), imagesPerPage(file, 1000)};
    };
    const struct
    {
        int session, company;
        QColor logo; // none: the page's white
    } cases[] = {
        {2, 1, Qt::red},   {1, 1, Qt::red},   {1, 2, Qt::blue},
        {99, 2, Qt::blue}, {2, 3, Qt::white}, // 99: no such company; 3 has no logo
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("session %1, report for %2")
                         .arg(c.session)
                         .arg(c.company)
                         .toStdString());
        db.setCurrentCompany(c.session);
        const auto [colours, images] = print(c.company);
        ASSERT_GE(colours.size(), 2);
        for (const QColor &colour : colours) {
            EXPECT_NEAR(colour.red(), c.logo.red(), 40) << colour.name().toStdString();
            EXPECT_NEAR(colour.green(), c.logo.green(), 40) << colour.name().toStdString();
            EXPECT_NEAR(colour.blue(), c.logo.blue(), 40) << colour.name().toStdString();
        }
        EXPECT_EQ(images.mid(0, colours.size()),
                  QList<int>(colours.size(), c.logo == QColor(Qt::white) ? 0 : 1));
    }
}

// The summary band is as tall as the larger of its design and the rendering table, so it stays
// on the last page of lines whenever it fits there.
TEST(OriginMapLayoutPages, SummaryStaysWithTheLinesWhenItFits)
{
    struct Case
    {
        int lots;
        int pages;
        const char *periodTotals;
    };
    // One day with one rendering row; 24 lines leave 38.8 mm for a summary that needs 33.3 mm,
    // 26 lines leave 29.8 mm.
    for (const Case c : {Case{24, 1, "Total Período: 23 4.800,0 0 0,0"},
                         Case{26, 2, "Total Período: 25 5.200,0 0 0,0"}}) {
        SCOPED_TRACE(c.lots);
        Database db;
        for (int n = 1; n <= c.lots; ++n)
            db.addLot({.numero = n,
                       .carcacas = {{Boi}},
                       .registros = n == 1 ? QList<std::pair<int, int>>{{Boi, Graxaria}}
                                           : QList<std::pair<int, int>>{}});
        const Printed printed = print(db, defaultChoice());
        ASSERT_EQ(printed.pages.size(), c.pages);
        const QStringList last = printed.pages.last().lines();
        EXPECT_THAT(last, Contains("Resumo de Graxarias"));
        EXPECT_THAT(last, Contains("TOTAL 1"));
        EXPECT_THAT(last, Contains(local(c.periodTotals)));
        EXPECT_EQ(!last.filter("FAZENDA BOA VISTA").isEmpty(), c.pages == 1)
            << "the summary moves to a page of its own only when it does not fit";
    }
}

TEST(OriginMapLayoutPages, LongDayContinuesUnderRepeatedHeader)
{
    Database db;
    for (int n = 1; n <= 60; ++n)
        db.addLot({.numero = n, .carcacas = {{Boi}}});
    const Printed printed = print(db, defaultChoice());
    ASSERT_GE(printed.pages.size(), 2);

    int pagesWithLines = 0, dayFooters = 0;
    for (int i = 0; i < printed.pages.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const QStringList l = printed.pages[i].lines();
        EXPECT_THAT(l, Contains("MAPA DEMONSTRATIVO DE PROCEDÊNCIA COM PESO MORTO DE BOVINOS"));
        EXPECT_THAT(l, Contains("Período: 10/03/2026 a 10/03/2026"));
        EXPECT_THAT(l, Contains("Lote Nome Proprietário Procedência Cabeças Peso Morto Cabeças "
                                "Peso Morto"));
        EXPECT_TRUE(l.last().endsWith(QStringLiteral("Pagina %1").arg(i + 1)));
        if (!l.filter(QStringLiteral("FAZENDA BOA VISTA")).isEmpty()) {
            ++pagesWithLines;
            EXPECT_THAT(l, Contains("Data: 10/03/2026"));
        }
        dayFooters += l.count(local("Total Data: 60 12.000,0 0 0,0"));
        const bool last = i == printed.pages.size() - 1;
        EXPECT_EQ(l.contains(QStringLiteral("Resumo de Graxarias")), last);
    }
    EXPECT_GE(pagesWithLines, 2);
    EXPECT_EQ(dayFooters, 1);
}

// A day too long for any page starts on a page of its own rather than at the foot of the page
// of the day before, so its heading stands with its first lines.
TEST(OriginMapLayoutPages, LongDayStartsOnANewPage)
{
    Database db;
    for (int n = 1; n <= 3; ++n)
        db.addLot({.numero = n, .inicio = QStringLiteral("2026-03-09 08:00:00")});
    for (int n = 4; n <= 63; ++n)
        db.addLot({.numero = n, .carcacas = {{Boi}}});
    const Printed printed = print(db, twoDays());
    ASSERT_GE(printed.pages.size(), 3);

    const QStringList first = printed.pages[0].lines();
    EXPECT_THAT(first, Contains("Data: 09/03/2026"));
    EXPECT_THAT(first, Contains(local("Total Data: 0 0,0 0 0,0")));
    EXPECT_THAT(first, Not(Contains("Data: 10/03/2026")));
    EXPECT_TRUE(first.filter(QStringLiteral("FAZENDA BOA VISTA")).size() == 3);

    // The long day's heading comes right under the column headings of the next page.
    const QStringList second = printed.pages[1].lines();
    const qsizetype headings =
        second.indexOf("Lote Nome Proprietário Procedência Cabeças Peso Morto Cabeças Peso Morto");
    ASSERT_GE(headings, 0);
    EXPECT_EQ(second.value(headings + 1), QStringLiteral("Data: 10/03/2026"));
}

} // namespace
