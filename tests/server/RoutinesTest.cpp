// The server routines on raw connections, called by the names the SQLite dialect gives them.
#include "ServerFixture.h"

#include "server/ErrorMessages.h"

#include "platform/dbe/Database.h"
#include "platform/dbe/Error.h"
#include "platform/dbe/Query.h"

namespace server::test {
namespace {

using Routines = ServerTest;

TEST_F(Routines, CurrentCompanyBelongsToEachConnection)
{
    auto first = connectAs(path(), "zorva");
    auto second = connectAs(path(), "zorva");
    EXPECT_FALSE(scalar(first->get(), "SELECT ZORVA__PKG_ZORVA__GET_EMPRESA()").isValid());

    execSql(first->get(), "SELECT ZORVA__PKG_ZORVA__SET_EMPRESA(2.0)");
    EXPECT_EQ(scalar(first->get(), "SELECT ZORVA__PKG_ZORVA__GET_EMPRESA()"), 2);
    EXPECT_FALSE(scalar(second->get(), "SELECT ZORVA__PKG_ZORVA__GET_EMPRESA()").isValid());

    execSql(second->get(), "SELECT ZORVA__PKG_ZORVA__SET_EMPRESA('3')");
    EXPECT_EQ(scalar(second->get(), "SELECT ZORVA__PKG_ZORVA__GET_EMPRESA()"), 3);
    EXPECT_EQ(scalar(first->get(), "SELECT ZORVA__PKG_ZORVA__GET_EMPRESA()"), 2);

    for (const char *bad : {"SELECT ZORVA__PKG_ZORVA__SET_EMPRESA('abc')",
                            "SELECT ZORVA__PKG_ZORVA__SET_EMPRESA(1.5)",
                            "SELECT ZORVA__PKG_ZORVA__SET_EMPRESA(1e300)",
                            "SELECT ZORVA__PKG_ZORVA__SET_EMPRESA(-1e300)",
                            "SELECT ZORVA__PKG_ZORVA__SET_EMPRESA(9223372036854775808.0)",
                            "SELECT ZORVA__PKG_ZORVA__SET_EMPRESA(1e308 * 10)"})
        EXPECT_TRUE(failure(first->get(), bad).contains("ORA-01722")) << bad;
    EXPECT_EQ(scalar(first->get(), "SELECT ZORVA__PKG_ZORVA__GET_EMPRESA()"), 2);
}

TEST_F(Routines, SessionTableShowsOnlyTheSessionsOwnRows)
{
    auto host = connectAs(path(), "zorva");
    auto other = connectAs(path(), "zorva");
    execSql(host->get(), "INSERT INTO ZORVA__ZORVA_SESSION (NAME, C_VALUE, N_VALUE)"
                         " VALUES ('*BDE*LANGUAGE', '2', 1), ('OUTRO', 'x', 2)");
    execSql(other->get(), "INSERT INTO ZORVA__ZORVA_SESSION (NAME, C_VALUE, N_VALUE)"
                          " VALUES ('*BDE*LANGUAGE', '3', 1)");

    EXPECT_EQ(scalar(other->get(), "SELECT group_concat(C_VALUE) FROM ZORVA__ZORVA_SESSION"), "3");
    execSql(other->get(), "DELETE FROM ZORVA__ZORVA_SESSION WHERE NAME LIKE '*BDE*%'");
    EXPECT_EQ(scalar(other->get(), "SELECT count(*) FROM ZORVA__ZORVA_SESSION"), 0);
    EXPECT_EQ(scalar(host->get(), "SELECT group_concat(C_VALUE, ',') FROM"
                                  " (SELECT C_VALUE FROM ZORVA__ZORVA_SESSION ORDER BY N_VALUE)"),
              "2,x");

    // A new session starts empty.
    EXPECT_EQ(
        scalar(connectAs(path(), "zorva")->get(), "SELECT count(*) FROM ZORVA__ZORVA_SESSION"), 0);
}

TEST_F(Routines, CompanyPermissionFollowsTheConnectionsUser)
{
    {
        Connection admin(path(), false);
        execSql(admin.get(),
                "INSERT INTO ZORVA__PERMISSAO_EMPRESA VALUES ('ZORVA', 1), ('ANA', 2)");
    }
    struct Case
    {
        const char *name;
        const char *user;
        const char *sql;
        int expected;
    } cases[] = {
        {"permitted company", "ZORVA", "SELECT ZORVA__PERMISSAO_EMPRESA(1)", 1},
        {"user name in small letters", "zorva", "SELECT ZORVA__PERMISSAO_EMPRESA(1.0)", 1},
        {"company of another user", "zorva", "SELECT ZORVA__PERMISSAO_EMPRESA(2)", 0},
        {"unknown company", "ana", "SELECT ZORVA__PERMISSAO_EMPRESA(99)", 0},
        {"no company", "ana", "SELECT ZORVA__PERMISSAO_EMPRESA(NULL)", 0},
        {"connection without user", "", "SELECT ZORVA__PERMISSAO_EMPRESA(1)", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(scalar(connectAs(path(), c.user)->get(), c.sql), c.expected) << c.name;
}

TEST_F(Routines, NlsParametersBelongToEachConnection)
{
    auto first = connectAs(path(), "zorva");
    auto second = connectAs(path(), "zorva");
    const char *dateFormat = "SELECT ZORVA__NLS_PARAMETER('nls_date_format')";
    EXPECT_EQ(scalar(first->get(), dateFormat), "YYYY-MM-DD HH24:MI:SS");
    execSql(first->get(), "SELECT ZORVA__SET_NLS_PARAMETERS()");
    EXPECT_EQ(scalar(first->get(), dateFormat), "DD/MM/YYYY");
    EXPECT_EQ(scalar(first->get(), "SELECT ZORVA__NLS_PARAMETER('NLS_NUMERIC_CHARACTERS')"), ",.");
    EXPECT_EQ(scalar(second->get(), dateFormat), "YYYY-MM-DD HH24:MI:SS");
    EXPECT_FALSE(scalar(first->get(), "SELECT ZORVA__NLS_PARAMETER('NLS_NOTHING')").isValid());
}

TEST_F(Routines, InconsistenciesAreRecordedFromTheSessionsPendingRowsAndReset)
{
    auto posting = connectAs(path(), "zorva");
    auto other = connectAs(path(), "zorva");
    sqlite3 *db = posting->get();
    execSql(db, "INSERT INTO ZORVA_FIS__INCONSISTENCIA_PENDENTE VALUES"
                " (1, '2026-01-05 00:00:00', 10, 'NF ENTRADA', '123', 'Conta sem plano'),"
                " (1, '2026-01-05 00:00:00', 11, 'NF ENTRADA', '124', 'Centro de custo')");
    execSql(other->get(), "INSERT INTO ZORVA_FIS__INCONSISTENCIA_PENDENTE (CHAVE) VALUES (99)");

    const char *recorded =
        "SELECT group_concat(CHAVE, ',') FROM"
        " (SELECT CHAVE FROM ZORVA_FIS__INCONSISTENCIA_CONTABILIZACAO ORDER BY rowid)";
    execSql(db, "SELECT ZORVA_FIS__PKG_INCONSISTENCIA_CONTABIL__GRAVA_INCONSISTENCIA()");
    EXPECT_EQ(scalar(db, recorded), "10,11");
    EXPECT_EQ(scalar(db, "SELECT DESCRICAO_ERRO FROM ZORVA_FIS__INCONSISTENCIA_CONTABILIZACAO"
                         " WHERE CHAVE = 11"),
              "Centro de custo");

    execSql(db, "SELECT ZORVA_FIS__PKG_INCONSISTENCIA_CONTABIL__ZERA_INCONSISTENCIA();"
                "DELETE FROM ZORVA_FIS__INCONSISTENCIA_CONTABILIZACAO;"
                "SELECT ZORVA_FIS__PKG_INCONSISTENCIA_CONTABIL__GRAVA_INCONSISTENCIA()");
    EXPECT_FALSE(scalar(db, recorded).isValid());
    EXPECT_EQ(scalar(other->get(), "SELECT count(*) FROM ZORVA_FIS__INCONSISTENCIA_PENDENTE"), 1);
}

TEST_F(Routines, ErrorMessagesAreTranslatedWithoutSecrets)
{
    auto connection = connectAs(path(), "zorva");
    sqlite3 *db = connection->get();
    struct Case
    {
        const char *name;
        const char *raw;
        const char *expected;
    } cases[] = {
        {"unique violation", "UNIQUE constraint failed: ZORVA_FIS__EMPRESA.CODIGO_EMPRESA",
         "Registro duplicado: já existe um registro com esta chave."},
        {"unique violation by code", "ORA-00001: unique constraint (ZORVA.PK_X) violated",
         "Registro duplicado: já existe um registro com esta chave."},
        {"foreign key", "FOREIGN KEY constraint failed",
         "Registro relacionado não encontrado ou ainda em uso: a operação violaria a integridade "
         "dos dados."},
        {"missing value names the column", "NOT NULL constraint failed: ZORVA__PAPEL.NOME",
         "Campo obrigatório não preenchido: ZORVA__PAPEL.NOME."},
        {"missing table", "no such table: ZORVA_PEC__LOTE",
         "Tabela ou visão inexistente no banco de dados: ZORVA_PEC__LOTE."},
        {"missing table by code", "ORA-00942: table or view does not exist",
         "Tabela ou visão inexistente no banco de dados."},
        {"missing column by code", "ORA-00904: \"PESO3\": invalid identifier",
         "Coluna inexistente no banco de dados: PESO3."},
        {"locked", "database is locked",
         "O registro está bloqueado por outro usuário. Aguarde alguns instantes e tente "
         "novamente."},
        {"lost connection", "ORA-03113: end-of-file on communication channel",
         "A conexão com o banco de dados foi perdida ou não pôde ser estabelecida. Tente "
         "novamente."},
        {"read-only", "attempt to write a readonly database",
         "O banco de dados está aberto somente para leitura; a alteração não foi gravada."},
        {"wrong role password", "ORA-01979: invalid password for role ZORVA_USER",
         "Senha inválida para habilitar o papel do banco de dados."},
        {"unknown text", "CTB: lançamento sem histórico",
         "Erro no banco de dados: CTB: lançamento sem histórico"},
        {"unknown code drops its prefix", "ORA-20001: Lote já fechado",
         "Erro no banco de dados: Lote já fechado"},
        {"empty text", "  ", "Erro no banco de dados."},
        {"role password", "failed: SET ROLE ZORVA_USER IDENTIFIED BY s3cr3t",
         "Erro no banco de dados: failed: SET ROLE ZORVA_USER IDENTIFIED BY ***"},
        {"password entry", "cannot log on: USER NAME=ana; PASSWORD = s3cr3t; SERVER NAME=x",
         "Erro no banco de dados: cannot log on: USER NAME=ana; PASSWORD = ***; SERVER NAME=x"},
        {"connection string", "cannot reach postgresql://ana:s3cr3t@db.local/zorva now",
         "Erro no banco de dados: cannot reach *** now"},
        {"libpq keywords", "connection to host=db user=ana password='s3 cr3t' failed",
         "Erro no banco de dados: connection to host=db user=ana password=*** failed"},
    };
    Statement translate(db, "SELECT ZORVA__PKG_ERRO__MENSAGEM_ERRO(?1)");
    for (const Case &c : cases) {
        translate.bind(1, QString::fromUtf8(c.raw));
        ASSERT_TRUE(translate.step()) << c.name;
        EXPECT_EQ(translate.columnText(0), QString::fromUtf8(c.expected)) << c.name;
        translate.reset();
    }
    EXPECT_FALSE(scalar(db, "SELECT ZORVA__PKG_ERRO__MENSAGEM_ERRO(NULL)").isValid());
}

// A message of the translation table that shows the raw detail never shows a secret either.
TEST_F(Routines, TranslatedDetailsCarryNoSecrets)
{
    EXPECT_EQ(withoutSecrets("no such table: x IDENTIFIED BY \"pw d\""),
              "no such table: x IDENTIFIED BY ***");
    EXPECT_EQ(withoutSecrets("sqlite:/data/zorva.db and senha: abc"),
              "sqlite:/data/zorva.db and senha: ***");
}

// Through the database engine: the hook registers the routines and the dialect reaches them.
TEST_F(Routines, EngineConnectionsCarryTheRoutines)
{
    registerRoutines();
    dbe::Database database;
    database.setDatabaseName(QStringLiteral("Routines_Test"));
    database.setParams(
        {QStringLiteral("SERVER NAME=sqlite:") + path(), QStringLiteral("USER NAME=ana")});
    dbe::Query query;
    query.setDatabaseName(QStringLiteral("Routines_Test"));
    query.setSql(QStringLiteral("BEGIN ZORVA.PKG_ZORVA.SET_EMPRESA(:empresa); END;"));
    query.paramByName(QStringLiteral("empresa")).setAsFloat(4);
    query.exec();
    query.setSql(
        QStringList{QStringLiteral("INSERT INTO ZORVA.ZORVA_SESSION (NAME, C_VALUE, N_VALUE)"),
                    QStringLiteral(" VALUES ('*BDE*USER NAME', USER, 1)")});
    query.exec();
    query.setSql(QStringLiteral("SELECT ZORVA.PKG_ZORVA.GET_EMPRESA AS EMPRESA, s.C_VALUE,"
                                " zorva.permissao_empresa(4) AS P FROM ZORVA.ZORVA_SESSION s"));
    query.open();
    EXPECT_EQ(query.fieldByName(QStringLiteral("EMPRESA")).asInteger(), 4);
    EXPECT_EQ(query.fieldByName(QStringLiteral("C_VALUE")).asString(), QStringLiteral("ANA"));
    EXPECT_EQ(query.fieldByName(QStringLiteral("P")).asInteger(), 0);
}

// Every connection of the engine, whatever command opens it, refuses a database of a newer
// schema with the words init-db uses.
TEST_F(Routines, ADatabaseOfANewerSchemaIsRefusedEverywhere)
{
    {
        Connection raw(path(), false);
        execSql(raw.get(), "PRAGMA user_version = 99");
    }
    const QString expected =
        QStringLiteral("cannot use '%1': the database was made by a newer version (schema 99, "
                       "this program knows 1)")
            .arg(path());
    registerRoutines();
    try {
        dbe::Session::defaultSession().open({QStringLiteral("SERVER NAME=sqlite:") + path()});
        ADD_FAILURE() << "opened";
    } catch (const dbe::Error &e) {
        EXPECT_EQ(e.message(), expected);
    }
    try {
        initDatabase(path());
        ADD_FAILURE() << "initialised";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), expected);
    }
}

TEST(ErrorMessages, WithoutTheTranslationTableTheDefaultServes)
{
    QTemporaryDir dir;
    Connection blank(dir.filePath(QStringLiteral("blank.db")), true);
    EXPECT_EQ(errorMessage(blank.get(), QStringLiteral("ORA-00001: unique constraint")),
              QStringLiteral("Erro no banco de dados: unique constraint"));
}

class RolePassword : public Routines
{
protected:
    void SetUp() override
    {
        qputenv(kRolePasswordVariable, "correct horse");
        Routines::SetUp();
        qunsetenv(kRolePasswordVariable);
    }
};

TEST_F(RolePassword, EnablingTheRoleChecksThePasswordHash)
{
    auto connection = connectAs(path(), "zorva");
    sqlite3 *db = connection->get();
    EXPECT_EQ(failure(db, "SELECT SYS__SET_ROLE('zorva_user', 'correct horse')"), "");

    const QString wrong = failure(db, "SELECT SYS__SET_ROLE('ZORVA_USER', 'battery staple')");
    EXPECT_TRUE(wrong.contains("ORA-01979: invalid password for role ZORVA_USER"))
        << qPrintable(wrong);
    EXPECT_FALSE(wrong.contains("battery")) << qPrintable(wrong);

    EXPECT_TRUE(failure(db, "SELECT SYS__SET_ROLE('ZORVA_ADMIN', 'x')").contains("ORA-01919"));
    EXPECT_TRUE(scalar(db, "SELECT count(*) FROM ZORVA__PAPEL WHERE HASH_SENHA LIKE '%correct%'"
                           " OR SAL IS NULL") == 0);

    // Initialising again without the variable keeps the password.
    initDatabase(path());
    EXPECT_EQ(failure(db, "SELECT SYS__SET_ROLE('ZORVA_USER', 'correct horse')"), "");
}

TEST_F(Routines, RoleWithoutPasswordCannotBeEnabled)
{
    auto connection = connectAs(path(), "zorva");
    const QString message = failure(connection->get(), "SELECT SYS__SET_ROLE('ZORVA_USER', '')");
    EXPECT_TRUE(message.contains("ORA-01979")) << qPrintable(message);
    EXPECT_TRUE(message.contains(kRolePasswordVariable)) << qPrintable(message);
}

} // namespace
} // namespace server::test
