// The preview window over a generated 20-page report: opening, paging by buttons, by the page
// field and by keys, zoom, and the menu shortcuts.
#include "FrameworkTestSupport.h"
#include "forms/TF_Preview.h"
#include "forms/TNumEdit.h"
#include "report/Pipeline.h"
#include "report/Report.h"
#include "report/ScreenViewer.h"
#include "ui/Application.h"
#include "ui/ScriptedServices.h"

#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// 200 records, ten to an A4 page: 20 pages. With `failing` set, producing page 16 fails (as a
// query would on a locked database).
struct TwentyPages
{
    TwentyPages() : pipeline({"N"})
    {
        for (int i = 1; i <= 200; ++i)
            pipeline.append({i});
        // The report keeps this address, which is why pipeline is declared before report and so
        // destroyed after it.
        report.pipeline = &pipeline;
        report.detail().height = 28;
        report.detail().add<report::DataText>({0, 0, 20, 5}).field = QStringLiteral("N");
        report.detail().beforePrint = [this](report::Band &) {
            // The flag is read while a page is produced, so a test can get the first pages, switch
            // it on to make page 16 fail, and switch it off to let production succeed again. It
            // takes 150 records to fill pages 1 to 15.
            if (failing && pipeline.recordNo() >= 150)
                throw std::runtime_error("database is locked");
        };
    }
    report::MemoryPipeline pipeline;
    report::Report report;
    bool failing = false;
};

struct PreviewTest : ::testing::Test
{
    // Declared before app, whose exception handler writes to it, so that it is still there while
    // app is destroyed.
    QStringList failures;
    frameworktest::BrazilianLocale locale;
    ui::ScriptedServices services;
    TwentyPages doc;
    ui::Application app;
    // Owned by app from the constructor on, so nothing here deletes it; doc is declared before app
    // and therefore outlives the window that shows its report.
    TF_Preview *preview = new TF_Preview(app);

    PreviewTest()
    {
        app.own(preview);
        // Exceptions that reach the application end up here as text, so a test can check that one
        // failure was reported instead of being ended by it.
        app.setExceptionHandler([this](QObject *, const std::exception &e) {
            failures << QString::fromUtf8(e.what());
        });
    }

    // Runs Execute; steps run once the window is up and active, then the window is closed if
    // the steps left it open.
    void execute(const std::function<void()> &steps)
    {
        bool ran = false;
        // Execute returns only once the window is closed, so the steps are queued beforehand and
        // run in its event loop.
        QTimer::singleShot(0, preview, [&] {
            ran = true;
            if (frameworktest::showActive(preview))
                steps();
            else
                ADD_FAILURE() << "preview window not active";
            // Also reached when an ASSERT fails in the steps, since that leaves just their lambda;
            // an open window would keep Execute from returning.
            if (preview->isVisible())
                preview->close();
        });
        preview->Execute(&doc.report);
        EXPECT_TRUE(ran);
        EXPECT_FALSE(preview->isVisible());
    }

    template <class T = QWidget> T *child(const char *name)
    {
        T *found = preview->findChild<T *>(QString::fromLatin1(name));
        // EXPECT and not ASSERT, which needs a function returning void; a missing child is
        // reported by name and null is returned.
        EXPECT_TRUE(found) << name;
        return found;
    }
    TNumEdit *pageField() { return child<TNumEdit>("NumEdit1"); }
    QComboBox *zoomList() { return child<QComboBox>("BrisalComboBox1"); }
    report::ScreenViewer *viewer() { return preview->viewer(); }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Goes to the widget with the focus, not to the window, so the test shows what that widget
        // does with the key first. Some widget must have the focus.
        QTest::keyClick(QApplication::focusWidget(), k, mods);
    }
};

TEST_F(PreviewTest, opensMaximisedOnPageOneFittedToTheWidth)
{
    execute([&] {
        EXPECT_TRUE(preview->isMaximized());
        EXPECT_EQ(preview->windowTitle(), "Visualização");
        EXPECT_EQ(zoomList()->currentText(), "Largura da Página");
        EXPECT_EQ(viewer()->zoomSetting(), report::ScreenViewer::ZoomSetting::PageWidth);
        EXPECT_EQ(viewer()->absolutePageNo(), 1);
        EXPECT_EQ(pageField()->text(), "1");
        EXPECT_EQ(child<QLabel>("L_Status")->text(), viewer()->status());
        EXPECT_FALSE(preview->isExecuted()) << "pages are produced as they are shown";
        EXPECT_EQ(viewer()->pagesProduced(), 1);

        pageField()->setValue(1234);
        EXPECT_EQ(pageField()->displayFormat(), "1.234");
        key(Qt::Key_Escape);
    });
}

