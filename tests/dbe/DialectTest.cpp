// The SQLite dialect: one row per rewrite rule, and the driver's functions run on a real file.

#include "DbeFixture.h"
#include "dbe/SqlLexer.h"
#include "dbe/sqlite/SqliteDialect.h"
#include "dbe/sqlite/SqliteExtension.h"
#include "dbe/sqlite/SqliteFunctions.h"

using namespace dbe;
using namespace dbetest;

namespace {

bool knownRoutine(const QString &name)
{
    return name == QLatin1String("ZORVA__PKG_ZORVA__SET_EMPRESA") ||
           name == QLatin1String("ZORVA__PKG_ZORVA__GET_EMPRESA") ||
           name == QLatin1String("ZORVA__SET_NLS_PARAMETERS") ||
           name == QLatin1String("ZORVA__PERMISSAO_EMPRESA") ||
           name == QLatin1String("SYS__SET_ROLE");
}

QStringList rewritten(const QString &text)
{
    QStringList out;
    for (const RewrittenStatement &s : sqlite::rewrite(text, knownRoutine))
        out << s.sql;
    return out;
}

struct RewriteCase
{
    const char *rule;
    const char *input;
    QStringList expected;
};

TEST(SqliteDialect, RewritesByRule)
{
    const RewriteCase cases[] = {
        {"anonymous block runs each statement, calls as SELECT",
         "BEGIN ZORVA.PKG_ZORVA.SET_EMPRESA(:empresa); DELETE zorva.zorva_session; END;",
         {"SELECT ZORVA__PKG_ZORVA__SET_EMPRESA(?1)",
          "DELETE FROM ZORVA__ZORVA_SESSION AS ZORVA_SESSION"}},
        {"routine without parentheses",
         "BEGIN ZORVA.SET_NLS_PARAMETERS; END;",
         {"SELECT ZORVA__SET_NLS_PARAMETERS()"}},
        {"NULL statement in a block is skipped", "BEGIN NULL; END;", {}},
        {"BEGIN TRANSACTION is no block", "BEGIN TRANSACTION", {"BEGIN TRANSACTION"}},
        {"function routine in a select",
         "SELECT ZORVA.PKG_ZORVA.Get_Empresa EMPRESA FROM dual",
         {"SELECT ZORVA__PKG_ZORVA__GET_EMPRESA() EMPRESA FROM dual"}},
        {"routine with arguments, schema table aliased by its name",
         "select codigo_empresa from zorva_fis.empresa where "
         "zorva.permissao_empresa(empresa.codigo_empresa) = 1",
         {"select codigo_empresa from ZORVA_FIS__EMPRESA AS EMPRESA where "
          "ZORVA__PERMISSAO_EMPRESA(empresa.codigo_empresa) = 1"}},
        {"schema table with its own alias",
         "SELECT L.X FROM ZORVA_PEC.LOTE_ABATE L, ZORVA_PEC.ACERTO A",
         {"SELECT L.X FROM ZORVA_PEC__LOTE_ABATE L, ZORVA_PEC__ACERTO A"}},
        {"schema.table.column",
         "SELECT ZORVA_FIS.EMPRESA.SIF FROM ZORVA_FIS.EMPRESA",
         {"SELECT EMPRESA.SIF FROM ZORVA_FIS__EMPRESA AS EMPRESA"}},
        {"other dotted names pass",
         "SELECT C.DESCRICAO FROM OUTRO.TABELA C",
         {"SELECT C.DESCRICAO FROM OUTRO.TABELA C"}},
        {"DELETE without FROM",
         "delete ZORVA.ZORVA_SESSION where name like '*BDE*%'",
         {"delete FROM ZORVA__ZORVA_SESSION AS ZORVA_SESSION where name like '*BDE*%'"}},
        {"SYSDATE and USER as values, alias kept",
         "select SYSDATE Data, user USER from DUAL",
         {"select dbe_sysdate() Data, dbe_user() USER from DUAL"}},
        {"USER after AS is an alias",
         "select user as user from dual",
         {"select dbe_user() as user from dual"}},
        {"DATE literal",
         "SELECT * FROM T WHERE D >= DATE '2024-02-29'",
         {"SELECT * FROM T WHERE D >= '2024-02-29 00:00:00'"}},
        {"TIMESTAMP literal",
         "SELECT TIMESTAMP '2024-01-02 03:04:05.250'",
         {"SELECT '2024-01-02 03:04:05'"}},
        {"|| ignores NULL operands",
         "SELECT to_char(codigo_empresa,'09')||' - '|| razao_social, C.DESCRICAO || ' - ' || C.UF",
         {"SELECT IFNULL(to_char(codigo_empresa,'09'),'')||' - '|| IFNULL(razao_social,''), "
          "IFNULL(C.DESCRICAO,'') || ' - ' || IFNULL(C.UF,'')"}},
        {"bind variables: one slot per name, not in literals, comments or ::",
         "SELECT :a, ':b', \":c\", x::text, :A, :1 -- :d\n/* :e */",
         {"SELECT ?1, ':b', \":c\", x::text, ?1, ?2 -- :d\n/* :e */"}},
        {"SET ROLE calls SYS.SET_ROLE with bound values",
         "SET ROLE ZORVA_USER IDENTIFIED BY segredo",
         {"SELECT SYS__SET_ROLE(?1, ?2)"}},
        {"window functions and unknown text pass",
         "SELECT SUM(X) OVER (PARTITION BY DATA) FROM T WHERE N like '*BDE*%'",
         {"SELECT SUM(X) OVER (PARTITION BY DATA) FROM T WHERE N like '*BDE*%'"}},
        {"|| nests: each operand wrapped once, brackets kept",
         "SELECT (NULL||'a')||'b', upper(x||y) || f(z) OVER (ORDER BY w DESC)",
         {"SELECT IFNULL((IFNULL(NULL,'')||'a'),'')||'b', "
          "IFNULL(upper(IFNULL(x,'')||IFNULL(y,'')),'')"
          " || IFNULL(f(z) OVER (ORDER BY w DESC NULLS FIRST),'')"}},
        {"ORDER BY keys: NULLs last ascending, first descending, unless stated",
         "SELECT * FROM T ORDER BY A, B DESC, C ASC, D NULLS FIRST, E DESC NULLS LAST LIMIT 3",
         {"SELECT * FROM T ORDER BY A NULLS LAST, B DESC NULLS FIRST, C ASC NULLS LAST, D NULLS "
          "FIRST, E DESC NULLS LAST LIMIT 3"}},
        {"ORDER BY of window functions, subqueries and expressions",
         "SELECT SUM(X) OVER (PARTITION BY D ORDER BY N DESC ROWS UNBOUNDED PRECEDING) FROM "
         "(SELECT * FROM T ORDER BY f(a, b)) /* Clausula ORDER BY */ ORDER BY DECODE(:o, 0, L, S)",
         {"SELECT SUM(X) OVER (PARTITION BY D ORDER BY N DESC NULLS FIRST ROWS UNBOUNDED "
          "PRECEDING) "
          "FROM (SELECT * FROM T ORDER BY f(a, b) NULLS LAST) /* Clausula ORDER BY */ ORDER BY "
          "DECODE(?1, 0, L, S) NULLS LAST"}},
    };
    for (const RewriteCase &c : cases)
        EXPECT_EQ(rewritten(QString::fromUtf8(c.input)), c.expected) << c.rule;
}

TEST(SqliteDialect, RoleValuesTravelAsBindingsAndNeverInText)
{
    const auto statements = sqlite::rewrite(
        QStringLiteral("SET ROLE zorva_user IDENTIFIED BY \"Se-gredo\""), knownRoutine);
    ASSERT_EQ(statements.size(), 1u);
    EXPECT_FALSE(statements[0].sql.contains(QLatin1String("gredo")));
    ASSERT_EQ(statements[0].binds.size(), 2u);
    EXPECT_EQ(statements[0].binds[0].constant.toString(), QStringLiteral("ZORVA_USER"));
    EXPECT_EQ(statements[0].binds[1].constant.toString(), QStringLiteral("Se-gredo"));
}

TEST(SqliteDialect, RejectsTextThatCannotMeanAnything)
{
    const struct
    {
        const char *why;
        const char *input;
        const char *message;
    } cases[] = {
        {"impossible date", "SELECT DATE '2024-13-45'", "invalid date literal: DATE '2024-13-45'"},
        {"date with a time", "SELECT DATE '2024-01-01 10:00:00'",
         "invalid date literal: DATE '2024-01-01 10:00:00'"},
        {"bad timestamp", "SELECT timestamp '2024-02-30 10:00:00'",
         "invalid date literal: TIMESTAMP '2024-02-30 10:00:00'"},
        {"unknown routine call", "BEGIN ZORVA.PKG_X.NADA(1); END;",
         "unknown routine: ZORVA.PKG_X.NADA"},
        {"block without END", "BEGIN ZORVA.SET_NLS_PARAMETERS;", "anonymous block without END"},
    };
    for (const auto &c : cases) {
        try {
            sqlite::rewrite(QString::fromUtf8(c.input), knownRoutine);
            ADD_FAILURE() << c.why;
        } catch (const Error &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.why;
        }
    }
}

// No part of a password reaches a message, whatever it holds; it never splits the statement.
TEST(SqliteDialect, RolePasswordFragmentsNeverReachAMessage)
{
    for (const char *text : {"SET ROLE ZORVA_USER IDENTIFIED BY abc;defgh",
                             "SET ROLE ZORVA_USER IDENTIFIED BY abc defgh;",
                             "SET ROLE ZORVA_USER IDENTIFIED BY abc;defgh; SELECT 1",
                             "BEGIN SET ROLE ZORVA_USER IDENTIFIED BY abc;defgh; END;"}) {
        try {
            sqlite::rewrite(QString::fromUtf8(text), knownRoutine);
            ADD_FAILURE() << text;
        } catch (const Error &e) {
            EXPECT_FALSE(e.message().contains(QLatin1String("abc"))) << qPrintable(e.message());
            EXPECT_FALSE(e.message().contains(QLatin1String("defgh"))) << qPrintable(e.message());
        }
    }
    const auto statements =
        sqlite::rewrite(QStringLiteral("SET ROLE ZORVA_USER IDENTIFIED BY 'a;b';"), knownRoutine);
    ASSERT_EQ(statements.size(), 1u);
    EXPECT_EQ(statements[0].binds[1].constant.toString(), QStringLiteral("a;b"));
}

TEST(SqliteDialect, SetRoleWithoutTheRoutineFailsWithoutThePassword)
{
    try {
        sqlite::rewrite(QStringLiteral("SET ROLE ZORVA_USER IDENTIFIED BY segredo"),
                        [](const QString &) { return false; });
        FAIL();
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("SYS.SET_ROLE")));
        EXPECT_FALSE(e.message().contains(QLatin1String("segredo")));
    }
}

