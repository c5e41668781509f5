/*
 * Builds a small database for the origin map tests and fills it through one connection while the
 * tested code reads it through another. The constructor creates the database, inserts the base
 * rows on the fixture's own connection and then opens the alias "Data_Base" as the demo user.
 * Tests add lots, companies and logos through exec(), which uses the first connection; the current
 * company belongs to a session and so is set through the alias. When the backend is unavailable
 * neither connection exists, so available() must be checked before anything else is called.
 */
#include "OriginMapFixture.h"

#include "platform/dbe/Connection.h"
#include "platform/dbe/Query.h"
#include "platform/dbe/Session.h"
#include "server/Server.h"
#include "support/RollbackJournal.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace fixture {

Database::Database(testsupport::Backend backend, Journal journal)
    : m_test(backend, QStringLiteral("origin map"),
             [](const QString &serverName) { server::initDatabase(serverName); })
{
    if (!m_test.available())
        return;
    // The journal mode is changed before the sessions below open the file, since SQLite cannot
    // leave write-ahead-log mode while another connection is using it.
    if (backend == testsupport::Backend::Sqlite && journal == Journal::Rollback)
        testsupport::useRollbackJournal(m_test.name());
    server::registerRoutines();
    m_session = std::make_unique<dbe::Session>();
    // m_admin points into m_session and does not own the connection; it is valid only as long as
    // the session lives.
    m_admin = &m_session->connection(
        m_session->open({QStringLiteral("SERVER NAME=") + m_test.serverName()}));

    // The ids here and in the next insert are the values of the enums Especie and Tipificacao, so
    // a change has to be made in both places.
    exec(R"(INSERT INTO ZORVA_PEC.ESPECIE_GADO (ID_ESPECIE_GADO, DESCRICAO, SEXO) VALUES
            (1, 'BOI', 'M'), (2, 'VACA', 'F'), (3, 'NOVILHO', 'M'), (4, 'NOVILHA', 'F'))");
    exec(R"(INSERT INTO ZORVA_PEC.TIPIFICACAO_GADO (ID_TIPIFICACAO_GADO, DESCRICAO, GRAXARIA)
            VALUES (1, 'NORMAL', 0), (2, 'CONDENADO', 1))");
    exec(R"(INSERT INTO ZORVA_FIN.CIDADE (ID_CIDADE, DESCRICAO, UF) VALUES
            (1, 'GOIANIA', 'GO'), (2, 'ANAPOLIS', 'GO'))");
    // Town 99 has no row in CIDADE; property 4 uses this postal code to get an unknown town.
    exec(R"(INSERT INTO ZORVA_FIN.CEP (CEP, CODIGO_CIDADE) VALUES
            ('74000000', 1), ('75000000', 2), ('76000000', 99))");
    exec(R"(INSERT INTO ZORVA_VEN.ENTIDADE (ID_ENTIDADE, NOME, FANTASIA) VALUES
            (1, 'JOAO DA SILVA', 'FAZENDA BOA VISTA'), (2, 'MARIA SOUZA', 'FAZENDA ESPERANCA'))");
    // The ids follow the enum Propriedade. Property 3 has no postal code, and property 5 names
    // owner 77, who is missing from ENTIDADE.
    exec(R"(INSERT INTO ZORVA_PEC.PROPRIEDADE_RURAL (ID_PROPRIEDADE_RURAL, ID_ENTIDADE, CEP)
            VALUES (1, 1, '74000000'), (2, 2, '75000000'), (3, 1, NULL), (4, 2, '76000000'),
                   (5, 77, '74000000'))");
    addCompany(1, QStringLiteral("FRIGORIFICO UM"), QStringLiteral("1234"));

    const QString user = QLatin1String(server::kDemoUser);
    const QString serverName = m_test.serverName(user);
    // The demo user gets its rights through the role zorva_user, granted before the connection
    // below logs on with it.
    if (backend == testsupport::Backend::Postgres)
        testsupport::PgServer::instance()->sql(QStringLiteral("GRANT zorva_user TO %1").arg(user));
    m_database = std::make_unique<dbe::Database>();
    m_database->setDatabaseName(QStringLiteral("Data_Base"));
    m_database->setParams(
        {QStringLiteral("SERVER NAME=") + serverName, QStringLiteral("USER NAME=") + user});
    m_database->open();
}

// Both connections go before m_test, which is declared first and is therefore destroyed last.
Database::~Database()
{
    m_database.reset();
    m_session.reset();
}

QString Database::path() const
{
    return m_test.name();
}

void Database::exec(const QString &sql, const QVariantList &values)
{
    // Bindings are keyed by position as text, counted from 1: {code, name, sif} fills :1, :2 and
    // :3.
    dbe::Bindings bindings;
    for (int i = 0; i < values.size(); ++i)
        bindings.insert(QString::number(i + 1), values[i]);
    m_admin->execute(sql, bindings);
}

void Database::addCompany(int code, const QString &name, const QString &sif, bool permitted)
{
    exec(QStringLiteral("INSERT INTO ZORVA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, SIF) "
                        "VALUES (:1, :2, :3)"),
         {code, name, sif});
    // Without this row the company exists but the demo user may not see it, which is what tests of
    // refused companies need.
    if (permitted)
        exec(QStringLiteral("INSERT INTO ZORVA.PERMISSAO_EMPRESA (USUARIO, CODIGO_EMPRESA) "
                            "VALUES (:1, :2)"),
             {QString::fromLatin1(server::kDemoUser), code});
}