// Restored from maximised, the window keeps a size to work in and stands in the middle of the
// screen.
TEST_F(PreviewTest, restoredWindowIsUsableAndCentred)
{
    execute([&] {
        preview->showNormal();
        // Gives the window system time to apply the new size and position before they are read.
        QTest::qWait(50);
        const QRect screen = preview->screen()->availableGeometry();
        const QRect frame = preview->frameGeometry();
        EXPECT_GE(frame.width(), screen.width() * 2 / 3);
        EXPECT_GE(frame.height(), screen.height() * 2 / 3);
        EXPECT_NEAR(frame.center().x(), screen.center().x(), 2);
        EXPECT_NEAR(frame.center().y(), screen.center().y(), 2);
    });
}

TEST_F(PreviewTest, navigationButtonsMoveTheViewerAndThePageFieldFollows)
{
    execute([&] {
        struct Step
        {
            const char *button;
            int page;
        };
        // The steps form a chain, each starting where the one before stopped: 1, 2, 20, 19 and
        // back to 1. Changing their order changes the expected pages.
        for (const Step &s : {Step{"SpeedButton5", 2}, Step{"SpeedButton6", 20},
                              Step{"SpeedButton4", 19}, Step{"SpeedButton3", 1}}) {
            child<QToolButton>(s.button)->click();
            EXPECT_EQ(viewer()->absolutePageNo(), s.page) << s.button;
            EXPECT_EQ(pageField()->Value(), s.page) << s.button;
        }
    });
}

TEST_F(PreviewTest, typedPageIsShownOnEnterAndTheFieldKeepsTheFocus)
{
    execute([&] {
        key(Qt::Key_G, Qt::ControlModifier);
        ASSERT_TRUE(pageField()->hasFocus());
        EXPECT_TRUE(preview->isExecuted());
        EXPECT_EQ(viewer()->pagesProduced(), 20) << "entering the field produces every page";
        // Entering the field has selected its text, so the digits replace it. The 7 below likewise
        // replaces the 13, or page 137 would be asked for.
        QTest::keyClicks(pageField(), "13");
        key(Qt::Key_Return);
        EXPECT_EQ(viewer()->absolutePageNo(), 13);
        EXPECT_TRUE(pageField()->hasFocus());
        EXPECT_EQ(services.beeps(), 1) << "the field itself refuses the Enter";

        QTest::keyClicks(pageField(), "7");
        key(Qt::Key_Z, Qt::ControlModifier); // leaving the field also goes to the page
        EXPECT_EQ(viewer()->absolutePageNo(), 7);
        EXPECT_TRUE(failures.isEmpty());
    });
}

// A fractional number pasted into the page field fails; the viewer stays on its page and the
// field shows that page again, by Enter as when leaving the field.
TEST_F(PreviewTest, fractionalPageFailsAndTheFieldShowsThePageShown)
{
    execute([&] {
        key(Qt::Key_G, Qt::ControlModifier);
        QTest::keyClicks(pageField(), "13");
        key(Qt::Key_Return);
        ASSERT_EQ(viewer()->absolutePageNo(), 13);
        // Pasting is the way to get a comma into the field: typed into a field without decimals it
        // is refused with a beep.
        QGuiApplication::clipboard()->setText(QStringLiteral("2,5"));
        for (const Qt::Key leave : {Qt::Key_Return, Qt::Key_Tab}) {
            failures.clear();
            pageField()->setFocus();
            pageField()->selectAll();
            key(Qt::Key_V, Qt::ControlModifier);
            ASSERT_EQ(pageField()->text(), QStringLiteral("2,5"));
            key(leave);
            EXPECT_EQ(failures, QStringList{"'2,5' is not a valid integer value"});
            EXPECT_EQ(viewer()->absolutePageNo(), 13);
            EXPECT_EQ(pageField()->Value(), 13);
            EXPECT_EQ(pageField()->text(), QStringLiteral("13"));
        }
    });
}

// A page that fails to come leaves the window open and usable: the viewer never paints pages
// that the failed production dropped (AddressSanitizer reports any such read).
struct FailureCase
{
    const char *name;
    // Shown before the failure is switched on, so it has to lie before page 16.
    int startPage;
    // Takes the fixture as argument, because the rows are built before a fixture exists.
    std::function<void(PreviewTest &)> action;
};

