// The module's life (start-up, LibExit, unload) and the report entry point.
#include "ModuleFixture.h"

#include "data/DataModule_Library.h"
#include "data/ModuleGlobals.h"
#include "data/ModuleSettings.h"
#include "errors/TF_Erro.h"
#include "lookup/TF_PesquisaGlobal.h"
#include "lookup/TF_PesquisaGlobal2.h"
#include "lookup/TF_PesquisaGlobal5.h"
#include "lookup/TF_PesquisaGlobal5Report.h"
#include "module/Module.h"
#include "platform/dbe/ValueConvert.h"
#include "platform/dbe/sqlite/SqliteExtension.h"
#include "platform/report/DisplayFormat.h"
#include "platform/ui/Application.h"
#include "reports/origin_map/TF_RMapaProcedencia.h"

#include <QApplication>
#include <QLocale>
#include <QPointer>
#include <QTimer>

using namespace moduletest;

namespace {

const QString kClockWarning =
    QStringLiteral("Data/hora do servidor é muito diferente do computador local.");

// Keeps the order of the application's list, in which a later form comes after an earlier one.
QList<TF_RMapaProcedencia *> reportForms()
{
    QList<TF_RMapaProcedencia *> forms;
    for (QObject *object : module::application().ownedObjects())
        if (auto *form = qobject_cast<TF_RMapaProcedencia *>(object))
            forms << form;
    return forms;
}

// Starts with the host connected, its handle passed on through DBSync, and both clocks under the
// test's control.
class EntryPointTest : public ModuleFixture
{
protected:
    void SetUp() override
    {
        // The module must be started before DBSync is called, and the host must be open to have a
        // handle to give.
        ModuleFixture::SetUp();
        openHost();
        module::DBSync(hostSession->handle());
        // Both lambdas read the members when called, so a test changes the time by assigning to
        // them. They hold this, so they must not outlive the fixture; DatabaseFixture::TearDown
        // takes both clocks away.
        dbe::sqlite::setClock([this] { return serverTime; });
        module::setLocalClock([this] { return localTime; });
    }

    // Calls the entry point modally; the form, if shown, is closed at once. Returns whether it
    // was shown.
    bool showModal()
    {
        bool shown = false;
        QTimer closer; // polls until the modal loop runs; a local timer cannot outlive this call
        QObject::connect(&closer, &QTimer::timeout, [&] {
            // The cast gives null while no modal widget is up or another one is, and the timer
            // then simply fires again.
            if (auto *form =
                    qobject_cast<TF_RMapaProcedencia *>(QApplication::activeModalWidget())) {
                shown = true;
                closer.stop();
                // Ends the modal loop, which lets the blocked entry point below return.
                form->reject();
            }
        });
        closer.start(10);
        // Blocks while the form is shown. If the clocks differ too much no form comes up, the
        // timer never finds one and shown stays false.
        module::Ex_F_RMapaProcedencia(true);
        return shown;
    }

