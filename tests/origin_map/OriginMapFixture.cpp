#include "OriginMapFixture.h"

#include "platform/dbe/Query.h"
#include "server/Server.h"
#include "server/Sqlite.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace fixture {

namespace {

void bindAll(server::Statement &statement, const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &v = values[i];
        if (v.isNull())
            statement.bindNull(i + 1);
        else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
            statement.bind(i + 1, v.toLongLong());
        else if (v.typeId() == QMetaType::Double)
            statement.bind(i + 1, v.toDouble());
        else if (v.typeId() == QMetaType::QByteArray)
            statement.bind(i + 1, v.toByteArray());
        else
            statement.bind(i + 1, v.toString());
    }
}

} // namespace

Database::Database()
{
    const QString file = path();
    server::initDatabase(file);
    if (sqlite3_open(file.toUtf8().constData(), &m_db) != SQLITE_OK)
        throw std::runtime_error("cannot open the fixture database");

    exec(R"(INSERT INTO ZORVA_PEC__ESPECIE_GADO (ID_ESPECIE_GADO, DESCRICAO, SEXO) VALUES
            (1, 'BOI', 'M'), (2, 'VACA', 'F'), (3, 'NOVILHO', 'M'), (4, 'NOVILHA', 'F'))");
    exec(R"(INSERT INTO ZORVA_PEC__TIPIFICACAO_GADO (ID_TIPIFICACAO_GADO, DESCRICAO, GRAXARIA)
            VALUES (1, 'NORMAL', 0), (2, 'CONDENADO', 1))");
    exec(R"(INSERT INTO ZORVA_FIN__CIDADE (ID_CIDADE, DESCRICAO, UF) VALUES
            (1, 'GOIANIA', 'GO'), (2, 'ANAPOLIS', 'GO'))");
    exec(R"(INSERT INTO ZORVA_FIN__CEP (CEP, CODIGO_CIDADE) VALUES
            ('74000000', 1), ('75000000', 2), ('76000000', 99))");
    exec(R"(INSERT INTO ZORVA_VEN__ENTIDADE (ID_ENTIDADE, NOME, FANTASIA) VALUES
            (1, 'JOAO DA SILVA', 'FAZENDA BOA VISTA'), (2, 'MARIA SOUZA', 'FAZENDA ESPERANCA'))");
    exec(R"(INSERT INTO ZORVA_PEC__PROPRIEDADE_RURAL (ID_PROPRIEDADE_RURAL, ID_ENTIDADE, CEP)
            VALUES (1, 1, '74000000'), (2, 2, '75000000'), (3, 1, NULL), (4, 2, '76000000'),
                   (5, 77, '74000000'))");
    addCompany(1, QStringLiteral("FRIGORIFICO UM"), QStringLiteral("1234"));

    server::registerRoutines();
    m_database = std::make_unique<dbe::Database>();
    m_database->setDatabaseName(QStringLiteral("Data_Base"));
    m_database->setParams({QStringLiteral("SERVER NAME=") + file,
                           QStringLiteral("USER NAME=") + QLatin1String(server::kDemoUser)});
    m_database->open();
}

Database::~Database()
{
    m_database.reset();
    sqlite3_close(m_db);
}

QString Database::path() const
{
    return m_dir.filePath(QStringLiteral("zorva.db"));
}

void Database::exec(const QString &sql, const QVariantList &values)
{
    const QByteArray text = sql.toUtf8();
    server::Statement statement(m_db, text.constData());
    bindAll(statement, values);
    statement.execute();
}

void Database::addCompany(int code, const QString &name, const QString &sif, bool permitted)
{
    exec(QStringLiteral("INSERT INTO ZORVA_FIS__EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, SIF) "
                        "VALUES (?, ?, ?)"),
         {code, name, sif});
    if (permitted)
        exec(QStringLiteral("INSERT INTO ZORVA__PERMISSAO_EMPRESA (USUARIO, CODIGO_EMPRESA) "
                            "VALUES (?, ?)"),
             {QString::fromLatin1(server::kDemoUser), code});
}