class PreviewFailure : public PreviewTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(PreviewFailure, leavesTheWindowOpenAndUsable)
{
    const FailureCase &c = GetParam();
    services.setPrintAnswer(false);
    execute([&] {
        viewer()->gotoPage(c.startPage);
        doc.failing = true;
        c.action(*this);
        EXPECT_EQ(failures, QStringList{"database is locked"});
        preview->grab(); // paints the viewer
        EXPECT_TRUE(preview->isVisible());
        EXPECT_EQ(pageField()->Value(), viewer()->absolutePageNo());

        doc.failing = false;
        child<QToolButton>("SpeedButton3")->click();
        EXPECT_EQ(viewer()->absolutePageNo(), 1);
        // The focus has to be elsewhere first, as it is entering the field that starts production,
        // and the failed action may have left the focus there.
        zoomList()->setFocus();
        key(Qt::Key_G, Qt::ControlModifier); // entering the field produces every page again
        EXPECT_EQ(viewer()->pagesProduced(), 20);
        EXPECT_EQ(child<QLabel>("L_Status")->text(), "Página 1 de 20");
        preview->grab();
        EXPECT_EQ(failures.size(), 1);
    });
}

// Each action runs into page 16: one step from page 15, the way from page 3 to the last page, or
// the pages still to come when the page field is entered or printing starts.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewFailure,
    ::testing::Values(
        FailureCase{"EnteringThePageField", 1,
                    [](PreviewTest &t) { t.key(Qt::Key_G, Qt::ControlModifier); }},
        FailureCase{"LastPage", 3,
                    [](PreviewTest &t) { t.child<QToolButton>("SpeedButton6")->click(); }},
        FailureCase{"NextPage", 15,
                    [](PreviewTest &t) { t.child<QToolButton>("SpeedButton5")->click(); }},
        FailureCase{"Print", 2, [](PreviewTest &t) { t.key(Qt::Key_P, Qt::ControlModifier); }}),
    [](const auto &info) { return std::string(info.param.name); });

// Named positions instead of pixels, as the scroll range depends on the window and the page size.
enum class Scroll { Top, Middle, Bottom, OneStepDown, TenStepsDown, TenStepsUpFromBottom };

struct NavigationCase
{
    const char *name;
    int startPage;
    Scroll start;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int page;
    Scroll end;
};

class PreviewKeys : public PreviewTest, public ::testing::WithParamInterface<NavigationCase>
{
};

TEST_P(PreviewKeys, navigateFromThePageField)
{
    const NavigationCase &c = GetParam();
    execute([&] {
        // Comes before gotoPage: it puts the focus into the page field and produces the 20 pages
        // that the keys then move through.
        key(Qt::Key_G, Qt::ControlModifier);
        viewer()->gotoPage(c.startPage);
        QScrollBar *bar = viewer()->verticalScrollBar();
        const int step = bar->singleStep();
        // With a shorter range ten steps would be cut off at the end, and scrolling could not be
        // told from going to the bottom.
        ASSERT_GT(bar->maximum(), 10 * step) << "the page must be taller than the window";
        // Reads the maximum when called, so the end position is worked out for the page then
        // shown, not for the start page.
        auto position = [&](Scroll s) {
            switch (s) {
            case Scroll::Top:
                return 0;
            case Scroll::Middle:
                return bar->maximum() / 2;
            case Scroll::Bottom:
                return bar->maximum();
            case Scroll::OneStepDown:
                return step;
            case Scroll::TenStepsDown:
                return 10 * step;
            case Scroll::TenStepsUpFromBottom:
                return bar->maximum() - 10 * step;
            }
            // Reached by no enumerator; a scroll bar that starts at 0 cannot match it.
            return -1;
        };
        bar->setValue(position(c.start));
        key(c.key, c.modifiers);
        EXPECT_EQ(viewer()->absolutePageNo(), c.page);
        EXPECT_EQ(bar->value(), position(c.end));
        EXPECT_TRUE(pageField()->hasFocus());
    });
}

constexpr auto None = Qt::NoModifier;
constexpr auto Ctrl = Qt::ControlModifier;