    QDateTime serverTime = QDateTime(QDate(2026, 3, 10), QTime(12, 0, 0));
    // Initialised from serverTime, so it must be declared after it; by default the clocks agree.
    QDateTime localTime = serverTime;
};

struct ClockCase
{
    const char *name;
    // Negative when the server is ahead: -3 * 3600 puts the local clock at 09:00:00 against the
    // server's 12:00:00.
    qint64 localMinusServerSeconds;
    bool shown;
};

// The limit itself is allowed in both directions: 10800 seconds apart shows the form, 10801 does
// not.
const ClockCase kClockCases[] = {
    {"same time", 0, true},
    {"server exactly three hours ahead", -3 * 3600, true},
    {"server exactly three hours behind", 3 * 3600, true},
    {"server three hours and a second ahead", -3 * 3600 - 1, false},
    {"server three hours and a second behind", 3 * 3600 + 1, false},
};

TEST_F(EntryPointTest, ModalCallComparesTheClocksAndFreesTheForm)
{
    for (const ClockCase &c : kClockCases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so messages of the previous case would spoil the count
        // below.
        services.clearRecord();
        localTime = serverTime.addSecs(c.localMinusServerSeconds);

        EXPECT_EQ(showModal(), c.shown);

        // Holds in the refused cases too: no form stays behind and the global reference is null.
        EXPECT_TRUE(reportForms().isEmpty());
        EXPECT_EQ(F_RMapaProcedencia, nullptr);
        if (c.shown) {
            EXPECT_TRUE(services.messages().isEmpty());
        } else {
            ASSERT_EQ(services.messages().size(), 1);
            EXPECT_EQ(services.messages()[0].text, kClockWarning);
            EXPECT_EQ(services.messages()[0].icon, ui::MessageIcon::Warning);
            EXPECT_EQ(services.messages()[0].buttons, int(ui::MessageButton::Ok));
        }
    }
}

TEST_F(EntryPointTest, ModelessCallsOpenIndependentFormsWithoutComparingClocks)
{
    // A day is far beyond the three hours a modal call accepts, so a comparison would leave a
    // message here.
    localTime = serverTime.addDays(1);
    module::Ex_F_RMapaProcedencia(false);
    module::Ex_F_RMapaProcedencia(false);

    const QList<TF_RMapaProcedencia *> forms = reportForms();
    ASSERT_EQ(forms.size(), 2);
    EXPECT_TRUE(forms[0]->isVisible());
    EXPECT_TRUE(forms[1]->isVisible());
    // The global refers to the form opened last; the earlier one is reached only through the
    // application's list.
    EXPECT_EQ(F_RMapaProcedencia, forms[1]);
    EXPECT_TRUE(services.messages().isEmpty());

    forms[0]->close(); // hidden, not destroyed
    EXPECT_EQ(reportForms(), forms);
    EXPECT_FALSE(forms[0]->isVisible());
}

TEST_F(EntryPointTest, ServerClockFailureLeavesTheEntryPointAndTheFormWithTheApplication)
{
    dbe::Database &database = *DataModule_Library->Database1;
    database.close();
    // The folder "missing" does not exist, so the database file can be neither opened nor created,
    // and asking for the server's time fails.
    database.setParams({QStringLiteral("SERVER NAME=") + dir.filePath("missing/none.db")});

    EXPECT_THROW(module::Ex_F_RMapaProcedencia(true), std::exception);
    // The form is created before the clock is read, so it exists when the exception leaves. It
    // stays hidden and owned by the application until TearDown unloads the module.
    ASSERT_EQ(reportForms().size(), 1);
    EXPECT_FALSE(reportForms()[0]->isVisible());
}

TEST_F(EntryPointTest, SecondDBSyncClosesAnOpenModelessFormsQueriesAndKeepsTheForm)
{
    module::Ex_F_RMapaProcedencia(false);
    QPointer<TF_RMapaProcedencia> form = F_RMapaProcedencia;
    // Makes sure there is an open query, or the last check would pass without proving anything.
    if (!form->Q_Empresa->isOpen())
        form->Q_Empresa->open();

    // The DBSync in SetUp used up the host's rows, so they are written again before the second
    // call.
    hostSession->writeModuleRows();
    module::DBSync(hostSession->handle());

    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->Q_Empresa->isOpen());
}

class LifecycleTest : public ModuleFixture
{
};

TEST_F(LifecycleTest, StartUpCreatesTheSharedObjectsHiddenInOrderAndKeepsTheHostsLocale)
{
    // The fixture has already started the module; unloading it first lets the test see a start
    // from nothing.
    module::unload();
    const QLocale localeBefore;
    module::startUp();

    QStringList names;
    for (QObject *object : module::application().ownedObjects()) {
        names << object->objectName();
        if (auto *widget = qobject_cast<QWidget *>(object)) {
            EXPECT_FALSE(widget->isVisible()) << qPrintable(object->objectName());
        }
    }
    EXPECT_EQ(names, (QStringList{"F_PesquisaGlobal", "F_PesquisaGlobal2", "F_PesquisaGlobal5",
                                  "F_PesquisaGlobal5Report", "F_Erro", "DataModule_Library"}));
    EXPECT_FALSE(DataModule_Library->Database1->isConnected());
    EXPECT_EQ(module::formatSettings().shortDateFormat, QStringLiteral("dd/mm/yyyy"));
    // The separator depends on the machine's locale, so it is taken out: 07/03/2026 and 07.03.2026
    // both give 07032026.
    EXPECT_EQ(
        module::formatShortDate(QDate(2026, 3, 7)).remove(module::formatSettings().dateSeparator),
        QStringLiteral("07032026"));
    EXPECT_EQ(report::DisplayFormat::shortDateFormat(), module::qtShortDateFormat())
        << "the report engine prints dates in the module's short date format";
    EXPECT_EQ(QLocale(), localeBefore);
}

