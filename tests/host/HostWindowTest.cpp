// The host window's life, run in-process as "zorva-host gui" runs it: the module's modeless report
// forms stay above it, each opens offset from the one before, and closing the host window ends
// the host with those forms open.
#include "HostProcess.h"
#include "host/Command.h"
#include "platform/dbe/Error.h"
#include "platform/dbe/Query.h"
#include "server/Server.h"
#include "support/TestDatabase.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using namespace hosttest;

QMainWindow *hostWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<QMainWindow *>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

// Runs `act` with the host window as soon as it shows (looked for every 20 ms), once each time
// the host starts.
class OnHostWindow
{
public:
    explicit OnHostWindow(std::function<void(QMainWindow *)> act)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, act = std::move(act)] {
            if (QMainWindow *window = hostWindow()) {
                m_timer.stop();
                act(window);
            }
        });
        m_timer.start(20);
    }
    void again() { m_timer.start(20); } // for the next start of the host

private:
    QTimer m_timer;
};

// A test that hangs ends anyway: a minute after the host starts, every window closes and the
// host's event loop ends (and `ranOver`, when given, says so). Only while the test runs: the
// deadline goes with the test, so that it never fires into a later test (it once set the flag of
// a test long gone, in what had become another test's stack).
class HostDeadline
{
public:
    explicit HostDeadline(bool *ranOver = nullptr)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [ranOver] {
            if (ranOver)
                *ranOver = true;
            for (QWidget *widget : QApplication::topLevelWidgets())
                widget->close();
            QCoreApplication::quit();
        });
        m_timer.start(60000);
    }

private:
    QTimer m_timer;
};

QList<QPointer<QWidget>> reportForms()
{
    QList<QPointer<QWidget>> forms;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("F_RMapaProcedencia") && widget->isVisible())
            forms << widget;
    return forms;
}

TEST(HostWindow, ClosingItEndsTheHostWithModelessReportFormsOpen)
{
    QTemporaryDir dir;
    const QString db = dir.filePath("plant.db");
    ASSERT_EQ(zorvaHost({"init-db", "--db", db}).exitCode, 0);
    const host::Command *gui = host::findCommand("gui");
    ASSERT_TRUE(gui);

    QList<QPointer<QWidget>> forms;
    QPointer<QMainWindow> window;
    bool ranOver = false;
    bool aboveTheHost = false;
    QPoint offset;
    const OnHostWindow driver([&](QMainWindow *shown) {
        window = shown;
        window->activateWindow();
        QApplication::setActiveWindow(window);
        auto *report = window->findChild<QAction *>("MapaProcedencia");
        ASSERT_TRUE(report);
        report->trigger();
        QApplication::setActiveWindow(window); // as the user picks the menu again
        report->trigger();
        forms = reportForms();
        ASSERT_EQ(forms.size(), 2);
        aboveTheHost = true;
        for (const QWidget *form : std::as_const(forms))
            aboveTheHost = aboveTheHost && form->windowHandle() &&
                           form->windowHandle()->transientParent() == window->windowHandle();
        offset = forms[1]->geometry().topLeft() - forms[0]->geometry().topLeft();
        window->close();
    });
    // Without the fix the host keeps running; this ends the test's wait instead.
    const HostDeadline deadline(&ranOver);

    const int exitCode = gui->run({"--db", db, "--modeless"});
    EXPECT_FALSE(ranOver) << "the host went on running after its window closed";
    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(forms.size(), 2);
    EXPECT_TRUE(aboveTheHost) << "a report form is not kept above the host window";
    EXPECT_EQ(std::abs(offset.x()), 32);
    EXPECT_EQ(std::abs(offset.y()), 32);
    EXPECT_TRUE(!forms[0] && !forms[1]) << "the report forms outlived the module";
}

// A value from the module's connection (alias Data_Base), as a form of the module would read it.
qint64 moduleValue(const QString &select)
{
    dbe::Query query;
    query.setDatabaseName(QStringLiteral("Data_Base"));
    query.setSql(select);
    query.open();
    return query.field(0).asInteger();
}

// A connection the server dropped is made again at the start of the user's next action in the
// host window, with what the host gave the first session (its company, the module's rows), and
// handed to the module; until then nothing runs on a session that is not the host's. (The driver
// once connected again by itself, into a session without the company, role or formats.)
TEST(HostWindow, ALostConnectionIsMadeAgainAtTheNextActionWithTheSessionsState)
{
    testsupport::TestDatabase db(
        testsupport::Backend::Postgres, QStringLiteral("host window"),
        [](const QString &serverName) { server::initDatabase(serverName); });
    if (!db.available())
        GTEST_SKIP() << qPrintable(db.reason());
    const host::Command *gui = host::findCommand("gui");
    ASSERT_TRUE(gui);
    const QString pid = QStringLiteral("SELECT pg_backend_pid() FROM DUAL");
    const QString company = QStringLiteral("SELECT ZORVA.PKG_ZORVA.Get_Empresa FROM DUAL");

    qint64 before = 0, after = 0, companyAfter = 0;
    bool lostUntilTheNextAction = false;
    OnHostWindow driver([&](QMainWindow *window) {
        before = moduleValue(pid);
        testsupport::PgServer::instance()->sql(
            QStringLiteral("SELECT pg_terminate_backend(%1, 10000)").arg(before));
        try {
            moduleValue(company);
        } catch (const dbe::ConnectionLost &) {
            lostUntilTheNextAction = true;
        }
        window->findChild<QAction *>("MapaProcedencia")->trigger();
        after = moduleValue(pid);
        companyAfter = moduleValue(company);
        window->close();
    });
    const HostDeadline deadline;
    EXPECT_EQ(gui->run({"--db", db.serverName(), "--company", "2", "--modeless"}), 0);
    EXPECT_TRUE(lostUntilTheNextAction) << "a statement ran on a new session behind the host";
    EXPECT_NE(after, before);
    EXPECT_NE(after, 0);
    EXPECT_EQ(companyAfter, 2) << "the new session lacks the host's company";
}

