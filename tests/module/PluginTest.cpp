// The plugin as a host sees it: its dynamic symbol table and a whole load-to-unload cycle
// through dlopen, on the process's one database session.
#include "ModuleFixture.h"

#include "platform/dbe/sqlite/SqliteExtension.h"

#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QWidget>

using namespace moduletest;

namespace {

QString pluginPath()
{
    return qEnvironmentVariable("ZORVA_TEST_BINARY_DIR") + "/lib/libRMapaProcedencia.so";
}

QWidget *visibleTopLevel(const QString &objectName)
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == objectName && widget->isVisible())
            return widget;
    return nullptr;
}

TEST(PluginSymbolsTest, ExportsExactlyTheThreeRoutines)
{
    QProcess nm;
    nm.start("nm", {"-D", "--defined-only", pluginPath()});
    ASSERT_TRUE(nm.waitForFinished(-1));
    ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().constData();

    QStringList names;
    for (const QString &line : QString::fromUtf8(nm.readAllStandardOutput()).split('\n'))
        if (const QStringList parts = line.split(' ', Qt::SkipEmptyParts); parts.size() == 3)
            names << parts[2];
    names.sort();
    EXPECT_EQ(names, (QStringList{"DBSync", "Ex_F_RMapaProcedencia", "LibExit"}));
}

class PluginCycleTest : public DatabaseFixture
{
};

TEST_F(PluginCycleTest, LoadSyncReportExitUnload)
{
    openHost(/*company*/ 1, /*language*/ 2);
    QPointer<QWidget> modelessForm;
    {
        host::ModulePlugin plugin(pluginPath());

        // A failure leaves the routine as an exception the host can catch.
        dbe::Session other;
        const dbe::Handle foreign = other.open({"SERVER NAME=" + dbPath});
        EXPECT_THROW(plugin.dbSync(foreign), std::exception);
        other.close(foreign);

        plugin.dbSync(hostSession->handle());
        EXPECT_TRUE(hostSessionRows().isEmpty()); // the module read and deleted the host's rows

        plugin.showReport(false);
        modelessForm = visibleTopLevel("F_RMapaProcedencia");
        ASSERT_TRUE(modelessForm);

        // Modal with the server's clock a day ahead: the warning only.
        dbe::sqlite::setClock([] { return QDateTime::currentDateTime().addDays(1); });
        plugin.showReport(true);
        ASSERT_EQ(services.messages().size(), 1);
        EXPECT_EQ(services.messages()[0].text,
                  "Data/hora do servidor é muito diferente do computador local.");

        plugin.libExit();
        EXPECT_TRUE(modelessForm); // report forms stay until the module is unloaded

        // After LibExit the entry points raise the documented exception, and open nothing.
        EXPECT_THROW(plugin.dbSync(hostSession->handle()), std::logic_error);
        EXPECT_THROW(plugin.showReport(false), std::logic_error);
        EXPECT_THROW(plugin.showReport(true), std::logic_error);
    }
    EXPECT_FALSE(modelessForm);
}

} // namespace
