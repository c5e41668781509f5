// The error dialog as the module's exception handler: the message and accounting paths on a real
// database, what it shows and copies, and failures of the handler itself.
#include "module/ModuleFixture.h"

#include "data/DataModule_Library.h"
#include "data/ModuleGlobals.h"
#include "errors/TF_Erro.h"
#include "module/Module.h"
#include "platform/io/OutputFile.h"
#include "platform/ui/Application.h"
#include "reports/accounting_inconsistency/TF_ProcessarContabilizacaoInconsistencia.h"
#include "support/RollbackJournal.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <functional>
#include <sqlite3.h>

using namespace moduletest;

namespace {

// A modal window that came up while a failure was handled, as the user saw it.
struct Shown
{
    QString window;           // object name
    QString memo;             // F_Erro: the message, lines separated by CR LF
    int inconsistencies = -1; // the inconsistency form: rows of its list

    bool operator==(const Shown &) const = default;
};

void PrintTo(const Shown &shown, std::ostream *os)
{
    *os << shown.window.toStdString() << " [" << shown.memo.left(200).toStdString() << "] "
        << shown.inconsistencies;
}

// Watches for modal windows while alive and closes each as soon as it is up (with `close`, by
// default done(0)), recording what it showed.
class ModalWatcher
{
public:
    explicit ModalWatcher(std::function<void(QDialog *)> close = {}) : m_close(std::move(close))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start(5);
    }
    QList<Shown> shown;

private:
    void poll()
    {
        auto *window = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!window || !window->isVisible())
            return;
        Shown seen{window->objectName()};
        if (auto *dialog = qobject_cast<TF_Erro *>(window))
            seen.memo = dialog->memoText();
        if (auto *form = qobject_cast<TF_ProcessarContabilizacaoInconsistencia *>(window))
            seen.inconsistencies = form->Q_Inconsistencia->recordCount();
        shown << seen;
        if (m_close)
            m_close(window);
        else
            window->done(0);
    }

    QTimer m_timer;
    std::function<void(QDialog *)> m_close;
};

// A failure escaping an event handler of one of the module's forms.
void fail(const QByteArray &text)
{
    ui::runGuarded(module::application(), nullptr,
                   [&] { throw std::runtime_error(text.toStdString()); });
}

class ErrorPath : public ModuleFixture
{
protected:
    void SetUp() override
    {
        ModuleFixture::SetUp();
        beforeConnecting();
        openHost();
        module::DBSync(hostSession->handle());
    }
    virtual void beforeConnecting() {}

    qint64 count(const QString &table)
    {
        dbe::Query query;
        query.setDatabaseName(QLatin1String(host::HostSession::Alias));
        query.setSql(QStringLiteral("SELECT count(*) N FROM ") + table);
        query.open();
        return query.field(0).asInteger();
    }

    // Findings of a failed posting, as the posting leaves them for the session.
    void addPending(int rows)
    {
        for (int row = 1; row <= rows; ++row)
            hostExec(QStringLiteral("INSERT INTO ZORVA_FIS.INCONSISTENCIA_PENDENTE"
                                    " (CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO,"
                                    " DESCRICAO_ERRO) VALUES (1, DATE '2026-03-10', :chave,"
                                    " 'NF ENTRADA', :documento, 'Conta contábil sem plano')"),
                     {{QStringLiteral("chave"), row},
                      {QStringLiteral("documento"), QString::number(1000 + row)}});
    }

    // Adds a translation row tried before the shipped ones.
    void addTranslation(const QString &pattern, const QString &message)
    {
        hostExec(QStringLiteral("INSERT INTO ZORVA.MENSAGEM_ERRO (ID, PADRAO, MENSAGEM)"
                                " VALUES (1, :padrao, :mensagem)"),
                 {{QStringLiteral("padrao"), pattern}, {QStringLiteral("mensagem"), message}});
    }