void Database::setLogo(int company, const QImage &image)
{
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    exec(QStringLiteral("UPDATE ZORVA_FIS__EMPRESA SET LOGOTIPO = ? WHERE CODIGO_EMPRESA = ?"),
         {bmp, company});
}

void Database::setCurrentCompany(int company)
{
    dbe::Query query;
    query.setDatabaseName(QStringLiteral("Data_Base"));
    query.setSql(QStringLiteral("BEGIN ZORVA.PKG_ZORVA.SET_EMPRESA(:EMPRESA); END;"));
    query.paramByName(QStringLiteral("EMPRESA")).setAsFloat(company);
    query.exec();
}

void Database::addLot(const Lot &lot)
{
    const QString day = lot.inicio.left(10) + QStringLiteral(" 00:00:00");
    const int ordem = nextId();
    exec(QStringLiteral("INSERT INTO ZORVA_PEC__ORDEM_COMPRA_GADO (ID_ORDEM_COMPRA_GADO, "
                        "CODIGO_EMPRESA) VALUES (?, ?)"),
         {ordem, lot.empresa});
    for (int propriedade : lot.notas)
        exec(QStringLiteral("INSERT INTO ZORVA_PEC__NOTA_FISCAL_PRODUTOR (ID_NOTA_FISCAL_PRODUTOR, "
                            "ID_ORDEM_COMPRA_GADO, ID_PROPRIEDADE_RURAL) VALUES (?, ?, ?)"),
             {nextId(), ordem, propriedade});

    const int id = nextId();
    exec(QStringLiteral("INSERT INTO ZORVA_PEC__LOTE_ABATE (ID_LOTE_ABATE, ID_ORDEM_COMPRA_GADO, "
                        "DATA, DATA_INICIO, NUMERO_LOTE, SEQUENCIA, SITUACAO_LOTE, QTDE_GRAXA_BOI, "
                        "QTDE_GRAXA_VACA, ID_ESPECIE_GRAXA_MACHO) VALUES (?,?,?,?,?,?,?,?,?,?)"),
         {id, ordem, day, lot.inicio, lot.numero, lot.sequencia, lot.situacao, lot.graxaBoi,
          lot.graxaVaca, lot.especieGraxaMacho});

    const int acerto = nextId();
    exec(QStringLiteral("INSERT INTO ZORVA_PEC__ACERTO (ID_ACERTO, ID_ORDEM_COMPRA_GADO, DATA, "
                        "CANCELADO, ID_PROPRIEDADE_RURAL) VALUES (?, ?, ?, ?, ?)"),
         {acerto, ordem,
          lot.acertoData.isEmpty() ? day : lot.acertoData + QStringLiteral(" 00:00:00"),
          lot.acertoCancelado ? 1 : 0, lot.acertoPropriedade});
    if (lot.vinculado)
        exec(QStringLiteral("INSERT INTO ZORVA_PEC__ACERTO_LOTE (ID_ACERTO, ID_LOTE_ABATE) "
                            "VALUES (?, ?)"),
             {acerto, id});

    for (const Carcass &c : lot.carcacas)
        exec(QStringLiteral("INSERT INTO ZORVA_PEC__CARCACA_PESAGEM (ID_CARCACA_PESAGEM, "
                            "ID_LOTE_ABATE, ID_ESPECIE_GADO, PESO1, PESO2) VALUES (?,?,?,?,?)"),
             {nextId(), id, c.especie, c.peso1, c.peso2});
    for (const auto &[especie, tipificacao] : lot.registros)
        exec(QStringLiteral("INSERT INTO ZORVA_PEC__REGISTRO_ABATE (ID_REGISTRO_ABATE, "
                            "ID_LOTE_ABATE, ID_TIPIFICACAO, ID_ESPECIE) VALUES (?, ?, ?, ?)"),
             {nextId(), id, tipificacao, especie});
}

origin_map::Choice defaultChoice()
{
    return {.codigoEmpresa = 1,
            .dataInicio = QDate(2026, 3, 10),
            .dataFim = QDate(2026, 3, 10),
            .ordenacao = 0};
}

} // namespace fixture