// Every action of the host window by keyboard alone, through real key events: the menus by
// their letters with Alt, by Alt alone and by F10, their entries by their letters, and Ctrl+Q,
// which ends the host.
TEST(HostWindow, EveryActionIsReachedByKeyboard)
{
    QTemporaryDir dir;
    const QString db = dir.filePath("plant.db");
    ASSERT_EQ(zorvaHost({"init-db", "--db", db}).exitCode, 0);
    const auto popupTitle = [] {
        const auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return menu ? menu->title() : QString();
    };
    QStringList seen;
    int formsByKeys = 0;
    OnHostWindow driver([&](QMainWindow *window) {
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // Alt+R opens "Relatórios"; M opens the origin map.
        QTest::keyClick(window, Qt::Key_R, Qt::AltModifier);
        seen << popupTitle();
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_M);
        formsByKeys = int(reportForms().size());
        for (const QPointer<QWidget> &form : reportForms())
            form->close();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // F10 opens the first menu; Escape closes it.
        QTest::keyClick(window, Qt::Key_F10);
        seen << popupTitle();
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        // Alt+P opens "Pesquisas".
        QTest::keyClick(window, Qt::Key_P, Qt::AltModifier);
        seen << popupTitle();
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        // Alt pressed and let go alone opens the first menu; the right arrow the next one.
        QTest::keyPress(window, Qt::Key_Alt);
        QTest::keyRelease(window, Qt::Key_Alt);
        seen << popupTitle();
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Right);
        seen << popupTitle();
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        // Alt with another key between is no Alt alone.
        QTest::keyPress(window, Qt::Key_Alt);
        QTest::keyClick(window, Qt::Key_Z, Qt::AltModifier);
        QTest::keyRelease(window, Qt::Key_Alt);
        seen << popupTitle();
        // Ctrl+Q ends the host.
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    });
    bool ranOver = false;
    const HostDeadline deadline(&ranOver);
    EXPECT_EQ(host::findCommand("gui")->run({"--db", db, "--modeless"}), 0);
    EXPECT_FALSE(ranOver) << "Ctrl+Q did not end the host";
    EXPECT_EQ(formsByKeys, 1);
    EXPECT_EQ(seen, (QStringList{"&Relatórios", "&Relatórios", "&Pesquisas", "&Relatórios",
                                 "&Pesquisas", ""}));
}

// The status line names the user the server logged on: a PostgreSQL URL's own, which wins
// over the configuration's USER NAME; the user's rights are that user's.
TEST(HostWindow, TheStatusLineNamesTheUserTheServerLoggedOn)
{
    testsupport::TestDatabase db(
        testsupport::Backend::Postgres, QStringLiteral("host window"),
        [](const QString &serverName) { server::initDatabase(serverName); });
    if (!db.available())
        GTEST_SKIP() << qPrintable(db.reason());
    QStringList status;
    OnHostWindow driver([&](QMainWindow *window) {
        if (const auto *user = window->statusBar()->findChild<QLabel *>("Usuario"))
            status << user->text();
        window->close();
    });
    const QString asZorva = db.serverName(QStringLiteral("zorva"));
    testsupport::PgServer::instance()->sql(QStringLiteral("GRANT zorva_user TO zorva"));
    const HostDeadline deadline;
    for (const QString &url : {db.serverName(), asZorva}) {
        driver.again();
        EXPECT_EQ(host::findCommand("gui")->run({"--db", url}), 0);
    }
    EXPECT_EQ(status, (QStringList{"Usuário: POSTGRES", "Usuário: ZORVA"}));
}

// The desktop entry runs plain "zorva-host gui": the database and the user come from the
// configuration, as a desk's administrator wrote it.
TEST(HostWindow, WithoutDbOpensTheDatabaseTheConfigurationNames)
{
    QTemporaryDir dir;
    const QString db = dir.filePath("plant.db");
    ASSERT_EQ(zorvaHost({"init-db", "--db", db}).exitCode, 0);
    ASSERT_TRUE(QDir(dir.path()).mkpath("config/zorva"));
    QFile ini(dir.filePath("config/zorva/module.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[database]\nSERVER NAME=%1\nUSER NAME=ANA\n").arg(db).toUtf8());
    ini.close();
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());

    QStringList status;
    OnHostWindow driver([&](QMainWindow *window) {
        for (const QLabel *label : window->statusBar()->findChildren<QLabel *>())
            status << label->text();
        window->close();
    });
    const HostDeadline deadline;

    const int exitCode = host::findCommand("gui")->run({});
    savedConfig.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", savedConfig);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(status.contains(QStringLiteral("Banco: ") + db))
        << status.join(" | ").toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("Usuário: ANA")))
        << status.join(" | ").toStdString();
}

} // namespace
