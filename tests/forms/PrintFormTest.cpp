// The report form template: the guard around the view and print actions, Enter as the
// field-to-field key, accelerators and language switching.
#include "FrameworkTestSupport.h"
#include "data/ModuleGlobals.h"
#include "forms/TF_Preview.h"
#include "forms/TF_Print_Form5.h"
#include "forms/TNumEdit.h"
#include "report/Report.h"
#include "report/ScreenViewer.h"
#include "ui/Application.h"
#include "ui/DialogServices.h"
#include "ui/ScriptedServices.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// A report form whose view hook records its calls and can misbehave on request.
class ProbeForm : public TF_Print_Form5
{
public:
    // The member initialisers build the widgets after the base constructor and before this body,
    // so they exist by the time they are used here. The layout sits on clientArea(), which becomes
    // their parent and owner as they are added. The order edit, number, grid is also the order in
    // which the Enter cases expect the focus to move.
    ProbeForm(ui::Application &app, ui::LanguageDispatcher *dispatcher, bool imprimeToVisualiza)
        : TF_Print_Form5(app, dispatcher)
    {
        // With the flag set, B_Imprime goes through the same virtual handler as B_Visualiza and
        // passes its own sender along; senders then tells which button was pressed.
        if (imprimeToVisualiza)
            bindImprime([this](QObject *sender) { B_VisualizaClick(sender); });
        auto *layout = new QVBoxLayout(clientArea());
        layout->addWidget(edit);
        layout->addWidget(number);
        layout->addWidget(grid);
        layout->addWidget(memo);
        layout->addWidget(lastEdit);
        edit->setObjectName("E_Primeiro");
        lastEdit->setObjectName("E_Ultimo");
        model.setColumnCount(3);
        model.setRowCount(2);
        grid->setModel(&model);
        // The exit is logged in the same list as the action, so a test can check which of the two
        // came first.
        number->OnExit = [this](QObject *) { events << "exit"; };
    }

    // Gives null for a name the form does not have; the tests dereference the result directly, so
    // the names must match the object names exactly.
    QToolButton *button(const char *name) { return findChild<QToolButton *>(name); }

    // Extra behaviour for a test to plug in, such as a nested click or a throw. While it is empty
    // the action is just recorded.
    std::function<void(QObject *)> onView;
    QStringList events;
    // Gets an entry per action, whereas events also gets "exit" entries, so the two lists do not
    // share indexes.
    QList<QObject *> senders;
    int creations = 0;

    QLineEdit *edit = new QLineEdit;
    TNumEdit *number = new TNumEdit;
    QStandardItemModel model;
    QTableView *grid = new QTableView;
    QPlainTextEdit *memo = new QPlainTextEdit;
    QLineEdit *lastEdit = new QLineEdit;

protected:
    void FormCreate(QObject *sender) override
    {
        // Counted here rather than in the constructor, because the tests check when and how often
        // creation runs, not how often the object is built.
        ++creations;
        TF_Print_Form5::FormCreate(sender);
    }
    void B_VisualizaClick(QObject *sender) override
    {
        // Recorded before onView runs, so an action that throws still leaves its entry behind.
        events << "action";
        senders << sender;
        if (onView)
            onView(sender);
    }
};

struct PrintFormTest : ::testing::Test
{
    QStringList failures; // first: outlives the forms the application object deletes
    ui::ScriptedServices services;
    ui::Application app;
    // Languages are numbered from 1 in this order: 1 is Portuguese, 2 Spanish and 3 English.
    ui::LanguageDispatcher dispatcher{{"Portuguese", "Spanish", "English"}};

    PrintFormTest()
    {
        // Turns an exception that leaves an action into an entry in failures. A test that expects
        // no error asserts that the list is empty.
        app.setExceptionHandler([this](QObject *, const std::exception &e) {
            failures << QString::fromUtf8(e.what());
        });
    }

    // The application object takes ownership, so a test must not delete the returned form.
    ProbeForm *makeForm(bool imprimeToVisualiza = false)
    {
        auto *form = TF_Print_Form5::create<ProbeForm>(app, &dispatcher, imprimeToVisualiza);
        app.own(form);
        return form;
    }
};

TEST_F(PrintFormTest, createRunsFormCreateOnceAndItIsNotForgotten)
{
    ProbeForm *created = makeForm();
    created->show();
    EXPECT_EQ(created->creations, 1);

    // Constructed directly: the first show (or click) runs it.
    ProbeForm direct(app, &dispatcher, false);
    // Nothing has run FormCreate yet. The click below has to run it first and then still carry out
    // the action, hence one creation and one "action".
    EXPECT_FALSE(direct.isCreated());
    direct.button("B_Visualiza")->click();
    EXPECT_EQ(direct.creations, 1);
    EXPECT_EQ(direct.events, QStringList{"action"});
}

