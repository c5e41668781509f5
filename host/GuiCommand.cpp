// "zorva-host gui": the stand-in for the application that loads the module. A main window with
// the menu "Relatórios" → "Mapa de Procedência" (and "Exportar empresas…", the report form
// template's export dialog), the menu "Pesquisas" with each lookup dialog over the demo data,
// and a status bar naming the database, the user and the current company.
// Closing the window ends the host: it calls LibExit and unloads the module, which takes the
// report forms still open with it.
#include "data/Configuration.h"
#include "data/ModuleGlobals.h"
#include "errors/TF_Erro.h"
#include "forms/TF_Print_Form5.h"
#include "host/Command.h"
#include "host/CommandLine.h"
#include "host/HostSession.h"
#include "host/LookupStatements.h"
#include "lookup/TF_PesquisaGlobal.h"
#include "lookup/TF_PesquisaGlobal2.h"
#include "lookup/TF_PesquisaGlobal5.h"
#include "lookup/TF_PesquisaGlobal5Report.h"
#include "platform/dbe/Query.h"
#include "platform/dbe/Session.h"
#include "platform/report/Components.h"
#include "platform/report/QueryPipeline.h"
#include "platform/report/Report.h"
#include "platform/ui/Application.h"
#include "platform/ui/DialogServices.h"
#include "server/Server.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCommandLineParser>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace {

struct GuiOptions
{
    host::SessionOptions session;
    bool modeless = false;
};

// What the host's QApplication is made with: the program's name alone.
struct ApplicationArguments
{
    int argc = 1;
    char argv0[11] = "zorva-host";
    char *argv[2] = {argv0, nullptr};
};

ApplicationArguments &applicationArguments()
{
    static ApplicationArguments arguments;
    return arguments;
}

// A failure before the window opens (no database, a configuration file that cannot be used).
// Started from the desktop's menu the host has no terminal, so on a display the message also
// comes in a box.
void reportStartFailure(const QString &text)
{
    host::fail("gui", text);
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool display =
        !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (!display || qApp || platform.startsWith("offscreen") || platform.startsWith("minimal"))
        return;
    QApplication application(applicationArguments().argc, applicationArguments().argv);
    ui::showMessage(text, ui::MessageIcon::Error, int(ui::MessageButton::Ok),
                    QStringLiteral("zorva-host"));
}

// Neither --db nor the configuration names a database: where to name one, or which entry named
// none.
QString noDatabaseText(const data::Configuration &configuration)
{
    if (configuration.serverNameOrigin.isEmpty())
        return QStringLiteral("no database: give --db, or SERVER NAME under [database] in %1 or "
                              "%2 (or ZORVA_SERVER_NAME)")
            .arg(data::defaultConfigurationPath(), data::systemConfigurationPath());
    if (configuration.serverNameOrigin == QLatin1String("ZORVA_SERVER_NAME"))
        return QStringLiteral("no database: ZORVA_SERVER_NAME is set but empty; give --db, or "
                              "name the database in it");
    return QStringLiteral("no database: SERVER NAME is empty in %1; give --db, or name the "
                          "database there")
        .arg(configuration.serverNameOrigin);
}