// Page Down at the top of page 2 moves ten single steps and stays on the page; at the bottom there
// is nothing left to scroll, so page 3 comes up at its top. Page Up mirrors this and lands at the
// bottom of page 1. Ctrl+Home changes the page, but with Shift added it only scrolls page 5 to its
// top.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewKeys,
    ::testing::Values(NavigationCase{"PageDownAtBottomShowsNextTop", 2, Scroll::Bottom,
                                     Qt::Key_PageDown, None, 3, Scroll::Top},
                      NavigationCase{"PageDownScrollsTenIncrements", 2, Scroll::Top,
                                     Qt::Key_PageDown, None, 2, Scroll::TenStepsDown},
                      NavigationCase{"PageUpAtTopShowsPreviousBottom", 2, Scroll::Top,
                                     Qt::Key_PageUp, None, 1, Scroll::Bottom},
                      NavigationCase{"PageUpScrollsTenIncrements", 2, Scroll::Bottom,
                                     Qt::Key_PageUp, None, 2, Scroll::TenStepsUpFromBottom},
                      NavigationCase{"CtrlHomeGoesToFirstPage", 5, Scroll::Middle, Qt::Key_Home,
                                     Ctrl, 1, Scroll::Top},
                      NavigationCase{"CtrlEndGoesToLastPage", 5, Scroll::Middle, Qt::Key_End, Ctrl,
                                     20, Scroll::Top},
                      NavigationCase{"CtrlShiftHomeOnlyScrolls", 5, Scroll::Middle, Qt::Key_Home,
                                     Ctrl | Qt::ShiftModifier, 5, Scroll::Top},
                      NavigationCase{"EndScrollsToBottom", 5, Scroll::Top, Qt::Key_End, None, 5,
                                     Scroll::Bottom},
                      NavigationCase{"DownScrollsOneIncrement", 5, Scroll::Top, Qt::Key_Down, None,
                                     5, Scroll::OneStepDown}),
    [](const auto &info) { return std::string(info.param.name); });

struct ZoomCase
{
    const char *item;
    report::ScreenViewer::ZoomSetting setting;
    int percent; // checked for Percentage only
};

class PreviewZoom : public PreviewTest, public ::testing::WithParamInterface<ZoomCase>
{
};

TEST_P(PreviewZoom, itemSetsTheViewerAndFocusGoesToThePageField)
{
    const ZoomCase &c = GetParam();
    execute([&] {
        QComboBox *list = zoomList();
        const int index = list->findText(QString::fromUtf8(c.item));
        ASSERT_GE(index, 0);
        list->setFocus();
        list->setCurrentIndex(index);
        // Setting the index from code does not emit activated, which Qt reserves for a choice by
        // the user, so the test emits it itself.
        emit list->activated(index);
        EXPECT_EQ(viewer()->zoomSetting(), c.setting);
        // The other two settings fit the page to the window, so their percentage depends on its
        // size; their rows carry 0 and it is not compared.
        if (c.setting == report::ScreenViewer::ZoomSetting::Percentage) {
            EXPECT_EQ(viewer()->zoomPercentage(), c.percent);
        }
        EXPECT_TRUE(pageField()->hasFocus());
    });
}

using Zoom = report::ScreenViewer::ZoomSetting;
// The tests are named by index, as the captions contain blanks, accents and percent signs that
// GoogleTest does not allow in names. Two rows lead to 100 percent.
INSTANTIATE_TEST_SUITE_P(Items, PreviewZoom,
                         ::testing::Values(ZoomCase{"Página Inteira", Zoom::WholePage, 0},
                                           ZoomCase{"Largura da Página", Zoom::PageWidth, 0},
                                           ZoomCase{"Tamanho Normal", Zoom::Percentage, 100},
                                           ZoomCase{"10%", Zoom::Percentage, 10},
                                           ZoomCase{"25%", Zoom::Percentage, 25},
                                           ZoomCase{"50%", Zoom::Percentage, 50},
                                           ZoomCase{"75%", Zoom::Percentage, 75},
                                           ZoomCase{"100%", Zoom::Percentage, 100},
                                           ZoomCase{"150%", Zoom::Percentage, 150}),
                         [](const auto &info) { return std::to_string(info.index); });

// The window is not executed here, so the list has to be filled by the time TF_Preview is
// constructed. The order counts as well as the content.
TEST_F(PreviewTest, zoomListHoldsExactlyTheNineItems)
{
    QStringList items;
    for (int i = 0; i < zoomList()->count(); ++i)
        items << zoomList()->itemText(i);
    EXPECT_EQ(items, QStringList({"Largura da Página", "Página Inteira", "Tamanho Normal", "10%",
                                  "25%", "50%", "75%", "100%", "150%"}));
}

TEST_F(PreviewTest, menuShortcutsWorkWhereverTheFocusIs)
{
    services.setPrintAnswer(false);
    execute([&] {
        zoomList()->setFocus();
        key(Qt::Key_G, Qt::ControlModifier);
        EXPECT_TRUE(pageField()->hasFocus());
        key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(zoomList()->hasFocus());
        // Sent once from the zoom list and once from the page field, hence two requests below.
        key(Qt::Key_P, Qt::ControlModifier);
        pageField()->setFocus();
        key(Qt::Key_P, Qt::ControlModifier);
        EXPECT_EQ(services.printRequests().size(), 2);
        key(Qt::Key_Escape);
        EXPECT_FALSE(preview->isVisible());
    });
}

} // namespace