TEST(SqlLexer, FindsParametersOutsideLiteralsCommentsAndCasts)
{
    const struct
    {
        const char *why;
        const char *sql;
        QStringList names;
    } cases[] = {
        {"named and numbered", "select :NAME, :1 from dual", {"NAME", "1"}},
        {"repeated name is one, any case",
         ":Data_Inicio between :DATA_INICIO and :data_fim",
         {"Data_Inicio", "data_fim"}},
        {"string literal with doubled quote", "select 'it''s :no', :yes", {"yes"}},
        {"quoted identifier", "select \"a:no\" from t where x = :yes", {"yes"}},
        {"line and block comments", "-- :no\nselect /* :no */ :yes", {"yes"}},
        {"cast and assignment", "select x::int, y := 1, :yes", {"yes"}},
        {"unterminated literal swallows the rest", "select ':no", {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(bindVariableNames(QString::fromUtf8(c.sql)), c.names) << c.why;
        EXPECT_EQ(joinTokens(tokenize(QString::fromUtf8(c.sql))), QString::fromUtf8(c.sql))
            << c.why;
    }
}

TEST(SqliteDialect, NumberFormatOfTheServer)
{
    const struct
    {
        double value;
        const char *format;
        const char *text;
    } cases[] = {
        {5, "09", " 05"},
        {-5, "09", "-05"},
        {105, "09", "###"},
        {0, "09", " 00"},
        {5, "999", "   5"},
        {-5, "999", "  -5"},
        {1234.567, "9,990.99", " 1,234.57"},
        {0.5, "90.99", "  0.50"},
        {42, "FM999", "42"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sqlite::formatNumber(c.value, QString::fromLatin1(c.format)),
                  QString::fromLatin1(c.text))
            << c.value << " " << c.format;
}

class SqliteFunctions : public DbeTest
{
};

TEST_F(SqliteFunctions, BehaveAsOnTheServer)
{
    const struct
    {
        const char *why;
        const char *expression;
        Value expected;
    } cases[] = {
        {"DECODE first match", "DECODE(1, 0, 'a', 1, 'b', 'c')", QStringLiteral("b")},
        {"DECODE default", "DECODE(7, 0, 'a', 'c')", QStringLiteral("c")},
        {"DECODE no default", "DECODE(7, 0, 'a')", Value()},
        {"DECODE NULL matches NULL", "DECODE(NULL, NULL, 'null', 'other')", QStringLiteral("null")},
        {"DECODE float matches integer", "DECODE(0.0, 0, 'zero', 'other')", QStringLiteral("zero")},
        {"to_char number", "to_char(7, '09')", QStringLiteral(" 07")},
        {"to_char date", "to_char(DATE '2024-03-05', 'DD/MM/YYYY')", QStringLiteral("05/03/2024")},
        {"trunc date", "trunc('2024-03-05 17:45:10')", QDateTime(QDate(2024, 3, 5), QTime(0, 0))},
        {"trunc number", "trunc(-7.9)", qint64(-7)},
        {"substr from 0 counts as 1", "substr('açúcar', 0, 3)", QStringLiteral("açú")},
        {"substr from the end", "substr('açúcar', -3)", QStringLiteral("car")},
        {"substr beyond the end is NULL", "substr('abc', 5)", Value()},
        {"|| skips NULL", "NULL || 'a' || NULL", QStringLiteral("a")},
        {"|| nested", "((NULL||'a')||(NULL||'b'))||NULL||upper(NULL||'c')", QStringLiteral("abC")},
        {"NVL", "NVL(NULL, 3)", qint64(3)},
        {"USER upper case", "USER", QStringLiteral("TESTER")},
        {"LIKE is case-sensitive", "CASE WHEN 'abc' LIKE 'A%' THEN 1 ELSE 0 END", qint64(0)},
        {"LIKE treats * as ordinary",
         "CASE WHEN '*BDE*X' LIKE '*BDE*%' AND 'BDEX' NOT LIKE '*BDE*%' "
         "THEN 1 ELSE 0 END",
         qint64(1)},
    };
    for (const auto &c : cases) {
        const Value v =
            scalar(QStringLiteral("SELECT %1 FROM DUAL").arg(QString::fromUtf8(c.expression)));
        EXPECT_EQ(v, c.expected) << c.why;
    }
}

TEST_F(SqliteFunctions, NullsSortLastAscendingAndFirstDescending)
{
    const struct
    {
        const char *why;
        const char *select;
        const char *expected;
    } cases[] = {
        {"ascending", "SELECT group_concat(IFNULL(V, '-'), '') FROM (SELECT V FROM S ORDER BY V)",
         "ab-"},
        {"descending",
         "SELECT group_concat(IFNULL(V, '-'), '') FROM (SELECT V FROM S ORDER BY V DESC)", "-ba"},
        {"stated",
         "SELECT group_concat(IFNULL(V, '-'), '') FROM (SELECT V FROM S ORDER BY V "
         "NULLS FIRST)",
         "-ab"},
        {"window",
         "SELECT group_concat(R, '') FROM (SELECT V, row_number() OVER (ORDER BY V) R "
         "FROM S ORDER BY V DESC)",
         "321"},
    };
    query(QStringLiteral("CREATE TABLE S (V VARCHAR(1))"))->exec();
    query(QStringLiteral("INSERT INTO S VALUES ('b'), (NULL), ('a')"))->exec();
    for (const auto &c : cases)
        EXPECT_EQ(scalar(QString::fromUtf8(c.select)), Value(QString::fromUtf8(c.expected)))
            << c.why;
}

// A text the backend would read as empty or shorter than it is runs nothing and never crashes.
TEST_F(SqliteFunctions, TextsTheBackendReadsAsEmptyRunNothing)
{
    for (const QString &text :
         {QString(QChar(0)) + QStringLiteral("SELECT 1"),
          QStringLiteral("SELECT 1") + QChar(0) + QStringLiteral("; DELETE x")}) {
        auto q = query(text);
        EXPECT_THROW(q->open(), Error);
        EXPECT_THROW(q->exec(), Error);
    }
    for (const char *text : {"", "   ", "-- nada", "/* nada */ ;", "BEGIN NULL; END;"}) {
        auto q = query(QString::fromUtf8(text));
        EXPECT_NO_THROW(q->exec()) << text;
    }
    EXPECT_THROW(query(QStringLiteral("SELECT 1 FROM dual ) SELECT 2"))->open(), Error);
}

TEST_F(SqliteFunctions, SysdateReadsTheServerClockToTheSecond)
{
    const QDateTime fixed(QDate(2023, 12, 31), QTime(23, 59, 58, 750));
    sqlite::setClock([fixed] { return fixed; });
    const Value now = scalar(QStringLiteral("SELECT SYSDATE Data FROM DUAL"));
    sqlite::setClock(nullptr);
    EXPECT_EQ(now, QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58)));
}

TEST_F(SqliteFunctions, RegisteredRoutinesRunFromBlocksAndSelects)
{
    static int lastCompany = 0;
    sqlite::addConnectionHook([](sqlite3 *db, const QStringList &) {
        sqlite::createRoutine(db, QStringLiteral("ZORVA.PKG_TESTE.SET_VALOR"), 1,
                              [](sqlite3_context *ctx, int, sqlite3_value **argv) {
                                  lastCompany = sqlite3_value_int(argv[0]);
                                  sqlite3_result_null(ctx);
                              });
        sqlite::createRoutine(db, QStringLiteral("ZORVA.PKG_TESTE.GET_VALOR"), 0,
                              [](sqlite3_context *ctx, int, sqlite3_value **) {
                                  sqlite3_result_int(ctx, lastCompany);
                              });
    });
    auto q = query(QStringLiteral("BEGIN ZORVA.PKG_TESTE.SET_VALOR(:empresa); END;"));
    q->paramByName(QStringLiteral("EMPRESA")).setAsFloat(3);
    q->exec();
    EXPECT_EQ(lastCompany, 3);
    auto read = query(QStringLiteral("SELECT ZORVA.PKG_TESTE.GET_VALOR FROM DUAL"));
    read->open();
    EXPECT_EQ(read->field(0).fieldName(), QStringLiteral("ZORVA.PKG_TESTE.GET_VALOR"));
    EXPECT_EQ(read->field(0).asInteger(), 3);
}

} // namespace