    // The module's connection lost, and logging on again impossible: the file is gone.
    static void loseTheDatabase()
    {
        dbe::Database &database = *DataModule_Library->Database1;
        database.close();
        database.releaseHandle();
        database.setParams({QStringLiteral("SERVER NAME=/nonexistent/zorva.db")});
    }

    const QString pending = QStringLiteral("ZORVA_FIS.INCONSISTENCIA_PENDENTE");
    const QString recorded = QStringLiteral("ZORVA_FIS.INCONSISTENCIA_CONTABILIZACAO");
};

// What is wrong on the database side when the failure arrives.
enum class Fault {
    None,
    DatabaseGone,    // the module's connection lost, and logging on again impossible
    FormCannotStart, // the session facts of the inconsistency form fail
};

struct TranslateCase
{
    const char *name;
    Fault fault;
    int pendingRows;
    const char *failure;
    QList<Shown> shown;        // windows, in order
    QString standardMessage;   // the dispatcher's message box, when the handler failed
    bool reset;                // the pending inconsistencies were reset
    bool technicalMessageKept; // sMensagemTecnica still holds the earlier text
};

const QString kEarlier = QStringLiteral("ORA-20000: falha anterior");
const QString kDatabaseGone = QStringLiteral("database file not found: /nonexistent/zorva.db");

const TranslateCase kTranslateCases[] = {
    {"translated message",
     Fault::None,
     0,
     "UNIQUE constraint failed: ZORVA_FIS__EMPRESA.CODIGO",
     {{"F_Erro", "Registro duplicado: já existe um registro com esta chave."}},
     {},
     false,
     false},
    {"marker in the middle takes the accounting path",
     Fault::None,
     3,
     "ORA-20999: lançamento CTB_ONLINE rejeitado",
     {{"F_ProcessarContabilizacaoInconsistencia", {}, 3}},
     {},
     true,
     true},
    {"marker in small letters takes the message path",
     Fault::None,
     3,
     "ORA-20999: lançamento ctb_online rejeitado",
     {{"F_Erro", "Erro no banco de dados: lançamento ctb_online rejeitado"}},
     {},
     false,
     false},
    {"null translation shows an empty message",
     Fault::None,
     0,
     "",
     {{"F_Erro", ""}},
     {},
     false,
     false},
    {"translation failing reaches the dispatcher",
     Fault::DatabaseGone,
     0,
     "ORA-00001: duplicado",
     {},
     kDatabaseGone,
     false,
     false},
    {"first block failing ends the accounting path",
     Fault::DatabaseGone,
     2,
     "CTB_ONLINE",
     {},
     kDatabaseGone,
     false,
     true},
    {"inconsistency form failing still resets",
     Fault::FormCannotStart,
     2,
     "falha CTB_ONLINE",
     {},
     "no such table: dual",
     true,
     true},
    {"no rows shows no window and still resets", Fault::None, 0, "CTB_ONLINE", {}, {}, true, true},
};

TEST_F(ErrorPath, TranslateFollowsThePathOfTheFailureText)
{
    for (const TranslateCase &c : kTranslateCases) {
        SCOPED_TRACE(c.name);
        // A new host connection: its session's tables and views as they were made.
        hostSession.reset();
        openHost();
        module::DBSync(hostSession->handle());
        services.clearRecord();
        F_Erro->sMensagemTecnica = kEarlier;
        addPending(c.pendingRows);
        switch (c.fault) {
        case Fault::None:
            break;
        case Fault::DatabaseGone:
            loseTheDatabase();
            break;
        case Fault::FormCannotStart:
            hostExec(QStringLiteral("DROP VIEW temp.DUAL"));
            break;
        }

        ModalWatcher watcher;
        fail(c.failure);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        EXPECT_EQ(watcher.shown, c.shown);
        if (c.standardMessage.isEmpty()) {
            EXPECT_TRUE(services.messages().isEmpty());
        } else {
            ASSERT_EQ(services.messages().size(), 1);
            EXPECT_EQ(services.messages()[0].text, c.standardMessage);
            EXPECT_EQ(services.messages()[0].icon, ui::MessageIcon::Error);
        }
        EXPECT_EQ(count(pending), c.reset ? 0 : c.pendingRows);
        EXPECT_EQ(count(recorded), 0);
        EXPECT_EQ(F_Erro->sMensagemTecnica,
                  c.technicalMessageKept ? kEarlier : QString::fromUtf8(c.failure));
        // The form is released: nothing of it is left with the application object.
        for (QObject *object : module::application().ownedObjects())
            EXPECT_FALSE(qobject_cast<TF_ProcessarContabilizacaoInconsistencia *>(object));
    }
}