// Parses the command's arguments. Returns nothing when the command ends here (help, or bad
// usage with the problem printed), with its exit code.
std::optional<GuiOptions> parseOptions(const QStringList &args, int &exitCode)
{
    QCommandLineParser parser;
    const QCommandLineOption db(
        QStringLiteral("db"),
        QStringLiteral("The database; without it, SERVER NAME of the configuration."),
        QStringLiteral("DB"));
    const QCommandLineOption user(
        QStringLiteral("user"),
        QStringLiteral("The database user; without it, the user a PostgreSQL URL names, else "
                       "USER NAME of the configuration, else ZORVA. A URL's user and another "
                       "one here are refused."),
        QStringLiteral("NAME"), QStringLiteral("ZORVA"));
    const QCommandLineOption company(QStringLiteral("company"),
                                     QStringLiteral("The session's current company."),
                                     QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption language(QStringLiteral("language"),
                                      QStringLiteral("1 Portuguese, 2 Spanish, 3 English."),
                                      QStringLiteral("1|2|3"), QStringLiteral("1"));
    const QCommandLineOption modeless(QStringLiteral("modeless"),
                                      QStringLiteral("Open the report without waiting for it."));
    parser.addOptions({db, user, company, language, modeless});
    if (const auto exit = host::parseCommandLine(
            parser, "gui", QStringLiteral("Opens the host window on a database."), args)) {
        exitCode = *exit;
        return std::nullopt;
    }
    exitCode = host::BadUsage;

    // A desk's database and user come from the configuration when the command line does not
    // name them, so the desktop entry runs plain "zorva-host gui".
    data::Configuration configuration;
    try {
        configuration = data::loadConfiguration();
    } catch (const data::ConfigurationError &error) {
        reportStartFailure(error.message());
        exitCode = host::Failure;
        return std::nullopt;
    }
    GuiOptions options;
    options.session.database = parser.isSet(db) ? parser.value(db) : configuration.serverName;
    // A user named beside a URL that names its own must be that one: --user, or with the
    // configuration's database its USER NAME. The configuration's user is only a default for a
    // --db of the command line.
    host::GivenUser given;
    if (parser.isSet(user))
        given = {parser.value(user), QStringLiteral("--user")};
    else if (!parser.isSet(db) && !configuration.userName.isEmpty())
        given = {configuration.userName, QStringLiteral("USER NAME of the configuration")};
    const std::optional<QString> logOn = host::sessionUser(
        "gui", options.session.database, given,
        configuration.userName.isEmpty() ? parser.value(user) : configuration.userName);
    if (!logOn)
        return std::nullopt;
    options.session.user = *logOn;
    options.modeless = parser.isSet(modeless);
    bool companyOk = false, languageOk = false;
    options.session.company = parser.value(company).toInt(&companyOk);
    options.session.language = parser.value(language).toInt(&languageOk);
    if (options.session.database.isEmpty()) {
        reportStartFailure(
            noDatabaseText(parser.isSet(db) ? data::Configuration{} : configuration));
        return std::nullopt;
    }
    if (const auto file = host::sqliteFile(options.session.database); file && file->isEmpty()) {
        std::fprintf(stderr, "zorva-host gui: --db names no file\n");
        return std::nullopt;
    }
    if (!companyOk || options.session.company <= 0) {
        std::fprintf(stderr, "zorva-host gui: --company takes a company code above 0\n");
        return std::nullopt;
    }
    if (!languageOk || options.session.language < 1 || options.session.language > 3) {
        std::fprintf(stderr, "zorva-host gui: --language takes 1, 2 or 3\n");
        return std::nullopt;
    }
    return options;
}

// Runs a call into the module; a failure that leaves it is shown in the host's own box.
template <typename F> bool callModule(QWidget *parent, F &&call)
{
    try {
        call();
        return true;
    } catch (const std::exception &error) {
        ui::showMessage(QString::fromUtf8(error.what()), ui::MessageIcon::Error,
                        int(ui::MessageButton::Ok), QStringLiteral("zorva-host"), parent);
    }
    return false;
}

// A caption without its mnemonic mark, as a box's title shows it.
QString plainCaption(QString caption)
{
    return caption.remove(QLatin1Char('&'));
}

// The host's main window. Closing it ends the host even while windows of the module are open.
class HostWindow : public QMainWindow
{
protected:
    void closeEvent(QCloseEvent *event) override
    {
        QMainWindow::closeEvent(event);
        if (event->isAccepted())
            QCoreApplication::quit();
    }
};

// The window's menus by keyboard besides their underlined letters with Alt (Qt's own): F10, and
// Alt pressed and let go with nothing else between, open the first menu, from where the arrow
// keys, Enter and the entries' letters go on. (Qt leaves Alt alone to the desktop on Linux.)
class MenuKeys : public QObject
{
public:
    explicit MenuKeys(QMainWindow &window) : QObject(&window), m_window(window)
    {
        auto *f10 = new QShortcut(QKeySequence(Qt::Key_F10), &window);
        f10->setObjectName(QStringLiteral("F10"));
        QObject::connect(f10, &QShortcut::activated, this, &MenuKeys::openFirstMenu);
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress: {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Alt) {
                if (!key->isAutoRepeat())
                    m_altAlone = inWindow(watched) && (key->modifiers() & ~Qt::AltModifier) == 0;
            } else {
                m_altAlone = false;
            }
            break;
        }
        case QEvent::KeyRelease: {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Alt && m_altAlone && inWindow(watched)) {
                m_altAlone = false;
                openFirstMenu();
                return true;
            }
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
        case QEvent::WindowDeactivate:
            m_altAlone = false;
            break;
        default:
            break;
        }
        return false;
    }