TEST_F(PrintFormTest, clickWhileTheActionRunsIsDroppedSilently)
{
    ProbeForm *form = makeForm();
    int nested = 0;
    // The counter lets just the first run click again. If the guard failed, the nested run would
    // see 1 and stop, so the test would fail with two actions instead of recursing without end.
    form->onView = [&](QObject *) {
        if (nested++ == 0) {
            form->button("B_Visualiza")->click();
            form->button("B_Imprime")->click();
            // Delivers whatever the nested clicks may have queued while the action is still
            // running, so a postponed click would show up too.
            ui::Application::processMessages();
        }
        // Checked after the nested clicks: dropping them must not clear the running state that
        // belongs to the outer action.
        EXPECT_TRUE(form->isActionRunning());
    };
    form->button("B_Visualiza")->click();
    EXPECT_EQ(form->events, QStringList{"action"});
    EXPECT_FALSE(form->isActionRunning());
    EXPECT_TRUE(services.messages().isEmpty());
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(PrintFormTest, failedActionReachesTheHandlerAndTheNextClickRuns)
{
    ProbeForm *form = makeForm();
    form->onView = [&](QObject *) { throw std::runtime_error("Data inicial inválida"); };
    form->button("B_Visualiza")->click();
    EXPECT_EQ(failures, QStringList{"Data inicial inválida"});
    // The running state has to be cleared on the exception path as well, or the next click would
    // be dropped as a nested one.
    EXPECT_FALSE(form->isActionRunning());

    form->onView = nullptr;
    form->button("B_Visualiza")->click();
    // One entry from the run that threw and one from the run after it.
    EXPECT_EQ(form->events, QStringList({"action", "action"}));
}

TEST_F(PrintFormTest, bothButtonsReachOneHandlerWithTheirSender)
{
    ProbeForm *form = makeForm(true);
    form->button("B_Imprime")->click();
    form->button("B_Visualiza")->click();
    EXPECT_EQ(form->senders,
              QList<QObject *>({form->button("B_Imprime"), form->button("B_Visualiza")}));
}

TEST_F(PrintFormTest, templateHooksDoNothing)
{
    // The plain template, with no override and no bound print action: both clicks must pass
    // without a message or an exception.
    auto *form = TF_Print_Form5::create<TF_Print_Form5>(app, &dispatcher);
    app.own(form);
    form->findChild<QToolButton *>("B_Visualiza")->click();
    form->findChild<QToolButton *>("B_Imprime")->click();
    EXPECT_TRUE(services.messages().isEmpty());
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(PrintFormTest, editedControlIsLeftBeforeTheActionRuns)
{
    ProbeForm *form = makeForm();
    // Focus changes take effect in the active window, so the form has to be active before
    // setFocus.
    ASSERT_TRUE(frameworktest::showActive(form));
    form->number->setFocus();
    // A click made in code does not move the focus by itself. The "exit" entry therefore shows
    // that the form makes the edited control give up the focus before it starts the action.
    form->button("B_Visualiza")->click();
    EXPECT_EQ(form->events, QStringList({"exit", "action"}));
}

TEST_F(PrintFormTest, visibleAcceleratorsWorkHiddenOnesDoNothing)
{
    ProbeForm *form = makeForm();
    int hiddenClicks = 0;
    // These two buttons do not lead to B_VisualizaClick, so their clicks are counted from the
    // signal instead of events.
    for (const char *name : {"B_Exportar", "B_Envia"})
        QObject::connect(form->button(name), &QToolButton::clicked, [&] { ++hiddenClicks; });
    ASSERT_TRUE(frameworktest::showActive(form));
    EXPECT_FALSE(form->button("B_Exportar")->isVisible());
    EXPECT_FALSE(form->button("B_Envia")->isVisible());
    form->edit->setFocus();

    // An accelerator presses its button at once and releases it (the click) a moment later.
    QTest::keyClick(form->edit, Qt::Key_X, Qt::AltModifier);
    QTest::keyClick(form->edit, Qt::Key_E, Qt::AltModifier);
    // Looks at the pressed state because the click itself would come later; a count taken at this
    // moment could miss it.
    EXPECT_FALSE(form->button("B_Exportar")->isDown());
    EXPECT_FALSE(form->button("B_Envia")->isDown());
    QTest::keyClick(form->edit, Qt::Key_V, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->events.isEmpty(); }));
    EXPECT_EQ(form->events, QStringList{"action"});
    QTest::keyClick(form->edit, Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); })) << "Alt+S closes";
    // Checked last: the two waits above have processed events, which gives a delayed click on a
    // hidden button time to arrive.
    EXPECT_EQ(hiddenClicks, 0);
}

TEST_F(PrintFormTest, escapeDoesNotCloseTheForm)
{
    ProbeForm *form = makeForm();
    ASSERT_TRUE(frameworktest::showActive(form));
    form->edit->setFocus();
    // A line edit has no use for Escape and lets it travel up to its parents, so the key does
    // reach the form.
    QTest::keyClick(form->edit, Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible());
}

struct EnterCase
{
    const char *name;
    const char *focused; // "edit", "grid", "memo"
    // Set in each case, even when the focus is elsewhere, so that an Enter that wrongly moves the
    // grid is noticed.
    int gridColumn;
    const char *focusAfter;
    int gridColumnAfter;
    const char *memoTextAfter;
};