// The failure texts this module's user can meet, as the platform and the database word them,
// reach the clerk as Portuguese messages.
TEST_F(ErrorPath, TheClerkReadsTheModulesFailuresInPortuguese)
{
    const auto failureOf = [](const std::function<void()> &f) {
        try {
            f();
        } catch (const std::exception &e) {
            return QByteArray(e.what());
        }
        return QByteArray("no failure");
    };
    const auto writeFailure = [](int errorNumber) {
        return QStringLiteral("cannot write /media/pen/mapa.pdf: %1")
            .arg(io::describeError(errorNumber))
            .toUtf8();
    };
    const struct
    {
        const char *name;
        QByteArray raw;
        const char *shown;
    } cases[] = {
        {"duplicate key", failureOf([&] {
             for (int twice = 0; twice < 2; ++twice)
                 hostExec(
                     QStringLiteral("INSERT INTO ZORVA_FIS.EMPRESA (CODIGO_EMPRESA) VALUES (7)"));
         }),
         "Registro duplicado: já existe um registro com esta chave."},
        {"database file missing", failureOf([] {
             dbe::Database database;
             database.setDatabaseName(QStringLiteral("Missing_Test"));
             database.setParams({QStringLiteral("SERVER NAME=/srv/zorva/zorva.db")});
             database.open();
         }),
         "O arquivo do banco de dados não foi encontrado (/srv/zorva/zorva.db). Ele pode ter sido "
         "movido, renomeado ou apagado; avise o responsável pelo sistema."},
        {"output folder missing",
         failureOf([] { io::OutputFile output(QStringLiteral("/nonexistent/mapa.pdf")); }),
         "A pasta onde o arquivo /nonexistent/mapa.pdf seria gravado não existe. Escolha outro "
         "local."},
        {"output disk full", writeFailure(ENOSPC),
         "Não há espaço livre no disco para gravar o arquivo /media/pen/mapa.pdf. Libere espaço "
         "ou escolha outro local e tente novamente."},
        {"output on a read-only file system", writeFailure(EROFS),
         "O local escolhido só permite leitura (por exemplo, um pen drive protegido ou uma pasta "
         "de rede somente leitura); o arquivo /media/pen/mapa.pdf não foi gravado. Escolha outro "
         "local."},
        {"bad date", "'31/02/2026' is not a valid date",
         "Data inválida: verifique o dia, o mês e o ano informados."},
        {"database full", "database or disk is full",
         "O disco do banco de dados está cheio; a alteração não foi gravada. Avise o responsável "
         "pelo sistema."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ModalWatcher watcher;
        fail(c.raw);
        ASSERT_EQ(watcher.shown.size(), 1) << c.raw.constData();
        EXPECT_EQ(watcher.shown[0].memo, QString::fromUtf8(c.shown)) << c.raw.constData();
    }
}

const QString kLocked = QStringLiteral("O registro está bloqueado por outro usuário. Aguarde "
                                       "alguns instantes e tente novamente.");

// A statement on the module's connection, run as a form's handler runs it.
void runOnModuleConnection(const QString &sql)
{
    ui::runGuarded(module::application(), nullptr, [&] {
        dbe::Query query;
        query.setDatabaseName(QLatin1String(TDataModule_Library::Alias));
        query.setSql(sql);
        query.exec();
    });
}

// A desk file in rollback-journal mode, where another program's transaction keeps readers out
// (in write-ahead-log mode, as init-db makes a file, nothing does).
class ErrorPathInRollbackJournal : public ErrorPath
{
protected:
    void beforeConnecting() override { testsupport::useRollbackJournal(dbPath); }
};

// A database that another program holds locked: the failure it causes is still translated,
// although the translation table cannot be read meanwhile, and the user waits for the lock
// once (the busy timeout, 5 s), not once more for the translation.
TEST_F(ErrorPathInRollbackJournal, ALockedDatabaseIsTranslatedWhileLockedAfterOneWait)
{
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath.toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    QElapsedTimer clock;
    qint64 shownAfterMs = -1;
    ModalWatcher watcher([&](QDialog *dialog) {
        shownAfterMs = clock.elapsed();
        dialog->done(0);
    });
    clock.start();
    runOnModuleConnection(QStringLiteral("SELECT count(*) FROM ZORVA_FIS.EMPRESA"));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    EXPECT_TRUE(services.messages().isEmpty());
    ASSERT_EQ(watcher.shown.size(), 1);
    EXPECT_EQ(watcher.shown[0].memo.toStdString(), kLocked.toStdString());
    EXPECT_EQ(F_Erro->sMensagemTecnica.toStdString(), "database is locked");
    EXPECT_GE(shownAfterMs, 4500) << "the statement waits the busy timeout for the lock";
    EXPECT_LT(shownAfterMs, 8000) << "and the translation does not wait for it again";
}

// Failures in a row each show their own message and technical text: a table another program
// renamed away, then (renamed back) the database locked by it, then a duplicate key. The
// connection's copy of the schema still lacks the table while the lock keeps it from being
// read again; the failure is the lock, not the missing table of the failure before.
TEST_F(ErrorPathInRollbackJournal, FailuresInARowEachShowTheirOwnText)
{
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath.toUtf8().constData(), &other), SQLITE_OK);
    const auto otherExec = [other](const char *sql) {
        EXPECT_EQ(sqlite3_exec(other, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    };
    const QString lots = QStringLiteral("SELECT count(*) FROM ZORVA_PEC.LOTE_ABATE");
    const struct
    {
        const char *name;
        std::function<void()> before; // what the other program does first
        QString sql;
        QString shown, technical;
    } steps[] = {
        {"table renamed away",
         [&] { otherExec("ALTER TABLE ZORVA_PEC__LOTE_ABATE RENAME TO LOTE_GUARDADO"); }, lots,
         QStringLiteral("Tabela ou visão inexistente no banco de dados: ZORVA_PEC__LOTE_ABATE."),
         QStringLiteral("no such table: ZORVA_PEC__LOTE_ABATE")},
        {"renamed back, database locked",
         [&] {
             otherExec("ALTER TABLE LOTE_GUARDADO RENAME TO ZORVA_PEC__LOTE_ABATE");
             otherExec("BEGIN EXCLUSIVE");
         },
         lots, kLocked, QStringLiteral("database is locked")},
        {"lock released, duplicate key",
         [&] {
             otherExec("ROLLBACK");
             otherExec("INSERT INTO ZORVA_FIS__EMPRESA (CODIGO_EMPRESA) VALUES (77)");
         },
         QStringLiteral("INSERT INTO ZORVA_FIS.EMPRESA (CODIGO_EMPRESA) VALUES (77)"),
         QStringLiteral("Registro duplicado: já existe um registro com esta chave."),
         QStringLiteral("UNIQUE constraint failed: ZORVA_FIS__EMPRESA.CODIGO_EMPRESA")},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        step.before();
        ModalWatcher watcher;
        runOnModuleConnection(step.sql);
        ASSERT_EQ(watcher.shown.size(), 1);
        EXPECT_EQ(watcher.shown[0].memo.toStdString(), step.shown.toStdString());
        EXPECT_EQ(F_Erro->sMensagemTecnica.toStdString(), step.technical.toStdString());
    }
    sqlite3_close(other);
    ModalWatcher after;
    runOnModuleConnection(lots);
    EXPECT_TRUE(after.shown.isEmpty()) << "the table is read again once the lock is gone";
    EXPECT_TRUE(services.messages().isEmpty());
}

// Failures before the first DBSync keep the platform's standard message.
TEST_F(ModuleFixture, FailuresBeforeDBSyncShowTheStandardMessage)
{
    ModalWatcher watcher;
    fail("ORA-00001: duplicado");
    EXPECT_TRUE(watcher.shown.isEmpty());
    ASSERT_EQ(services.messages().size(), 1);
    EXPECT_EQ(services.messages()[0].text, QStringLiteral("ORA-00001: duplicado"));
}

// Whatever a failure text holds, the dialog shows without a crash; a secret is shown and copied
// masked, everything else of the raw text is kept.
TEST_F(ErrorPath, AnyFailureTextShowsWithoutRevealingSecrets)
{
    const QByteArray megabyte = QByteArray(1 << 20, 'x');
    struct Case
    {
        const char *name;
        QByteArray raw;
        QString technical;      // sMensagemTecnica
        const char *shown = ""; // a part of the message the dialog shows
    } cases[] = {
        {"empty", "", ""},
        {"one megabyte", megabyte, QString::fromLatin1(megabyte)},
        {"control characters", QByteArray("ORA-20001: a\x01\x02\tb\x1b[31m\x7f"),
         QStringLiteral("ORA-20001: a\x01\x02\tb\x1b[31m\x7f")},
        {"invalid UTF-8", "ORA-20001: caf\xc3 \xff\xfe fim",
         QStringLiteral("ORA-20001: caf\uFFFD \uFFFD\uFFFD fim")},
        {"role password", "ORA-01979: SET ROLE ZORVA_USER IDENTIFIED BY s3cr3t-r0le failed",
         QStringLiteral("ORA-01979: SET ROLE ZORVA_USER IDENTIFIED BY *** failed")},
        {"password in a line of its own", "falha\r\nUSER NAME=ana\r\nPASSWORD=s3cr3t\r\n",
         QStringLiteral("falha\r\nUSER NAME=ana\r\nPASSWORD=***\r\n")},
        // The server's address stays for whoever looks into the failure; its credentials go.
        {"server address with credentials",
         "cannot connect to postgresql://ana:s3cr3t@db.local:5433/zorva?sslmode=require refused",
         QStringLiteral("cannot connect to postgresql://ana:***@db.local:5433/zorva?sslmode=*** "
                        "refused"),
         "postgresql://ana:***@db.local:5433/zorva"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ModalWatcher watcher([](QDialog *dialog) {
            auto *erro = static_cast<TF_Erro *>(dialog);
            erro->Copiarinformaestcnicas1->trigger();
            erro->SpeedButton1->click();
        });
        fail(c.raw);
        ASSERT_EQ(watcher.shown.size(), 1);
        const QString &memo = watcher.shown[0].memo;
        EXPECT_FALSE(memo.contains(QLatin1String("s3cr3t")));
        EXPECT_TRUE(memo.contains(QLatin1String(c.shown))) << memo.toStdString();
        // A very long message shows its beginning only; the technical copy keeps it whole.
        EXPECT_LT(memo.size(), 17 * 1024);
        EXPECT_EQ(F_Erro->sMensagemTecnica, c.technical);
        const QString copied = services.clipboardText();
        EXPECT_FALSE(copied.contains(QLatin1String("s3cr3t")));
        EXPECT_TRUE(copied.endsWith(c.technical + QStringLiteral("\r\n")));
    }
    EXPECT_TRUE(services.messages().isEmpty());
}

// Two lines without a final break: six lines on the clipboard, each ended by CR LF.
TEST_F(ErrorPath, CopyPutsBothMessagesOnTheClipboard)
{
    addTranslation(QStringLiteral("ORA-20777"),
                   QStringLiteral("Lote já fechado.\nReabra o lote antes de alterar."));
    services.setClipboardText(QStringLiteral("anterior"));
    ModalWatcher watcher([](QDialog *dialog) {
        static_cast<TF_Erro *>(dialog)->Copiarinformaestcnicas1->trigger();
        dialog->done(0);
    });
    fail("ORA-20777: lote 12 fechado");

    EXPECT_EQ(services.clipboardText(), QStringLiteral("****** Mensagem Exibida ******\r\n"
                                                       "Lote já fechado.\r\n"
                                                       "Reabra o lote antes de alterar.\r\n"
                                                       "\r\n"
                                                       "****** Mensagem Técnica ******\r\n"
                                                       "ORA-20777: lote 12 fechado\r\n"));
    // The copy gives the last message shown, also after the dialog has closed.
    services.setClipboardText(QString());
    F_Erro->Copiarinformaestcnicas1->trigger();
    EXPECT_TRUE(
        services.clipboardText().endsWith(QStringLiteral("ORA-20777: lote 12 fechado\r\n")));
}

TEST_F(ErrorPath, DialogClosesWithOkFecharAndEnter)
{
    const std::pair<const char *, std::function<void(TF_Erro *)>> ways[] = {
        {"OK button", [](TF_Erro *d) { QTest::mouseClick(d->SpeedButton1, Qt::LeftButton); }},
        {"Fechar", [](TF_Erro *d) { d->Fechar1->trigger(); }},
        {"Enter", [](TF_Erro *d) { QTest::keyClick(d, Qt::Key_Return); }},
        {"Enter on the keypad", [](TF_Erro *d) { QTest::keyClick(d, Qt::Key_Enter); }},
        {"Enter in the message", [](TF_Erro *d) { QTest::keyClick(d->Memo1, Qt::Key_Return); }},
    };
    for (const auto &[name, close] : ways) {
        SCOPED_TRACE(name);
        int result = -1;
        ModalWatcher watcher([&](QDialog *dialog) {
            auto *erro = static_cast<TF_Erro *>(dialog);
            erro->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(erro));
            close(erro);
            result = erro->isVisible() ? -1 : erro->result();
            if (erro->isVisible())
                erro->done(0);
        });
        fail("ORA-00001: duplicado");
        EXPECT_EQ(result, QDialog::Accepted);
    }

    // What the user sees of the dialog and its context menu.
    EXPECT_EQ(F_Erro->size(), QSize(479, 208));
    EXPECT_TRUE(F_Erro->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(F_Erro->Memo1->isReadOnly());
    EXPECT_EQ(F_Erro->Memo1->palette().color(QPalette::Text), QColor(0, 0, 128));
    EXPECT_EQ(F_Erro->SpeedButton1->text(), QStringLiteral("&OK"));
    QStringList items;
    for (QAction *action : F_Erro->PopupMenu1->actions())
        items << action->text() + QLatin1Char('|') + action->shortcut().toString();
    EXPECT_EQ(items, (QStringList{QStringLiteral("Copiar informações técnicas|"),
                                  QStringLiteral("Fechar|Enter")}));
}

// A handler that fails hands its failure to the dispatcher once: no loop, and the event loop
// it ran in goes on.
TEST_F(ErrorPath, HandlerFailureNeitherLoopsNorStopsTheEventLoop)
{
    loseTheDatabase();

    QEventLoop loop;
    bool later = false;
    QTimer::singleShot(0, &loop, [] { fail("ORA-00001: primeira"); });
    QTimer::singleShot(10, &loop, [] { fail("ORA-00001: segunda"); });
    QTimer::singleShot(20, &loop, [&] {
        later = true;
        loop.quit();
    });
    QTimer::singleShot(5000, &loop, [&] { loop.exit(1); });
    EXPECT_EQ(loop.exec(), 0);
    EXPECT_TRUE(later);
    EXPECT_EQ(services.messages().size(), 2);

    // With the connection back, the next failure is translated again.
    module::DBSync(hostSession->handle());
    ModalWatcher watcher;
    fail("ORA-00001: terceira");
    ASSERT_EQ(watcher.shown.size(), 1);
    EXPECT_EQ(watcher.shown[0].window, QStringLiteral("F_Erro"));
}

} // namespace
