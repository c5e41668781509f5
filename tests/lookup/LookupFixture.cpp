/*
 * Builds a database for each test, SQLite in a temporary folder or PostgreSQL through
 * TestDatabase, and starts the module on a host session's connection. The steps depend on each
 * other: the database exists before the session opens it, the module is given the session's
 * handle, and only then do statements run through the Data_Base alias. TearDown releases them in
 * reverse. Tests drive blocking dialogs by registering a callback with whileModal, which polls
 * from the event loop until a modal window is up and then runs it there.
 */
#include "LookupFixture.h"

#include "data/ModuleGlobals.h"
#include "module/Module.h"
#include "platform/ui/Application.h"
#include "server/Server.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

namespace lookuptest {

namespace {

// Owners, towns and lots with an active flag; names with apostrophes, accents, percent signs
// and underscores, and a null.
const char *const kRows[] = {
    "INSERT INTO ZORVA_VEN.ENTIDADE (ID_ENTIDADE, NOME, FANTASIA, CPF_CNPJ) VALUES "
    "(1, 'José da Silva', 'Fazenda Boa Vista', '111'), "
    "(2, 'Maria Souza', 'Sítio São João', '222'), "
    "(3, 'João O''Brien', 'Estância Sul', '333'), "
    "(4, 'Ana Paula Lima', NULL, '444'), "
    "(5, 'JOSÉ PEREIRA', 'Fazenda 50%', '555'), "
    "(6, 'Pedro_Alves', 'Retiro', '666')",
    "INSERT INTO ZORVA_FIN.CIDADE (ID_CIDADE, DESCRICAO, UF, CODIGO_IBGE) VALUES "
    "(10, 'Campo Grande', 'MS', 5002704), (11, 'Cuiabá', 'MT', 5103403), "
    "(12, 'Goiânia', 'GO', 5208707), (13, 'São Paulo', 'SP', 3550308)",
    "CREATE TABLE LOTE_TESTE (ID_LOTE INTEGER PRIMARY KEY, DESCRICAO VARCHAR(40), "
    "ATIVO INTEGER)",
    "INSERT INTO LOTE_TESTE VALUES (1, 'Lote 1', 1), (2, 'Lote 2', 0), (3, 'Lote 3', 1), "
    "(4, 'Lote 4', 0)",
};

} // namespace

void LookupFixture::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    if (backend() == testsupport::Backend::Postgres) {
        serverDatabase = std::make_unique<testsupport::TestDatabase>(
            testsupport::Backend::Postgres, QStringLiteral("lookup"),
            [](const QString &serverName) { server::initDatabase(serverName); });
        // The skip leaves hostSession null, which is how TearDown knows that nothing was started.
        if (!serverDatabase->available())
            GTEST_SKIP() << qPrintable(serverDatabase->reason());
        dbPath = serverDatabase->serverName();
    } else {
        dbPath = dir.filePath(QStringLiteral("zorva.db"));
        server::initDatabase(dbPath);
    }
    server::registerRoutines();
    host::SessionOptions options;
    options.database = dbPath;
    hostSession = std::make_unique<host::HostSession>(options);
    module::startUp();
    module::DBSync(hostSession->handle());
    module::application().setExceptionHandler([this](QObject *, const std::exception &error) {
        failures << QString::fromUtf8(error.what());
    });
    for (const char *sql : kRows)
        exec(QString::fromUtf8(sql));
}

void LookupFixture::TearDown()
{
    if (!hostSession)
        return; // skipped
    // The module goes before the session whose handle it uses, and the session before the database
    // it is connected to.
    module::unload();
    hostSession.reset();
    serverDatabase.reset();
}

void LookupFixture::exec(const QString &sql)
{
    dbe::Query query;
    query.setDatabaseName(QStringLiteral("Data_Base"));
    query.setSql(sql);
    query.exec();
}

QStringList LookupFixture::column(const QString &sql)
{
    dbe::Query query;
    query.setDatabaseName(QStringLiteral("Data_Base"));
    query.setSql(sql);
    query.open();
    QStringList values;
    for (query.first(); !query.eof(); query.next())
        values << query.field(0).asString();
    return values;
}

void LookupFixture::whileModal(std::function<void()> during)
{
    // No parent owns the timer; it keeps ticking each millisecond until a modal dialog appears and
    // then deletes itself.
    auto *timer = new QTimer;
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, during = std::move(during)] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // Stopped first, because the wait below runs the event loop and another tick would call
        // during a second time. deleteLater() is used since the timer is still inside its own
        // signal.
        timer->stop();
        EXPECT_TRUE(QTest::qWaitForWindowActive(modal));
        timer->deleteLater();
        QCoreApplication::sendPostedEvents();
        during();
    });
    timer->start();
}

} // namespace lookuptest

namespace lookuptest {

void LookupFixture::press(QWidget *control, Qt::Key key)
{
    control->activateWindow();
    control->setFocus();
    QTest::keyClick(control, key);
}

QStringList LookupFixture::rows(QAbstractItemView *grid)
{
    QAbstractItemModel *model = grid->model();
    // A model may load its rows in portions; without this loop rowCount() would cover only those
    // loaded so far.
    while (model->canFetchMore({}))
        model->fetchMore({});
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << model->index(row, column).data().toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace lookuptest
