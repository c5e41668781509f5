// DBSync: adoption of the host's connection, its parameter rows and the language.
#include "ModuleFixture.h"

#include "data/DataModule_Library.h"
#include "data/ModuleGlobals.h"
#include "data/U_ZORVA.h"
#include "errors/TF_Erro.h"
#include "module/Module.h"
#include "platform/ui/Application.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

using namespace moduletest;

namespace {

// Checks what module::DBSync leaves behind in the module: connection, parameters, language,
// company, window and exception handler. The tests first open a host, may then replace its session
// rows, and call DBSync with the host's handle, a handle of another session or null. They read the
// outcome from the global DataModule_Library and from the rows left in the host's session.
class DBSyncTest : public ModuleFixture
{
protected:
    dbe::Database &database() { return *DataModule_Library->Database1; }
    int language() { return DataModule_Library->siLangDispatcher_Main->activeLanguage(); }
};

struct RowsCase
{
    const char *name;
    // In the order written; the third value is N_VALUE, and std::nullopt stands for a null text.
    QList<SessionRow> rows;
    QStringList params;
    int language;
};

// Without the *BDE* prefix, so DBSync must neither take this row as a parameter nor remove it.
const QString kOther = QStringLiteral("OTHER ROW");

// The second case sorts 1, 2, 10 as numbers; sorted as text, 10 would come before 2 and put
// LANGUAGE ahead of USER NAME. A language row that is missing, null, empty or not an integer gives
// language 1.
const RowsCase kRowsCases[] = {
    {"no rows", {}, {}, 1},
    {"ascending N_VALUE, not the order written",
     {{"*BDE*USER NAME", "ZORVA", 2}, {"*BDE*SERVER NAME", "db", 1}, {"*BDE*LANGUAGE", "3", 10}},
     {"SERVER NAME=db", "USER NAME=ZORVA", "LANGUAGE=3"},
     3},
    {"every *BDE* leaves the name", {{"*BDE*A*BDE*B", "x", 1}}, {"AB=x"}, 1},
    {"null value ends with the equals sign", {{"*BDE*EMPTY", std::nullopt, 1}}, {"EMPTY="}, 1},
    {"language 2 is Spanish", {{"*BDE*LANGUAGE", "2", 1}}, {"LANGUAGE=2"}, 2},
    {"language not an integer", {{"*BDE*LANGUAGE", "en", 1}}, {"LANGUAGE=en"}, 1},
    {"language empty", {{"*BDE*LANGUAGE", "", 1}}, {"LANGUAGE="}, 1},
    {"language null", {{"*BDE*LANGUAGE", std::nullopt, 1}}, {"LANGUAGE="}, 1},
};

TEST_F(DBSyncTest, ReplacesParamsFromTheSessionRowsAndEmptiesThem)
{
    openHost();
    for (const RowsCase &c : kRowsCases) {
        SCOPED_TRACE(c.name);
        // Starts from 2, so that an expected 1 shows that DBSync set the language and did not just
        // leave it.
        DataModule_Library->siLangDispatcher_Main->setActiveLanguage(2);
        QList<SessionRow> rows = c.rows;
        rows.append({kOther, "kept", 5});
        setSessionRows(rows);

        // The same handle is adopted again in each round, so parameters left from the round before
        // would show up in the comparison below.
        module::DBSync(hostSession->handle());

        EXPECT_EQ(database().params(), c.params);
        EXPECT_EQ(language(), c.language);
        EXPECT_EQ(database().handle(), hostSession->handle());
        EXPECT_EQ(hostSessionRows(), QStringList{kOther + "=kept"});
    }
}

TEST_F(DBSyncTest, TakesTheHostsRowsAndSession)
{
    openHost(/*company*/ 2, /*language*/ 3);
    module::DBSync(hostSession->handle());

    EXPECT_EQ(database().params(), hostSession->moduleRows());
    EXPECT_EQ(language(), 3);
    EXPECT_EQ(GetEmpresaAtual(), 2);
    EXPECT_TRUE(module::application().hasWindow());
    EXPECT_TRUE(module::application().hasExceptionHandler());
}

TEST_F(DBSyncTest, AdoptionRunsNoAfterConnect)
{
    openHost(/*company*/ 2);
    // The row says company 1 while the host is in company 2, so the final value tells which of
    // them was used.
    setSessionRows({{"*BDE*DEFAULT COMPANY", "1", 1}});
    module::DBSync(hostSession->handle());

    EXPECT_EQ(GetEmpresaAtual(), 2); // a log-on would have set DEFAULT COMPANY, 1
}

TEST_F(DBSyncTest, ForeignHandleIsRefusedAndChangesNothing)
{
    openHost();
    dbe::Session other;
    // Opened on the host's database file but by another dbe::Session: the same data is not enough
    // for the handle to be accepted.
    const dbe::Handle foreign = other.open({QStringLiteral("SERVER NAME=") + dbPath});
    const QStringList paramsBefore = database().params();
    DataModule_Library->siLangDispatcher_Main->setActiveLanguage(3);

    EXPECT_THROW(module::DBSync(foreign), std::exception);

    EXPECT_FALSE(database().isConnected());
    EXPECT_EQ(database().params(), paramsBefore);
    EXPECT_EQ(language(), 3);
    // The host's rows must still be there, as a refused call may not use them up.
    EXPECT_EQ(hostSessionRows().size(), hostSession->moduleRows().size());
    // The window and the exception handler are in place before the failure.
    EXPECT_TRUE(module::application().hasWindow());
    EXPECT_TRUE(module::application().hasExceptionHandler());
    other.close(foreign);
}

TEST_F(DBSyncTest, NullHandleReadsOnAConnectionOfItsOwnAndEndsDisconnected)
{
    openHost();
    module::DBSync(nullptr);

    // The module's own connection is another database session: it sees none of the host's rows.
    EXPECT_FALSE(database().isConnected());
    EXPECT_TRUE(database().params().isEmpty());
    EXPECT_EQ(hostSessionRows().size(), hostSession->moduleRows().size());
}

TEST_F(DBSyncTest, InstalledHandlerShowsFailuresThroughTheErrorDialog)
{
    openHost();
    module::DBSync(hostSession->handle());
    QString shown;
    // The dialog blocks inside runGuarded, so the timer has to be started before that call; its
    // ticks run in the dialog's own loop, where the text is read before done(0) lets runGuarded
    // return.
    QTimer closer; // polls until the dialog's modal loop runs
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() == F_Erro) {
            shown = F_Erro->memoText();
            F_Erro->done(0);
        }
    });
    closer.start(5);
    ui::runGuarded(module::application(), nullptr,
                   [] { throw std::runtime_error("ORA-00942: table or view does not exist"); });

    // The failure must go to the dialog and not to the message service. The user sees the
    // translated text, while the raw ORA text is kept in sMensagemTecnica.
    EXPECT_TRUE(services.messages().isEmpty());
    EXPECT_EQ(shown, QStringLiteral("Tabela ou visão inexistente no banco de dados."));
    EXPECT_EQ(F_Erro->sMensagemTecnica, QStringLiteral("ORA-00942: table or view does not exist"));
}

} // namespace