void Database::setLogo(int company, const QImage &image)
{
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    // An UPDATE of a company without a row changes nothing and raises no error, so add the company
    // first.
    exec(QStringLiteral("UPDATE ZORVA_FIS.EMPRESA SET LOGOTIPO = :1 WHERE CODIGO_EMPRESA = :2"),
         {bmp, company});
}

void Database::setCurrentCompany(int company)
{
    // Running this through exec() would set the company of the fixture's own session, and the code
    // under test would not see it.
    dbe::Query query;
    query.setDatabaseName(QStringLiteral("Data_Base"));
    query.setSql(QStringLiteral("BEGIN ZORVA.PKG_ZORVA.SET_EMPRESA(:EMPRESA); END;"));
    query.paramByName(QStringLiteral("EMPRESA")).setAsFloat(company);
    query.exec();
}

// Parents are inserted before the rows that carry their ids. All tables draw from one counter: the
// first lot with default values gets order 1001, invoice 1002, lot 1003 and settlement 1004, and
// its carcasses start at 1005.
void Database::addLot(const Lot &lot)
{
    // Takes the first ten characters, so inicio must begin with yyyy-MM-dd: "2026-03-10 08:00:00"
    // gives "2026-03-10 00:00:00".
    const QString day = lot.inicio.left(10) + QStringLiteral(" 00:00:00");
    const int ordem = nextId();
    exec(QStringLiteral("INSERT INTO ZORVA_PEC.ORDEM_COMPRA_GADO (ID_ORDEM_COMPRA_GADO, "
                        "CODIGO_EMPRESA) VALUES (:1, :2)"),
         {ordem, lot.empresa});
    for (int propriedade : lot.notas)
        exec(QStringLiteral("INSERT INTO ZORVA_PEC.NOTA_FISCAL_PRODUTOR (ID_NOTA_FISCAL_PRODUTOR, "
                            "ID_ORDEM_COMPRA_GADO, ID_PROPRIEDADE_RURAL) VALUES (:1, :2, :3)"),
             {nextId(), ordem, propriedade});

    const int id = nextId();
    exec(QStringLiteral(
             "INSERT INTO ZORVA_PEC.LOTE_ABATE (ID_LOTE_ABATE, ID_ORDEM_COMPRA_GADO, "
             "DATA, DATA_INICIO, NUMERO_LOTE, SEQUENCIA, SITUACAO_LOTE, QTDE_GRAXA_BOI, "
             "QTDE_GRAXA_VACA, ID_ESPECIE_GRAXA_MACHO) VALUES (:1,:2,:3,:4,:5,:6,:7,:8,:9,:10)"),
         {id, ordem, day, lot.inicio, lot.numero, lot.sequencia, lot.situacao, lot.graxaBoi,
          lot.graxaVaca, lot.especieGraxaMacho});

    const int acerto = nextId();
    // The settlement is stored even when vinculado is false; only its link to the lot is left out
    // then.
    exec(QStringLiteral("INSERT INTO ZORVA_PEC.ACERTO (ID_ACERTO, ID_ORDEM_COMPRA_GADO, DATA, "
                        "CANCELADO, ID_PROPRIEDADE_RURAL) VALUES (:1, :2, :3, :4, :5)"),
         {acerto, ordem,
          lot.acertoData.isEmpty() ? day : lot.acertoData + QStringLiteral(" 00:00:00"),
          lot.acertoCancelado ? 1 : 0, lot.acertoPropriedade});
    if (lot.vinculado)
        exec(QStringLiteral("INSERT INTO ZORVA_PEC.ACERTO_LOTE (ID_ACERTO, ID_LOTE_ABATE) "
                            "VALUES (:1, :2)"),
             {acerto, id});

    for (const Carcass &c : lot.carcacas)
        exec(
            QStringLiteral("INSERT INTO ZORVA_PEC.CARCACA_PESAGEM (ID_CARCACA_PESAGEM, "
                           "ID_LOTE_ABATE, ID_ESPECIE_GADO, PESO1, PESO2) VALUES (:1,:2,:3,:4,:5)"),
            {nextId(), id, c.especie, c.peso1, c.peso2});
    // The pair holds species first, but the statement lists the typification first, so the two are
    // bound in reverse order.
    for (const auto &[especie, tipificacao] : lot.registros)
        exec(QStringLiteral("INSERT INTO ZORVA_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, "
                            "ID_LOTE_ABATE, ID_TIPIFICACAO, ID_ESPECIE) VALUES (:1, :2, :3, :4)"),
             {nextId(), id, tipificacao, especie});
}

// A Lot left at its defaults, company 1 on 2026-03-10, falls inside this choice.
origin_map::Choice defaultChoice()
{
    return {.codigoEmpresa = 1,
            .dataInicio = QDate(2026, 3, 10),
            .dataFim = QDate(2026, 3, 10),
            .ordenacao = 0};
}

} // namespace fixture