private:
    // A widget of the window, while no menu or other popup is open.
    bool inWindow(QObject *watched) const
    {
        const auto *widget = qobject_cast<QWidget *>(watched);
        return widget && widget->window() == &m_window && !QApplication::activePopupWidget();
    }
    void openFirstMenu()
    {
        const QList<QAction *> menus = m_window.menuBar()->actions();
        if (!menus.isEmpty() && !QApplication::activePopupWidget())
            m_window.menuBar()->setActiveAction(menus.first());
    }

    QMainWindow &m_window;
    bool m_altAlone = false;
};

// The menu "Pesquisas": each lookup dialog over the demo data, as a form of the module calls it,
// on the module's connection (alias Data_Base, adopted at DBSync), then a box with what the
// dialog returned. One instance of each dialog serves every use, as in the module. Each entry
// runs `startAction` first. A row's own id is SQLite's ROWID, or on PostgreSQL the row's place
// (ctid) read as text.
void addLookupMenu(QMainWindow &window, bool postgres, const std::function<void()> &startAction)
{
    QMenu *menu = window.menuBar()->addMenu(QStringLiteral("&Pesquisas"));
    menu->setObjectName(QStringLiteral("Pesquisas"));
    auto entry = [&](const char *name, const QString &caption, std::function<QString()> run) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        QObject::connect(action, &QAction::triggered, &window,
                         [&window, title = plainCaption(caption), run, startAction] {
                             QString returned;
                             if (callModule(&window, [&] {
                                     startAction();
                                     returned = run();
                                 }))
                                 ui::showMessage(returned, ui::MessageIcon::Information,
                                                 int(ui::MessageButton::Ok), title, &window);
                         });
    };
    auto value = [](const QVariant &v) {
        return v.isNull() ? QStringLiteral("nada (cancelado ou sem linha)")
                          : QStringLiteral("\"%1\"").arg(v.toString());
    };
    auto list = [](const std::optional<QStringList> &keys) {
        if (!keys)
            return QStringLiteral("nenhuma lista (cancelado)");
        return QStringLiteral("%1 chave(s): %2").arg(keys->size()).arg(keys->join(", "));
    };

    auto *plain = new TF_PesquisaGlobal(&window);
    entry("PesquisaProprietarios", QStringLiteral("&Proprietários (pesquisa simples)"), [=] {
        plain->Query->setSql(host::ownersLookupStatement());
        plain->ResultField = 1;
        plain->WordSearch = true;
        const QVariant key = plain->Open();
        return QStringLiteral("Open (ID_ENTIDADE): %1\nGetResults(2): %2")
            .arg(value(key), value(plain->GetResults(2)));
    });
    const QString towns = host::townsLookupStatement(postgres);
    auto *older = new TF_PesquisaGlobal2(&window);
    entry("PesquisaCidades2", QStringLiteral("&Cidades (pesquisa por operador)"), [=] {
        return QStringLiteral("Open (ID_CIDADE): %1")
            .arg(value(older->Open(towns, 2, 3, 1, pgWordSearch)));
    });
    auto *newer = new TF_PesquisaGlobal5(&window);
    entry(
        "PesquisaCidades5", QStringLiteral("Cidades (pesquisa por operador, &ROWID oculto)"), [=] {
            return QStringLiteral("Open (ROWID): %1")
                .arg(value(newer->Open(towns, 1, 3, 3, pgWordSearch, QStringLiteral("DESCRICAO"))));
        });
    auto *report = new TF_PesquisaGlobal5Report(&window);
    entry("PesquisaLotes", QStringLiteral("&Lotes de abate (ativos e inativos)"), [=] {
        report->parametrosPesquisa.Sql =
            QStringLiteral("SELECT ID_LOTE_ABATE, NUMERO_LOTE, DATA, SEQUENCIA, "
                           "CASE WHEN SITUACAO_LOTE = 'A' THEN 1 ELSE 0 END AS ATIVO "
                           "FROM ZORVA_PEC.LOTE_ABATE ORDER BY DATA DESC, SEQUENCIA");
        report->parametrosPesquisa.DefaultField = 2;
        return list(report->Open());
    });
    entry("PesquisaEmpresas", QStringLiteral("&Empresas (seleção múltipla)"), [=] {
        report->parametrosPesquisa.Sql =
            QStringLiteral("SELECT 0 AS SEL, CODIGO_EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA, CNPJ "
                           "FROM ZORVA_FIS.EMPRESA ORDER BY CODIGO_EMPRESA");
        report->parametrosPesquisa.utilizaMultiplasSelecao = true;
        report->parametrosPesquisa.DefaultField = 2;
        return list(report->Open());
    });
}

