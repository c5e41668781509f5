// The application object's failure handling and ownership, and the scripted dialog services.
#include "ui/Application.h"
#include "ui/ScriptedServices.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPushButton>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// The scripted services are declared before the application, so they are in place when it is
// constructed and are destroyed after it.
struct ApplicationTest : ::testing::Test
{
    ui::ScriptedServices services;
    ui::Application app;
};

// One row of the table: what to throw, whether a handler is set and throws in turn, and then the
// expected number of handler calls and error boxes.
struct FailureCase
{
    const char *name;
    std::function<void()> fail;
    bool withHandler;
    bool handlerThrows;
    int handlerCalls;
    QStringList shownErrors; // texts of the standard error message boxes
};

class FailureHandling : public ApplicationTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(FailureHandling, reachesTheHandlerOrTheStandardErrorBox)
{
    const FailureCase &c = GetParam();
    int handlerCalls = 0;
    QObject sender;
    QObject *seenSender = nullptr;
    if (c.withHandler) {
        app.setExceptionHandler([&](QObject *s, const std::exception &) {
            ++handlerCalls;
            seenSender = s;
            if (c.handlerThrows)
                throw std::runtime_error("handler broke");
        });
    }
    // No exception may leave this call, not even one thrown by the handler itself; an escaping one
    // would fail the test.
    ui::runGuarded(app, &sender, c.fail);

    EXPECT_EQ(handlerCalls, c.handlerCalls);
    // Without a handler call seenSender stays null, so the sender is compared only when the
    // handler ran.
    if (handlerCalls) {
        EXPECT_EQ(seenSender, &sender);
    }
    QStringList shown;
    for (const auto &m : services.messages()) {
        EXPECT_EQ(m.icon, ui::MessageIcon::Error);
        EXPECT_EQ(m.buttons, int(ui::MessageButton::Ok));
        shown << m.text;
    }
    // Comparing whole lists checks the number of boxes as well as their texts; an empty list means
    // that nothing was shown.
    EXPECT_EQ(shown, c.shownErrors);
}

// In "FailingHandlerShowsItsFailure", "boom" goes to the handler, which throws "handler broke",
// and only that second text reaches the box. The thrown 42 is no std::exception and has no what(),
// so a fixed text stands in for it. The case names become part of the test names, where googletest
// accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailureHandling,
    ::testing::Values(
        FailureCase{"NoHandlerShowsErrorBox",
                    [] { throw std::runtime_error("boom"); },
                    false,
                    false,
                    0,
                    {"boom"}},
        FailureCase{
            "HandlerGetsFailure", [] { throw std::runtime_error("boom"); }, true, false, 1, {}},
        FailureCase{"AbortIsSilentWithoutHandler", [] { throw ui::Abort(); }, false, false, 0, {}},
        FailureCase{"AbortNeverReachesHandler", [] { throw ui::Abort(); }, true, false, 0, {}},
        FailureCase{"FailingHandlerShowsItsFailure",
                    [] { throw std::runtime_error("boom"); },
                    true,
                    true,
                    1,
                    {"handler broke"}},
        FailureCase{"NonStandardExceptionIsReported",
                    [] { throw 42; },
                    false,
                    false,
                    0,
                    {"Unknown failure"}},
        FailureCase{"NoFailureNoMessage", [] {}, true, false, 0, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ApplicationTest, boundHandlerFailureStaysInsideTheEventLoop)
{
    QPushButton button;
    QString seen;
    app.setExceptionHandler(
        [&](QObject *, const std::exception &e) { seen = QString::fromUtf8(e.what()); });
    // Qt does not support exceptions thrown through its signal delivery, so the bound function has
    // to be guarded before control returns to the button. click() emits synchronously, so the text
    // is already recorded on the next line.
    ui::bindHandler(app, &button, &QPushButton::clicked, &button,
                    [](bool) { throw std::runtime_error("from a click"); });
    button.click();
    EXPECT_EQ(seen, "from a click");
}

TEST_F(ApplicationTest, ownedObjectsDieWithTheApplicationUnlessGoneBefore)
{
    auto app2 = std::make_unique<ui::Application>();
    // A QPointer turns null when its object is deleted, which lets the test see the deletion
    // without touching freed memory.
    QPointer<QObject> kept = new QObject;
    QPointer<QObject> freedEarly = new QObject;
    app2->own(kept);
    app2->own(freedEarly);
    delete freedEarly.data();
    // An object deleted by someone else must leave the list at once; otherwise the application
    // would delete it a second time when it is destroyed.
    EXPECT_EQ(app2->ownedObjects(), QList<QObject *>{kept.data()});
    QWidget *window = app2->window();
    EXPECT_TRUE(app2->hasWindow());
    EXPECT_FALSE(window->isVisible());
    app2.reset();
    EXPECT_TRUE(kept.isNull());
}

TEST(ScriptedServicesTest, answersFromTheQueueThenTheFirstButtonOffered)
{
    ui::ScriptedServices services;
    const int yesNo = int(ui::MessageButton::Yes) | int(ui::MessageButton::No);
    services.queueAnswer(ui::MessageButton::No);
    // The queued No is used up by the first question. The second finds the queue empty and gets
    // Yes, the first button offered; the third names no buttons and gets Ok.
    EXPECT_EQ(ui::showMessage("q1", ui::MessageIcon::Question, yesNo), ui::MessageButton::No);
    EXPECT_EQ(ui::showMessage("q2", ui::MessageIcon::Question, yesNo), ui::MessageButton::Yes);
    EXPECT_EQ(ui::showMessage("i", ui::MessageIcon::Information), ui::MessageButton::Ok);
    ASSERT_EQ(services.messages().size(), 3);
    EXPECT_EQ(services.messages().at(0).title, "Confirm"); // the icon's standard caption
}

// Each instance remembers the one it replaced and puts it back when destroyed. This works for
// nested lifetimes, where the inner one ends first, as the scopes here ensure.
TEST(ScriptedServicesTest, installsForItsLifetimeOnly)
{
    ui::DialogServices *before = &ui::DialogServices::instance();
    {
        ui::ScriptedServices outer;
        {
            ui::ScriptedServices inner;
            EXPECT_EQ(&ui::DialogServices::instance(), &inner);
        }
        EXPECT_EQ(&ui::DialogServices::instance(), &outer);
    }
    EXPECT_EQ(&ui::DialogServices::instance(), before);
}

// Qt's own dialogs (print, file, message buttons) speak the language of the user's locale.
TEST(QtTranslations, QtsOwnDialogsSpeakTheUsersLanguage)
{
    const QLocale before;
    struct Case
    {
        QLocale locale;
        const char *print, *cancel, *saveAs;
    };
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    // Brazil comes a second time to show that the translations return after the C locale has
    // replaced them.
    for (const Case &c : {Case{brazil, "Imprimir", "Cancelar", "Salvar como"},
                          Case{QLocale::c(), "Print", "Cancel", "Save As"},
                          Case{brazil, "Imprimir", "Cancelar", "Salvar como"}}) {
        SCOPED_TRACE(c.locale.name().toStdString());
        QLocale::setDefault(c.locale);
        // Constructed anew for each case, after the default locale is set, because the
        // translations are chosen from that locale at construction.
        const ui::Application app;
        EXPECT_EQ(QCoreApplication::translate("QPrintDialog", "Print"), c.print);
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), c.cancel);
        EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Save As"), c.saveAs);
    }
    QLocale::setDefault(before);
    // Resetting the default locale does not change translators that are already installed, so
    // those of the earlier locale are installed again for the tests that follow.
    ui::installQtTranslations(before);
}

} // namespace