TEST_F(LifecycleTest, LibExitClearsEachReferenceBeforeFreeingItInCreationOrder)
{
    QStringList freed;
    // QObject emits destroyed from its destructor, so cleared() sees the global as it is at that
    // moment. The name is copied beforehand, while the object is whole. A reference still set
    // alters the entry, and the comparison of the lists then names the object concerned.
    auto watch = [&freed](QObject *object, std::function<bool()> cleared) {
        const QString name = object->objectName();
        QObject::connect(object, &QObject::destroyed, [&freed, name, cleared] {
            freed << (cleared() ? name : name + " (reference still set)");
        });
    };
    watch(F_PesquisaGlobal, [] { return !F_PesquisaGlobal; });
    watch(F_PesquisaGlobal2, [] { return !F_PesquisaGlobal2; });
    watch(F_PesquisaGlobal5, [] { return !F_PesquisaGlobal5; });
    watch(F_PesquisaGlobal5Report, [] { return !F_PesquisaGlobal5Report; });
    watch(F_Erro, [] { return !F_Erro; });
    watch(DataModule_Library, [] { return !DataModule_Library; });

    module::libExit();

    EXPECT_EQ(freed, (QStringList{"F_PesquisaGlobal", "F_PesquisaGlobal2", "F_PesquisaGlobal5",
                                  "F_PesquisaGlobal5Report", "F_Erro", "DataModule_Library"}));
}

TEST_F(LifecycleTest, ModelessFormsOutliveLibExitAndGoAtUnload)
{
    openHost();
    module::DBSync(hostSession->handle());
    module::Ex_F_RMapaProcedencia(false);
    // A QPointer turns null when its object is deleted, which tells a freed form from one merely
    // hidden.
    QPointer<TF_RMapaProcedencia> form = F_RMapaProcedencia;

    module::libExit();
    EXPECT_TRUE(form);
    EXPECT_EQ(DataModule_Library, nullptr);

    // TearDown calls unload once more, so a second call in a row must do no harm.
    module::unload();
    EXPECT_FALSE(form);
    EXPECT_EQ(F_RMapaProcedencia, nullptr);
}

TEST_F(LifecycleTest, AFailureOfAFormLeftOpenAfterLibExitIsShownNotDropped)
{
    openHost();
    module::DBSync(hostSession->handle());
    module::Ex_F_RMapaProcedencia(false);
    module::libExit(); // the error dialog is gone; the modeless form is still open

    QObject sender;
    // The exception must end inside runGuarded. With F_Erro freed, the failure has to reach the
    // user as a plain message box, which services records.
    ui::runGuarded(module::application(), &sender,
                   [] { throw std::runtime_error("falha depois do LibExit"); });

    ASSERT_EQ(services.messages().size(), 1);
    EXPECT_EQ(services.messages()[0].icon, ui::MessageIcon::Error);
    EXPECT_EQ(services.messages()[0].text, QStringLiteral("falha depois do LibExit"));
    module::unload();
}

} // namespace

TEST(ModuleSettings, ShortDateSeparatorFollowsTheLocaleOrKeepsTheSlash)
{
    // The default locale and both engines' date formats are shared by the whole process, so they
    // are put back at the end for the tests that follow.
    const QLocale before;
    const struct
    {
        const char *locale;
        const char *date;
    } cases[] = {
        {"pt_BR", "07/03/2026"},
        {"de_DE", "07.03.2026"},
        {"nl_NL", "07-03-2026"},
        {"C", "07/03/2026"}, // the C locale writes its short date with blanks: the slash stays
    };
    for (const auto &c : cases) {
        QLocale::setDefault(QLocale(QLatin1String(c.locale)));
        // The settings are derived from the default locale, so the locale must be set before this
        // call.
        module::resetFormatSettings();
        EXPECT_EQ(module::formatShortDate(QDate(2026, 3, 7)), QLatin1String(c.date)) << c.locale;
        // Handed to the report engine and to the database engine's field texts, which print
        // dates without a format of their own.
        module::applyShortDateFormat();
        EXPECT_EQ(report::DisplayFormat::format(QDate(2026, 3, 7), QString()),
                  QLatin1String(c.date))
            << c.locale;
        EXPECT_EQ(dbe::valueDisplayText(QDate(2026, 3, 7), dbe::FieldType::Date, QString()),
                  QLatin1String(c.date))
            << c.locale;
    }
    // Same order as in the loop: locale first, then the settings taken from it, then their
    // hand-over to the engines.
    QLocale::setDefault(before);
    module::resetFormatSettings();
    module::applyShortDateFormat();
}