// "Relatórios" → "Exportar empresas…": the export dialog of the report form template, as a report
// form that offers export opens it, over the companies (their logo is a BLOB column) and a
// list of them for the PDF route. The module's forms in the host run it on the module's
// connection (alias Data_Base), under an application object of the host's.
void addExportEntry(QMenu *menu, QMainWindow &window, ui::Application &app,
                    const std::function<void()> &startAction)
{
    QAction *action = menu->addAction(QStringLiteral("E&xportar empresas…"));
    action->setObjectName(QStringLiteral("ExportarEmpresas"));
    QObject::connect(action, &QAction::triggered, &window, [&window, &app, startAction] {
        callModule(&window, [&] {
            startAction();
            dbe::Query companies;
            companies.setDatabaseName(QStringLiteral("Data_Base"));
            companies.setSql(QStringLiteral("SELECT CODIGO_EMPRESA, RAZAO_SOCIAL, SIF, LOGOTIPO "
                                            "FROM ZORVA_FIS.EMPRESA ORDER BY CODIGO_EMPRESA"));
            companies.open();
            report::QueryPipeline pipeline(&companies);
            report::Report list;
            list.pipeline = &pipeline;
            list.title().height = 12;
            list.title().add<report::Label>(QRectF(0, 2, 120, 8)).caption =
                QStringLiteral("Empresas");
            list.detail().height = 6;
            list.detail().add<report::DataText>(QRectF(0, 0, 20, 5)).field =
                QStringLiteral("CODIGO_EMPRESA");
            list.detail().add<report::DataText>(QRectF(25, 0, 150, 5)).field =
                QStringLiteral("RAZAO_SOCIAL");
            const std::unique_ptr<TF_Print_Form5> form(
                TF_Print_Form5::create<TF_Print_Form5>(app, nullptr));
            form->exportar_relatorio(&companies, &list, companies.fieldCount());
        });
    });
}

