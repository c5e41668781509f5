// The server routines on both backends, called through the database engine by the names the
// module's statements use: one table of cases each, run on SQLite and on PostgreSQL.
#include "ServerFixture.h"
#include "platform/dbe/DateText.h"

#include "server/ErrorMessages.h"
#include "server/Schema.h"

#include "platform/dbe/Database.h"
#include "platform/dbe/Error.h"
#include "platform/dbe/Query.h"

#include <limits>

namespace server::test {
namespace {

const QString kGetEmpresa = QStringLiteral("SELECT ZORVA.PKG_ZORVA.GET_EMPRESA FROM DUAL");
const QString kSetEmpresa = QStringLiteral("BEGIN ZORVA.PKG_ZORVA.SET_EMPRESA(:empresa); END;");

using Routines = BackendTest;

TEST_P(Routines, CurrentCompanyBelongsToEachConnection)
{
    dbe::Connection &first = connect(QStringLiteral("zorva"));
    dbe::Connection &second = connect(QStringLiteral("zorva"));
    EXPECT_FALSE(scalar(first, kGetEmpresa).isValid());

    first.execute(kSetEmpresa, {{QStringLiteral("EMPRESA"), 2.0}});
    EXPECT_EQ(scalar(first, kGetEmpresa), qint64(2));
    EXPECT_FALSE(scalar(second, kGetEmpresa).isValid());

    second.execute(kSetEmpresa, {{QStringLiteral("EMPRESA"), QStringLiteral("3")}});
    EXPECT_EQ(scalar(second, kGetEmpresa), qint64(3));
    EXPECT_EQ(scalar(first, kGetEmpresa), qint64(2));

    // What is not a whole number a company code can be is refused with the routine's error.
    const dbe::Value bad[] = {QStringLiteral("abc"),
                              1.5,
                              1e300,
                              -1e300,
                              9223372036854775808.0,
                              std::numeric_limits<double>::infinity()};
    for (const dbe::Value &value : bad) {
        const QString message = failure(first, kSetEmpresa, {{QStringLiteral("EMPRESA"), value}});
        EXPECT_TRUE(message.contains(QLatin1String("ORA-01722"))) << qPrintable(message);
    }
    EXPECT_EQ(scalar(first, kGetEmpresa), qint64(2));

    first.execute(kSetEmpresa, {{QStringLiteral("EMPRESA"), dbe::Value()}});
    EXPECT_FALSE(scalar(first, kGetEmpresa).isValid());
}

TEST_P(Routines, SessionTableShowsOnlyTheSessionsOwnRows)
{
    dbe::Connection &host = connect(QStringLiteral("zorva"));
    dbe::Connection &other = connect(QStringLiteral("zorva"));
    const QString insert = QStringLiteral(
        "INSERT INTO ZORVA.ZORVA_SESSION (NAME, C_VALUE, N_VALUE) VALUES (:n, :c, :v)");
    host.execute(insert, {{QStringLiteral("N"), QStringLiteral("*BDE*LANGUAGE")},
                          {QStringLiteral("C"), QStringLiteral("2")},
                          {QStringLiteral("V"), 2}});
    host.execute(insert, {{QStringLiteral("N"), QStringLiteral("OUTRO")},
                          {QStringLiteral("C"), QStringLiteral("x")},
                          {QStringLiteral("V"), 1}});
    other.execute(insert, {{QStringLiteral("N"), QStringLiteral("*BDE*LANGUAGE")},
                           {QStringLiteral("C"), QStringLiteral("3")},
                           {QStringLiteral("V"), 1}});

    const QString values =
        QStringLiteral("SELECT C_VALUE FROM ZORVA.ZORVA_SESSION ORDER BY N_VALUE");
    EXPECT_EQ(scalar(other, values), QStringLiteral("3"));
    other.execute(QStringLiteral("DELETE ZORVA.ZORVA_SESSION WHERE NAME LIKE '*BDE*%'"), {});
    EXPECT_EQ(scalar(other, QStringLiteral("SELECT count(*) FROM ZORVA.ZORVA_SESSION")), qint64(0));
    const dbe::Result rows = host.execute(values, {});
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(rows.rows[0][0], QStringLiteral("x"));
    EXPECT_EQ(rows.rows[1][0], QStringLiteral("2"));

    // A new session starts empty.
    EXPECT_EQ(scalar(connect(QStringLiteral("zorva")),
                     QStringLiteral("SELECT count(*) FROM ZORVA.ZORVA_SESSION")),
              qint64(0));
}

TEST_P(Routines, CompanyPermissionFollowsTheConnectionsUser)
{
    admin().execute(QStringLiteral("INSERT INTO ZORVA.PERMISSAO_EMPRESA (USUARIO, CODIGO_EMPRESA) "
                                   "VALUES ('ZORVA', 1)"),
                    {});
    admin().execute(QStringLiteral("INSERT INTO ZORVA.PERMISSAO_EMPRESA (USUARIO, CODIGO_EMPRESA) "
                                   "VALUES ('ANA', 2)"),
                    {});
    const struct
    {
        const char *name;
        const char *user;
        dbe::Value company;
        qint64 expected;
    } cases[] = {
        {"permitted company", "ZORVA", 1, 1},
        {"user name in small letters, code as a float", "zorva", 1.0, 1},
        {"company of another user", "zorva", 2, 0},
        {"unknown company", "ana", 99, 0},
        {"no company", "ana", dbe::Value(), 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(scalar(connect(QString::fromLatin1(c.user)),
                         QStringLiteral("SELECT zorva.permissao_empresa(:c) P FROM DUAL"),
                         {{QStringLiteral("C"), c.company}}),
                  c.expected)
            << c.name;
}

// ZORVA.SEM_ACENTO gives the same text on both backends for every input: the accented letters
// of Latin-1 plain in their case, combining accents dropped, every other character (other
// scripts, symbols, letters with no accent to drop) as it was; NULL for NULL; a number as text.
TEST_P(Routines, SemAcentoTakesTheAccentsOffAlikeOnBothBackends)
{
    const QString select = QStringLiteral("SELECT ZORVA.SEM_ACENTO(:t) T FROM DUAL");
    const struct
    {
        dbe::Value given;
        dbe::Value expected; // invalid: NULL
    } cases[] = {
        {QStringLiteral("ÁGUA BOA"), QStringLiteral("AGUA BOA")},
        {QStringLiteral("AGROPECUÁRIA ÁGUA LIMPA"), QStringLiteral("AGROPECUARIA AGUA LIMPA")},
        {QStringLiteral("àáâãäå çèéêë ìíîï ñ òóôõöø ùúûü ýÿ"),
         QStringLiteral("aaaaaa ceeee iiii n oooooo uuuu yy")},
        {QStringLiteral("ÀÁÂÃÄÅ ÇÈÉÊË ÌÍÎÏ Ñ ÒÓÔÕÖØ ÙÚÛÜ Ý"),
         QStringLiteral("AAAAAA CEEEE IIII N OOOOOO UUUU Y")},
        {QStringLiteral("Æ æ Ð ð Þ þ ß × ÷ ª º"), QStringLiteral("Æ æ Ð ð Þ þ ß × ÷ ª º")},
        {QStringLiteral("A\u0301GUA co\u0327a\u0303o"), QStringLiteral("AGUA coao")},
        {QStringLiteral("Ŝ ŀ ő Москва́ 東京 ☃ 🐂"), QStringLiteral("Ŝ ŀ ő Москва 東京 ☃ 🐂")},
        {QStringLiteral("50%_x 'O''B' \\ \t\n"), QStringLiteral("50%_x 'O''B' \\ \t\n")},
        {QString(QStringLiteral("")), QString(QStringLiteral(""))},
        {dbe::Value(), dbe::Value()},
        {qint64(5103403), QStringLiteral("5103403")},
    };
    dbe::Connection &connection = connect(QStringLiteral("zorva"));
    for (const auto &c : cases) {
        const QVariant found = scalar(connection, select, {{QStringLiteral("T"), c.given}});
        if (!c.expected.isValid()) {
            EXPECT_FALSE(found.isValid()) << found.toString().toStdString();
            continue;
        }
        EXPECT_EQ(found.toString(), c.expected.toString()) << c.given.toString().toStdString();
    }
    // A text of 100,000 characters, accented and not.
    const QString longText = QString(50000, QChar(0x00C1)) + QString(50000, QLatin1Char('z'));
    EXPECT_EQ(scalar(connection, select, {{QStringLiteral("T"), longText}}).toString(),
              QString(50000, QLatin1Char('A')) + QString(50000, QLatin1Char('z')));
}

TEST_P(Routines, NlsParametersBelongToEachConnection)
{
    dbe::Connection &first = connect(QStringLiteral("zorva"));
    dbe::Connection &second = connect(QStringLiteral("zorva"));
    const QString dateFormat =
        QStringLiteral("SELECT ZORVA.NLS_PARAMETER('nls_date_format') F FROM DUAL");
    EXPECT_EQ(scalar(first, dateFormat), QStringLiteral("YYYY-MM-DD HH24:MI:SS"));
    first.execute(QStringLiteral("BEGIN ZORVA.SET_NLS_PARAMETERS; END;"), {});
    EXPECT_EQ(scalar(first, dateFormat), QStringLiteral("DD/MM/YYYY"));
    EXPECT_EQ(
        scalar(first,
               QStringLiteral("SELECT ZORVA.NLS_PARAMETER('NLS_NUMERIC_CHARACTERS') F FROM DUAL")),
        QStringLiteral(",."));
    EXPECT_EQ(scalar(second, dateFormat), QStringLiteral("YYYY-MM-DD HH24:MI:SS"));
    EXPECT_FALSE(
        scalar(first, QStringLiteral("SELECT ZORVA.NLS_PARAMETER('NLS_NOTHING') F FROM DUAL"))
            .isValid());
}

TEST_P(Routines, InconsistenciesAreRecordedFromTheSessionsPendingRowsAndReset)
{
    dbe::Connection &posting = connect(QStringLiteral("zorva"));
    dbe::Connection &other = connect(QStringLiteral("zorva"));
    const QString pending = QStringLiteral(
        "INSERT INTO ZORVA_FIS.INCONSISTENCIA_PENDENTE (CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, "
        "DOCUMENTO, DESCRICAO_ERRO) VALUES (1, DATE '2026-01-05', :chave, 'NF ENTRADA', :doc, "
        ":erro)");
    posting.execute(pending, {{QStringLiteral("CHAVE"), 11},
                              {QStringLiteral("DOC"), QStringLiteral("124")},
                              {QStringLiteral("ERRO"), QStringLiteral("Centro de custo")}});
    posting.execute(pending, {{QStringLiteral("CHAVE"), 10},
                              {QStringLiteral("DOC"), QStringLiteral("123")},
                              {QStringLiteral("ERRO"), QStringLiteral("Conta sem plano")}});
    other.execute(pending, {{QStringLiteral("CHAVE"), 99},
                            {QStringLiteral("DOC"), QStringLiteral("9")},
                            {QStringLiteral("ERRO"), QStringLiteral("outra sessão")}});

    const QString record =
        QStringLiteral("BEGIN  ZORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;");
    posting.execute(record, {});
    const dbe::Result recorded =
        posting.execute(QStringLiteral("SELECT CHAVE, DESCRICAO_ERRO, DATA FROM "
                                       "ZORVA_FIS.INCONSISTENCIA_CONTABILIZACAO"),
                        {});
    ASSERT_EQ(recorded.rows.size(), 2u);
    EXPECT_EQ(recorded.rows[0][0], qint64(11)); // in the order they were written
    EXPECT_EQ(recorded.rows[1][1], QStringLiteral("Conta sem plano"));
    EXPECT_EQ(recorded.rows[1][2], dbe::wallClock(QDate(2026, 1, 5), QTime(0, 0)));

    posting.execute(
        QStringLiteral("BEGIN  ZORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;"
                       "  DELETE ZORVA_FIS.INCONSISTENCIA_CONTABILIZACAO;END;"),
        {});
    posting.execute(record, {});
    EXPECT_EQ(scalar(posting, QStringLiteral("SELECT count(*) FROM "
                                             "ZORVA_FIS.INCONSISTENCIA_CONTABILIZACAO")),
              qint64(0));
    EXPECT_EQ(
        scalar(other, QStringLiteral("SELECT count(*) FROM ZORVA_FIS.INCONSISTENCIA_PENDENTE")),
        qint64(1));
}

// The same translation rows and the same masking of secrets on both backends.
TEST_P(Routines, ErrorMessagesAreTranslatedWithoutSecrets)
{
    dbe::Connection &connection = connect(QStringLiteral("zorva"));
    const struct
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
        {"lost connection to PostgreSQL",
         "terminating connection due to administrator command (SQLSTATE 57P01)",
         "A conexão com o banco de dados foi perdida ou não pôde ser estabelecida. Tente "
         "novamente."},
        {"PostgreSQL unreachable",
         "cannot connect to postgresql://ana@db/zorva: connection to server at \"db\" "
         "(10.0.0.7), port 5432 failed: Connection refused Is the server running on that host "
         "and accepting TCP/IP connections? (SQLSTATE 08001)",
         "A conexão com o banco de dados foi perdida ou não pôde ser estabelecida. Tente "
         "novamente."},
        {"read-only", "attempt to write a readonly database",
         "O banco de dados está aberto somente para leitura; a alteração não foi gravada."},
        {"output without a name", "cannot write an output without a file name",
         "Não foi informado o arquivo a gravar. Informe o caminho do arquivo e tente novamente."},
        {"wrong role password", "ORA-01979: invalid password for role ZORVA_USER",
         "Senha inválida para habilitar o papel do banco de dados."},
        {"unknown text", "CTB: lançamento sem histórico",
         "Erro no banco de dados: CTB: lançamento sem histórico"},
        {"unknown code drops its prefix", "ORA-20001: Lote já fechado",
         "Erro no banco de dados: Lote já fechado"},
        {"blank text", "  ", "Erro no banco de dados."},
        {"role password", "failed: SET ROLE ZORVA_USER IDENTIFIED BY s3cr3t",
         "Erro no banco de dados: failed: SET ROLE ZORVA_USER IDENTIFIED BY ***"},
        {"password entry", "cannot log on: USER NAME=ana; PASSWORD = s3cr3t; SERVER NAME=x",
         "Erro no banco de dados: cannot log on: USER NAME=ana; PASSWORD = ***; SERVER NAME=x"},
        {"connection string", "cannot reach postgresql://ana:s3cr3t@db.local/zorva now",
         "Erro no banco de dados: cannot reach postgresql://ana:***@db.local/zorva now"},
        {"URL keys in any spelling",
         "bad URL postgresql://db:5433/zorva?sslmode=require&pass%77ord=s3cr3t&host=/run/pg x",
         "Erro no banco de dados: bad URL "
         "postgresql://db:5433/zorva?sslmode=***&pass%77ord=***&host=/run/pg x"},
        {"two URLs, a question mark in a password",
         "from https://u:s3?cr3t@a.example/x to postgresql://b/z?password=s3cr3t",
         "Erro no banco de dados: from https://u:***@a.example/x to "
         "postgresql://b/z?password=***"},
        {"libpq keywords", "connection to host=db user=ana password='s3 cr3t' failed",
         "Erro no banco de dados: connection to host=db user=ana password=*** failed"},
    };
    const QString translate =
        QStringLiteral("SELECT ZORVA.PKG_ERRO.MENSAGEM_ERRO(:1) mensagem FROM dual");
    for (const auto &c : cases)
        EXPECT_EQ(scalar(connection, translate, {{QStringLiteral("1"), QString::fromUtf8(c.raw)}}),
                  QString::fromUtf8(c.expected))
            << c.name;
    EXPECT_FALSE(scalar(connection, translate, {{QStringLiteral("1"), dbe::Value()}}).isValid());
}

// Through database components: the application's routines and session tables reach the
// module's statements, with the user of the log-on.
TEST_P(Routines, EngineConnectionsCarryTheRoutines)
{
    dbe::Database database;
    database.setDatabaseName(QStringLiteral("Routines_Test"));
    database.setParams({QStringLiteral("SERVER NAME=") + this->database().serverName("ana"),
                        QStringLiteral("USER NAME=ana")});
    if (backend() == Backend::Postgres)
        testsupport::PgServer::instance()->sql(QStringLiteral("GRANT zorva_user TO ana"));
    dbe::Query query;
    query.setDatabaseName(QStringLiteral("Routines_Test"));
    query.setSql(kSetEmpresa);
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
TEST_P(Routines, ADatabaseOfANewerSchemaIsRefusedEverywhere)
{
    const QString serverName = database().serverName();
    if (backend() == Backend::Sqlite) {
        Connection raw(database().name(), false);
        execSql(raw.get(), "PRAGMA user_version = 99");
    } else {
        admin().execute(QStringLiteral("UPDATE ZORVA.VERSAO_ESQUEMA SET VERSAO = 99"), {});
    }
    auto expected = [&](const QString &given) {
        return QStringLiteral("cannot use '%1': the database was made by a newer version (schema "
                              "99, this program knows %2)")
            .arg(backend() == Backend::Sqlite ? database().name() : given)
            .arg(schema::kVersion);
    };
    try {
        connect(QStringLiteral("zorva"));
        ADD_FAILURE() << "opened";
    } catch (const dbe::Error &e) {
        EXPECT_EQ(e.message(), expected(database().serverName(QStringLiteral("zorva"))));
    }
    try {
        initDatabase(serverName);
        ADD_FAILURE() << "initialised";
    } catch (const std::exception &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), expected(serverName));
    }
}

TEST_P(Routines, RoleWithoutPasswordCannotBeEnabled)
{
    const QString message = failure(connect(QStringLiteral("zorva")),
                                    QStringLiteral("SET ROLE ZORVA_USER IDENTIFIED BY \"x\""));
    EXPECT_TRUE(message.contains(QLatin1String("ORA-01979"))) << qPrintable(message);
    EXPECT_TRUE(message.contains(QLatin1String(kRolePasswordVariable))) << qPrintable(message);
}

INSTANTIATE_TEST_SUITE_P(Backends, Routines, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendTestName);

// A database made with ZORVA_ROLE_PASSWORD set.
class RolePassword : public BackendTest
{
protected:
    QString originalKey() const override { return QStringLiteral("role password"); }
    void prepare(const QString &serverName) override
    {
        qputenv(kRolePasswordVariable, "correct horse");
        initDatabase(serverName);
        qunsetenv(kRolePasswordVariable);
    }
};

TEST_P(RolePassword, EnablingTheRoleChecksThePasswordHash)
{
    dbe::Connection &connection = connect(QStringLiteral("zorva"));
    EXPECT_EQ(
        failure(connection, QStringLiteral("SET ROLE zorva_user IDENTIFIED BY \"correct horse\"")),
        QString());

    const QString wrong =
        failure(connection, QStringLiteral("SET ROLE ZORVA_USER IDENTIFIED BY \"battery staple\""));
    EXPECT_TRUE(wrong.contains(QLatin1String("ORA-01979: invalid password for role ZORVA_USER")))
        << qPrintable(wrong);
    EXPECT_FALSE(wrong.contains(QLatin1String("battery"))) << qPrintable(wrong);
    EXPECT_TRUE(failure(connection, QStringLiteral("SET ROLE ZORVA_ADMIN IDENTIFIED BY x"))
                    .contains(QLatin1String("ORA-01919")));
    EXPECT_EQ(scalar(admin(), QStringLiteral("SELECT count(*) FROM ZORVA.PAPEL WHERE HASH_SENHA "
                                             "IS NULL OR HASH_SENHA LIKE '%correct%'")),
              qint64(0));

    // Initialising again without the variable keeps the password.
    initDatabase(database().serverName());
    EXPECT_EQ(failure(connect(QStringLiteral("zorva")),
                      QStringLiteral("SET ROLE ZORVA_USER IDENTIFIED BY 'correct horse'")),
              QString());
}

// On PostgreSQL the role is a real role: taken, it reads what the module reads, and nothing
// more.
TEST_P(RolePassword, TheRoleReadsWhatTheModuleReadsAndNothingMore)
{
    if (backend() == Backend::Sqlite)
        GTEST_SKIP() << "SQLite has no privileges";
    dbe::Connection &connection = connect(QStringLiteral("zorva"));
    connection.execute(QStringLiteral("SET ROLE ZORVA_USER IDENTIFIED BY \"correct horse\""), {});
    EXPECT_EQ(scalar(connection, QStringLiteral("SELECT current_user FROM DUAL")),
              QStringLiteral("zorva_user"));
    EXPECT_EQ(scalar(connection, QStringLiteral("SELECT USER FROM DUAL")), QStringLiteral("ZORVA"));
    for (const char *read :
         {"SELECT count(*) FROM ZORVA_FIS.EMPRESA", "SELECT count(*) FROM ZORVA_PEC.LOTE_ABATE",
          "SELECT count(*) FROM ZORVA_FIN.CIDADE", "SELECT count(*) FROM ZORVA_VEN.ENTIDADE",
          "SELECT ZORVA.PKG_ERRO.MENSAGEM_ERRO('x') FROM DUAL",
          "SELECT count(*) FROM ZORVA.ZORVA_SESSION",
          "DELETE ZORVA_FIS.INCONSISTENCIA_CONTABILIZACAO"})
        EXPECT_EQ(failure(connection, QString::fromLatin1(read)), QString()) << read;
    for (const char *refused :
         {"SELECT count(*) FROM ZORVA.PAPEL", "SELECT count(*) FROM ZORVA.MENSAGEM_ERRO",
          "SELECT count(*) FROM ZORVA.PERMISSAO_EMPRESA", "DELETE ZORVA_PEC.LOTE_ABATE",
          "UPDATE ZORVA_FIS.EMPRESA SET SIF = 'x'",
          "INSERT INTO ZORVA.PERMISSAO_EMPRESA VALUES ('ZORVA', 3)"}) {
        const QString message = failure(connection, QString::fromLatin1(refused));
        EXPECT_TRUE(message.contains(QLatin1String("42501")))
            << refused << ": " << qPrintable(message);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, RolePassword,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), backendTestName);

// A message of the translation table that shows the raw detail never shows a secret either.
TEST(ErrorMessages, TranslatedDetailsCarryNoSecrets)
{
    EXPECT_EQ(withoutSecrets("no such table: x IDENTIFIED BY \"pw d\""),
              "no such table: x IDENTIFIED BY ***");
    EXPECT_EQ(withoutSecrets("sqlite:/data/zorva.db and senha: abc"),
              "sqlite:/data/zorva.db and senha: ***");
}

// A table that cannot be read (missing here, locked in use) leaves the shipped rows to translate.
TEST(ErrorMessages, WithoutTheTranslationTableTheShippedRowsServe)
{
    QTemporaryDir dir;
    Connection blank(dir.filePath(QStringLiteral("blank.db")), true);
    EXPECT_EQ(errorMessage(blank.get(), QStringLiteral("ORA-00001: unique constraint")),
              QStringLiteral("Registro duplicado: já existe um registro com esta chave."));
    EXPECT_EQ(errorMessage(blank.get(), QStringLiteral("ORA-20001: Lote já fechado")),
              QStringLiteral("Erro no banco de dados: Lote já fechado"));
}

} // namespace
} // namespace server::test
