// The lookup dialogs on a PostgreSQL server read their rows through a cursor of the server, as
// on SQLite: a statement that fails in a later row, and a connection the server drops while the
// grid is open, reach the user as translated messages; a dialog closed with rows left frees the
// session; the session goes on after each.
#include "LookupFixture.h"

#include "data/ModuleGlobals.h"
#include "lookup/TF_PesquisaGlobal5.h"
#include "module/Module.h"
#include "platform/dbe/Connection.h"
#include "platform/dbe/Error.h"
#include "platform/dbe/Session.h"
#include "platform/ui/Application.h"
#include "platform/ui/DataGrid.h"
#include "server/Server.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <thread>

namespace lookuptest {
namespace {

using testsupport::Backend;
using testsupport::PgServer;
using testsupport::TestDatabase;

constexpr int kProducers = 10000;

class ServerLookup : public LookupFixture
{
protected:
    void SetUp() override
    {
        server::registerRoutines();
        database =
            std::make_unique<TestDatabase>(Backend::Postgres, QStringLiteral("application"),
                                           [](const QString &name) { server::initDatabase(name); });
        if (!database->available())
            GTEST_SKIP() << qPrintable(database->reason());
        PgServer::instance()->sql(
            QStringLiteral("CREATE TABLE produtor_teste AS SELECT g AS id, 'PRODUTOR ' || g AS "
                           "nome FROM generate_series(1, %1) g")
                .arg(kProducers),
            database->name());
        host::SessionOptions options;
        options.database = database->serverName();
        hostSession = std::make_unique<host::HostSession>(options);
        module::startUp();
        module::DBSync(hostSession->handle());
        module::application().setExceptionHandler([this](QObject *, const std::exception &error) {
            failures << QString::fromUtf8(error.what());
        });
        pid = column(QStringLiteral("SELECT pg_backend_pid() FROM DUAL")).value(0).toLongLong();
        observer = observers.open({QStringLiteral("SERVER NAME=") + database->serverName()});
    }
    void TearDown() override
    {
        LookupFixture::TearDown();
        observers.close(observer);
        database.reset();
    }

    // Runs `during` in the dialog's modal loop after the grid has shown its first rows, then
    // cancels the dialog; gives the rows the grid showed first.
    int openAndCancel(const QString &statement, const std::function<void()> &during)
    {
        int shown = 0;
        whileModal([&] {
            auto *grid = QApplication::activeModalWidget()->findChild<ui::DataGrid *>(
                QStringLiteral("DBGrid1"));
            shown = grid->model()->rowCount();
            during();
            qobject_cast<QDialog *>(QApplication::activeModalWidget())->reject();
        });
        F_PesquisaGlobal5->Open(statement, 1, 2, 1, pgWordSearch, QString());
        return shown;
    }
    // Lets the event loop run (the grid's reading in the background) until `done` or 20 s.
    static void waitFor(const std::function<bool()> &done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // The server's translation of a failure, asked on the observer's connection (the lookup's
    // may be the one that failed).
    QString translated(const QString &raw)
    {
        const dbe::Result result = observers.connection(observer).execute(
            QStringLiteral("SELECT ZORVA.PKG_ERRO.MENSAGEM_ERRO(:m) M FROM DUAL"),
            {{QStringLiteral("M"), raw}});
        return result.rows.empty() ? QString() : result.rows[0][0].toString();
    }
    QString sessionState(qint64 of)
    {
        const dbe::Result result = observers.connection(observer).execute(
            QStringLiteral("SELECT state FROM pg_stat_activity WHERE pid = :p"),
            {{QStringLiteral("P"), of}});
        return result.rows.empty() ? QString() : result.rows[0][0].toString();
    }

    std::unique_ptr<TestDatabase> database;
    dbe::Session observers; // the other connections that look at the module's session
    dbe::Handle observer = nullptr;
    qint64 pid = 0;
};

TEST_F(ServerLookup, AStatementThatFailsInALaterRowIsToldAndTheSessionGoesOn)
{
    const int shown = openAndCancel(
        QStringLiteral("SELECT ID, CASE WHEN ID = 3000 THEN CAST('x' || ID AS INTEGER) ELSE ID "
                       "END AS V FROM produtor_teste"),
        [&] { waitFor([&] { return !failures.isEmpty(); }); });
    EXPECT_GE(shown, 256); // the first rows were on screen before the failure
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(translated(failures.first()), QStringLiteral("Número inválido."))
        << qPrintable(failures.first());
    EXPECT_EQ(sessionState(pid), QStringLiteral("idle"));
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM produtor_teste")),
              QStringList{QString::number(kProducers)});
}

TEST_F(ServerLookup, AConnectionDroppedWhileTheGridIsOpenIsToldAndStaysLost)
{
    // The statement waits in its row 3000 until the server drops the session.
    std::atomic<bool> dropped = false;
    std::thread dropper([&] {
        for (int i = 0; i < 400 && !dropped; ++i) {
            try {
                PgServer::instance()->sql(
                    QStringLiteral("DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_stat_activity "
                                   "WHERE pid = %1 AND wait_event = 'PgSleep') THEN RAISE 'not "
                                   "yet'; END IF; END$$; SELECT pg_terminate_backend(%1)")
                        .arg(pid));
                dropped = true;
            } catch (const std::exception &) {
                QThread::msleep(50);
            }
        }
    });
    const int shown = openAndCancel(
        QStringLiteral("SELECT ID, NOME FROM produtor_teste WHERE ID < 3000 OR (SELECT 1 FROM "
                       "pg_sleep(30)) = 1"),
        [&] { waitFor([&] { return !failures.isEmpty(); }); });
    dropper.join();
    ASSERT_TRUE(dropped);
    EXPECT_GE(shown, 256);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(translated(failures.first()),
              QStringLiteral("A conexão com o banco de dados foi perdida ou não pôde ser "
                             "estabelecida. Tente novamente."))
        << qPrintable(failures.first());
    // The lost connection stays lost until its owner (the host) makes it again: nothing runs on
    // a new session behind the owner's back.
    EXPECT_THROW(column(QStringLiteral("SELECT count(*) FROM produtor_teste")),
                 dbe::ConnectionLost);
    EXPECT_EQ(observers.connection(observer)
                  .execute(QStringLiteral("SELECT count(*) FROM produtor_teste"), {})
                  .rows[0][0]
                  .toLongLong(),
              kProducers);
}

TEST_F(ServerLookup, ADialogClosedWithRowsLeftFreesTheSession)
{
    openAndCancel(QStringLiteral("SELECT P.ID, P.NOME, G.N FROM produtor_teste P, (SELECT "
                                 "generate_series(1, 100) N) G"),
                  [] {});
    EXPECT_TRUE(failures.isEmpty()) << qPrintable(failures.join(QLatin1Char('\n')));
    EXPECT_EQ(sessionState(pid), QStringLiteral("idle"));
    PgServer::instance()->sql(
        QStringLiteral("BEGIN; LOCK TABLE produtor_teste IN ACCESS EXCLUSIVE MODE NOWAIT; COMMIT"),
        database->name());
    exec(QStringLiteral("INSERT INTO produtor_teste VALUES (0, 'NOVO')"));
    EXPECT_EQ(observers.connection(observer)
                  .execute(QStringLiteral("SELECT count(*) FROM produtor_teste"), {})
                  .rows[0][0]
                  .toLongLong(),
              kProducers + 1);
}

} // namespace
} // namespace lookuptest