int runGui(const QStringList &args)
{
    // The arguments first: help and bad usage need no display.
    int exitCode = host::Success;
    const std::optional<GuiOptions> options = parseOptions(args, exitCode);
    if (!options)
        return exitCode;

    std::optional<QApplication> ownApplication; // unless the process has one (tests)
    if (!qApp)
        ownApplication.emplace(applicationArguments().argc, applicationArguments().argv);
    // The host window decides when the host ends, not the module's forms.
    const bool quitOnLastWindowClosed = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);

    std::unique_ptr<host::HostSession> session;
    std::unique_ptr<host::ModulePlugin> plugin;
    const bool ready = callModule(nullptr, [&] {
        server::registerRoutines();
        session = std::make_unique<host::HostSession>(options->session);
        plugin = std::make_unique<host::ModulePlugin>(host::ModulePlugin::defaultPath());
        plugin->dbSync(session->handle());
    });
    if (!ready) {
        QApplication::setQuitOnLastWindowClosed(quitOnLastWindowClosed);
        return host::Failure;
    }

    HostWindow window;
    window.setWindowTitle(QStringLiteral("zorva-host"));
    QMenu *reports = window.menuBar()->addMenu(QStringLiteral("&Relatórios"));
    reports->setObjectName(QStringLiteral("Relatorios"));
    QAction *report = reports->addAction(QStringLiteral("&Mapa de Procedência"));
    report->setObjectName(QStringLiteral("MapaProcedencia"));
    // The start of each action of the user: a connection the server dropped is made again here,
    // with what the host gave the first one, and handed to the module, never behind its back.
    const auto startAction = [&] {
        if (!session->connectionLost())
            return;
        session->reconnect();
        plugin->dbSync(session->handle());
    };
    QObject::connect(report, &QAction::triggered, &window, [&] {
        callModule(&window, [&] {
            startAction();
            plugin->showReport(!options->modeless);
        });
    });
    // The module's forms that run in the host itself (the export dialog) belong to an
    // application object of the host's, whose failures the error dialog shows as the module's.
    ui::Application hostForms;
    const bool ownsModuleApplication = !module::hasApplication();
    std::unique_ptr<TF_Erro> hostErrors;
    if (ownsModuleApplication) {
        module::setApplication(&hostForms);
        hostErrors = std::make_unique<TF_Erro>();
        hostForms.setExceptionHandler([&hostErrors](QObject *sender, const std::exception &e) {
            hostErrors->Translate(sender, e);
        });
    }
    addExportEntry(reports, window, hostForms, startAction);
    reports->addSeparator();
    QAction *quit = reports->addAction(QStringLiteral("&Sair"));
    quit->setObjectName(QStringLiteral("Sair"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q)); // not every desktop's "Quit" has one
    QObject::connect(quit, &QAction::triggered, &window, &QWidget::close);
    addLookupMenu(window, dbe::isPostgresUrl(options->session.database), startAction);
    new MenuKeys(window);
    window.statusBar()->addWidget(new QLabel(
        QStringLiteral("Banco: %1").arg(dbe::redactedServerName(options->session.database))));
    // The user the server logged on, which the session's rights are those of.
    QString serverUser;
    callModule(&window, [&] { serverUser = session->serverUser(); });
    auto *userLabel = new QLabel(QStringLiteral("Usuário: %1").arg(serverUser));
    userLabel->setObjectName(QStringLiteral("Usuario"));
    window.statusBar()->addWidget(userLabel);
    window.statusBar()->addWidget(
        new QLabel(QStringLiteral("Empresa: %1").arg(options->session.company)));
    window.resize(640, 400);
    window.show();

    const int result = QApplication::exec();
    // As the calling contract says: LibExit, then unloading, which destroys the report forms
    // left open; then the host's connection closes.
    callModule(nullptr, [&] { plugin->libExit(); });
    plugin.reset();
    hostErrors.reset();
    if (ownsModuleApplication)
        module::setApplication(nullptr);
    session.reset();
    QApplication::setQuitOnLastWindowClosed(quitOnLastWindowClosed);
    return result;
}

} // namespace

ZORVA_HOST_COMMAND(
    gui, "gui",
    "Host window: [--db DB] [--user NAME] [--company N] [--language 1|2|3] [--modeless]", runGui);
