// The host window's life, run in-process as "zorva-host gui" runs it: the module's modeless report
// forms stay above it, each opens offset from the one before, and closing the host window ends
// the host with those forms open.
#include "HostProcess.h"
#include "host/Command.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QStatusBar>
#include <QTemporaryDir>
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
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        window = hostWindow();
        if (!window)
            return; // not shown yet
        driver.stop();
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
    driver.start(20);
    // Without the fix the host keeps running; this ends the test's wait instead.
    QTimer::singleShot(60000, [&] {
        ranOver = true;
        for (QWidget *widget : QApplication::topLevelWidgets())
            widget->close();
        QCoreApplication::quit();
    });

    const int exitCode = gui->run({"--db", db, "--modeless"});
    EXPECT_FALSE(ranOver) << "the host went on running after its window closed";
    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(forms.size(), 2);
    EXPECT_TRUE(aboveTheHost) << "a report form is not kept above the host window";
    EXPECT_EQ(std::abs(offset.x()), 32);
    EXPECT_EQ(std::abs(offset.y()), 32);
    EXPECT_TRUE(!forms[0] && !forms[1]) << "the report forms outlived the module";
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
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QMainWindow *window = hostWindow();
        if (!window)
            return;
        driver.stop();
        for (const QLabel *label : window->statusBar()->findChildren<QLabel *>())
            status << label->text();
        window->close();
    });
    driver.start(20);
    QTimer::singleShot(60000, [] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            widget->close();
        QCoreApplication::quit();
    });

    const int exitCode = host::findCommand("gui")->run({});
    savedConfig.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", savedConfig);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(status.contains(QStringLiteral("Banco: ") + db))
        << status.join(" | ").toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("Usuário: ANA")))
        << status.join(" | ").toStdString();
}

} // namespace