class EnterKey : public PrintFormTest, public ::testing::WithParamInterface<EnterCase>
{
};

TEST_P(EnterKey, movesBetweenFieldsExceptInGridsAndMemos)
{
    const EnterCase &c = GetParam();
    ProbeForm *form = makeForm();
    ASSERT_TRUE(frameworktest::showActive(form));
    const QMap<QString, QWidget *> widgets{{"edit", form->edit},
                                           {"number", form->number},
                                           {"grid", form->grid},
                                           {"memo", form->memo},
                                           {"lastEdit", form->lastEdit}};
    // Row 1 is the last of the two rows. Going from column 2 to column 0 must stay in it, so the
    // wrap does not depend on a next row.
    form->grid->setCurrentIndex(form->model.index(1, c.gridColumn));
    form->memo->setPlainText("a");
    // With the cursor at the end, Enter turns "a" into "a\n"; from the start it would give "\na".
    form->memo->moveCursor(QTextCursor::End);
    widgets.value(c.focused)->setFocus();

    QTest::keyClick(widgets.value(c.focused), Qt::Key_Return);

    EXPECT_EQ(QApplication::focusWidget(), widgets.value(c.focusAfter));
    EXPECT_EQ(form->grid->currentIndex().column(), c.gridColumnAfter);
    EXPECT_EQ(form->grid->currentIndex().row(), 1);
    EXPECT_EQ(form->memo->toPlainText(), QString::fromUtf8(c.memoTextAfter));
    EXPECT_EQ(services.beeps(), 0) << "the edits never see the Enter";
}

// The last argument names each case after its first field. GoogleTest needs these names to be
// unique and without spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, EnterKey,
    ::testing::Values(EnterCase{"EditGoesToNextField", "edit", 0, "number", 0, "a"},
                      EnterCase{"NumberEditGoesToNextField", "number", 0, "grid", 0, "a"},
                      EnterCase{"GridGoesToNextColumn", "grid", 0, "grid", 1, "a"},
                      EnterCase{"GridWrapsToFirstColumn", "grid", 2, "grid", 0, "a"},
                      EnterCase{"MemoStartsANewLine", "memo", 0, "memo", 0, "a\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PrintFormTest, previewShowsTheReportAndReleasesTheWindow)
{
    ProbeForm *form = makeForm();
    report::Report report;
    // Becomes null when the window is deleted, which tells a released window from one that is
    // merely hidden.
    QPointer<TF_Preview> shown;
    // Preview does not return until the window is closed, so the checks are queued beforehand and
    // run inside its event loop. Closing the window at the end is what lets Preview return.
    QTimer::singleShot(0, [&] {
        shown = F_Preview;
        ASSERT_TRUE(shown);
        EXPECT_TRUE(shown->isVisible());
        // Compared by address: the viewer works on the caller's report, which must therefore live
        // until Preview returns.
        EXPECT_EQ(shown->viewer()->report(), &report);
        shown->close();
    });
    form->Preview(form, &report);
    EXPECT_EQ(F_Preview, nullptr);
    EXPECT_TRUE(shown.isNull()) << "released after Execute returned";
}

TEST_F(PrintFormTest, textsFollowTheLanguage)
{
    ProbeForm *form = makeForm();
    struct Expected
    {
        int language;
        const char *caption, *view, *viewHint, *exit, *warning;
    };
    // Starts by leaving language 1 and ends by going back to it, so the Portuguese texts are
    // checked after a real switch too.
    for (const Expected &e :
         {Expected{2, "Reporte", "&Ver", "Vea el informe en video", "&Salir", "Advertencia"},
          Expected{3, "Report", "&View", "View the report on video", "E&xit", "Warning"},
          Expected{1, "Relatorio", "&Visualiza", "Exibir o relatório em vídeo", "&Sair",
                   "Warning"}}) {
        dispatcher.setActiveLanguage(e.language);
        EXPECT_EQ(form->windowTitle(), QString::fromUtf8(e.caption));
        EXPECT_EQ(form->button("B_Visualiza")->text(), QString::fromUtf8(e.view));
        EXPECT_EQ(form->button("B_Visualiza")->toolTip(), QString::fromUtf8(e.viewHint));
        EXPECT_EQ(form->button("B_Sair")->text(), QString::fromUtf8(e.exit));
        // This caption is the same in all three languages.
        EXPECT_EQ(form->button("B_Exportar")->text(), "E&xportar");
        EXPECT_EQ(ui::messageCaption(ui::MessageIcon::Warning), QString::fromUtf8(e.warning));
    }
}

TEST_F(PrintFormTest, formCreatedUnderAnotherLanguageStartsInIt)
{
    // The switch happens before the form exists, so the form cannot react to it and has to take up
    // the active language while it is being created.
    dispatcher.setActiveLanguage(2);
    ProbeForm *form = makeForm();
    EXPECT_EQ(form->button("B_Sair")->text(), "&Salir");
    dispatcher.setActiveLanguage(1);
}

} // namespace
