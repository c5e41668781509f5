/*
 * Checks that the on-screen viewer produces pages only as far as they are asked for, and that
 * navigation, zoom and printing work on top of that. Each test builds its own twenty-page report,
 * hands it to a viewer and shows it, which brings up page 1. Page numbers, status texts and signal
 * counts then tell how far production has gone.
 */
#include "report/ScreenViewer.h"
#include "report/Pipeline.h"
#include "report/Report.h"
#include "ui/ScriptedServices.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace report;

namespace {

// 200 records, ten to a page: 20 pages of A4.
struct TwentyPages
{
    TwentyPages() : pipeline({"N"})
    {
        // Ten details of 28 mm take 280 mm of A4's 297; an eleventh would need 308, so 200 records
        // fill exactly 20 pages.
        for (int i = 1; i <= 200; ++i)
            pipeline.append({i});
        report.pipeline = &pipeline;
        report.detail().height = 28;
        report.detail().add<DataText>({0, 0, 20, 5}).field = QStringLiteral("N");
        // Counts runs of the whole report, not pages. The lambda and report.pipeline both point
        // into this object, so a copy would still refer to the original.
        report.beforePrint = [this](Report &) { ++productions; };
    }
    MemoryPipeline pipeline;
    Report report;
    int productions = 0;
};

} // namespace

TEST(ScreenViewer, ShowsPageOneBeforeTheRestExistsAndPagesOnDemand)
{
    TwentyPages doc;
    ScreenViewer viewer;
    viewer.resize(800, 600);
    QSignalSpy pages(&viewer, &ScreenViewer::pageChanged);
    viewer.setReport(&doc.report);
    // Setting the report produces nothing yet; page 0 means that no page is shown.
    EXPECT_EQ(viewer.absolutePageNo(), 0);
    viewer.show();
    EXPECT_EQ(viewer.absolutePageNo(), 1);
    EXPECT_EQ(viewer.pagesProduced(), 1);
    // The status has no total here, because the number of pages is unknown until the last one is
    // produced.
    EXPECT_EQ(viewer.status(), QStringLiteral("Página 1"));

    viewer.nextPage();
    viewer.nextPage();
    viewer.priorPage();
    EXPECT_EQ(viewer.absolutePageNo(), 2);
    viewer.gotoPage(7);
    // Going to page 7 produces the pages up to it and no further.
    EXPECT_EQ(viewer.pagesProduced(), 7);
    viewer.firstPage();
    viewer.priorPage(); // stays on the first page
    EXPECT_EQ(viewer.absolutePageNo(), 1);
    EXPECT_EQ(pages.count(), 6); // 1, 2, 3, 2, 7, 1; the refused step back sends nothing
}

TEST(ScreenViewer, ClampsPageNumbersAndReportsTheCountOnceComplete)
{
    TwentyPages doc;
    ScreenViewer viewer;
    viewer.setReport(&doc.report);
    viewer.show();
    // Attached after show, so the first status recorded belongs to gotoPage; page 1 already exists
    // and production resumes at page 2.
    QSignalSpy status(&viewer, &ScreenViewer::statusChanged);
    viewer.gotoPage(9999);
    EXPECT_EQ(viewer.absolutePageNo(), 20);
    EXPECT_EQ(viewer.status(), QStringLiteral("Página 20 de 20"));
    EXPECT_TRUE(status.count() > 1) << "status while producing, then the page";
    EXPECT_EQ(status.first().first().toString(), QStringLiteral("Gerando página 2"));
    viewer.gotoPage(-3);
    EXPECT_EQ(viewer.absolutePageNo(), 1);
    viewer.lastPage();
    EXPECT_EQ(viewer.absolutePageNo(), 20);
    // Moving back and forth reuses the pages already produced, so the report ran once.
    EXPECT_EQ(doc.productions, 1);

    viewer.setReport(&doc.report); // a new showing produces again
    viewer.produceAllPages();
    EXPECT_EQ(doc.productions, 2);
    EXPECT_EQ(viewer.pagesProduced(), 20);
}

TEST(ScreenViewer, ZoomFitsTheWidthTheWholePageOrAPercentage)
{
    TwentyPages doc;
    ScreenViewer viewer;
    viewer.resize(900, 700);
    viewer.setPageMargin(30);
    viewer.setReport(&doc.report);
    viewer.show();
    QWidget *page = viewer.scrollArea()->widget();

    viewer.setZoomSetting(ScreenViewer::ZoomSetting::PageWidth);
    EXPECT_LE(page->width(), viewer.scrollArea()->viewport()->width());
    // The lower bound keeps a page that is far too small from passing as fitted to the width.
    EXPECT_GT(page->width(), viewer.scrollArea()->viewport()->width() - 40);
    EXPECT_GT(viewer.verticalScrollBar()->maximum(), 0) << "a fitted A4 page is taller";

    viewer.setZoomSetting(ScreenViewer::ZoomSetting::WholePage);
    EXPECT_LE(page->height(), viewer.clientHeight());

    viewer.setZoomPercentage(100);
    EXPECT_EQ(viewer.zoomSetting(), ScreenViewer::ZoomSetting::Percentage);
    EXPECT_DOUBLE_EQ(viewer.zoomFactor(), 1.0);
    // At 96 dpi, 210 mm is about 794 pixels; the 30-pixel margin on both sides adds the 60 below,
    // about 854 in all.
    const double a4WidthPixels = 210 / 25.4 * page->logicalDpiX();
    EXPECT_NEAR(page->width(), a4WidthPixels + 60, 1);
}

TEST(ScreenViewer, PrintsThroughThePrintDialog)
{
    QTemporaryDir dir;
    TwentyPages doc;
    ScreenViewer viewer;
    viewer.setReport(&doc.report);
    viewer.show();
    ui::ScriptedServices services;
    const QString file = dir.filePath(QStringLiteral("printed.pdf"));
    services.setPrintAnswer(true, 3, 4, file);
    viewer.print();
    ASSERT_EQ(services.printRequests().size(), 1);
    // Only page 1 has been shown, so the total of 20 must be worked out before the dialog is
    // asked.
    EXPECT_EQ(services.printRequests().first().maxPage, 20);
    EXPECT_TRUE(QFile::exists(file));
}
