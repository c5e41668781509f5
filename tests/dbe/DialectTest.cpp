// The SQLite dialect: one row per rewrite rule, and the driver's functions run on a real file.

#include "DbeFixture.h"
#include "dbe/DateText.h"
#include "dbe/SqlLexer.h"
#include "dbe/postgres/PostgresDialect.h"
#include "dbe/postgres/PostgresExtension.h"
#include "support/TestDatabase.h"

#include "dbe/sqlite/SqliteDialect.h"
#include "dbe/sqlite/SqliteExtension.h"
#include "dbe/sqlite/SqliteFunctions.h"
#include <QFile>

using namespace dbe;
using namespace dbetest;
using testsupport::Backend;
using testsupport::backendName;
using testsupport::TestDatabase;

namespace {

// Stands in for the lookup that sqlite::rewrite consults before it turns a dotted name into a
// call. The comparison is case-sensitive, so the names arrive here in upper case with two
// underscores for each dot: ZORVA.PKG_ZORVA.Get_Empresa is asked for as
// ZORVA__PKG_ZORVA__GET_EMPRESA. A routine used in a case below must be listed here, or its dotted
// name is not rewritten as a call.
bool knownRoutine(const QString &name)
{
    return name == QLatin1String("ZORVA__PKG_ZORVA__SET_EMPRESA") ||
           name == QLatin1String("ZORVA__PKG_ZORVA__GET_EMPRESA") ||
           name == QLatin1String("ZORVA__SET_NLS_PARAMETERS") ||
           name == QLatin1String("ZORVA__PERMISSAO_EMPRESA") ||
           name == QLatin1String("SYS__SET_ROLE");
}

// Keeps only the SQL of each statement, in the order in which the statements would run, and drops
// the bindings. Tests that care about bound values therefore call sqlite::rewrite themselves.
QStringList rewritten(const QString &text)
{
    QStringList out;
    for (const RewrittenStatement &s : sqlite::rewrite(text, knownRoutine))
        out << s.sql;
    return out;
}

// One row of a rewrite table, shared by the SQLite and the PostgreSQL tests.
struct RewriteCase
{
    // Printed when the row fails. It is the only thing that tells which row of a long table broke,
    // since all rows share one EXPECT.
    const char *rule;
    const char *input;
    // A list, because one text may become several statements: a block with two statements gives
    // two entries. An empty list means that nothing is left to run, as for a block that holds only
    // NULL.
    QStringList expected;
};

// Compares the rewritten text character for character, so spacing, comments and the case of
// untouched words are part of what the rows fix. Only the pieces a rule names may differ from the
// input.
TEST(SqliteDialect, RewritesByRule)
{
    // Slots are handed out by name in order of first use, ignoring case. In the bind variable row
    // :a and :A share ?1, and :1 gets ?2, because the 1 is a name there and not a position. In the
    // rows for a day's range the original TRUNC comparison stays behind the added range, so
    // BETWEEN :de AND :ate uses ?2 and ?3 twice. Literals next to || stay bare, since only
    // operands that may be NULL need the IFNULL.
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
        {"a day's range on a truncated date: BETWEEN, = and >= where they filter (WHERE, ON, "
         "conjunctions, brackets)",
         "SELECT 1 FROM T L JOIN U ON trunc(L.D) = :dia WHERE L.X = 1 AND trunc(L.D) BETWEEN :de "
         "AND :ate OR (trunc(D) >= '2024-01-01 00:00:00' AND Y = 2)",
         {"SELECT 1 FROM T L JOIN U ON L.D >= dbe_day_floor(?1) AND L.D < dbe_day_ceiling(?1) AND "
          "trunc(L.D) = ?1 WHERE L.X = 1 AND L.D >= dbe_day_floor(?2) AND L.D < "
          "dbe_day_ceiling(?3) AND trunc(L.D) BETWEEN ?2 AND ?3 OR (D >= dbe_day_floor('2024-01-01 "
          "00:00:00') AND trunc(D) >= '2024-01-01 00:00:00' AND Y = 2)"}},
        {"a day's range on a truncated date: not under NOT, in a CASE, a value, an expression, "
         "another argument",
         "SELECT trunc(D) BETWEEN :a AND :b, CASE WHEN trunc(D) = :a THEN 1 END FROM T WHERE NOT "
         "trunc(D) = :a AND (X = 1 OR NOT (trunc(D) >= :a)) AND trunc(D) = :a + 1 AND "
         "trunc(f(D)) = :a AND Y = (trunc(D) <= :b) AND trunc(D, 'MM') = :a AND Z BETWEEN 1 AND "
         "trunc(D) = :a",
         {"SELECT trunc(D) BETWEEN ?1 AND ?2, CASE WHEN trunc(D) = ?1 THEN 1 END FROM T WHERE NOT "
          "trunc(D) = ?1 AND (X = 1 OR NOT (trunc(D) >= ?1)) AND trunc(D) = ?1 + 1 AND "
          "trunc(f(D)) = ?1 AND Y = (trunc(D) <= ?2) AND trunc(D, 'MM') = ?1 AND Z BETWEEN 1 AND "
          "trunc(D) = ?1"}},
        {"ORDER BY of window functions, subqueries and expressions",
         "SELECT SUM(X) OVER (PARTITION BY D ORDER BY N DESC ROWS UNBOUNDED PRECEDING) FROM "
         "(SELECT * FROM T ORDER BY f(a, b)) /* Clausula ORDER BY */ ORDER BY DECODE(:o, 0, L, S)",
         {"SELECT SUM(X) OVER (PARTITION BY D ORDER BY N DESC NULLS FIRST ROWS UNBOUNDED "
          "PRECEDING) "
          "FROM (SELECT * FROM T ORDER BY f(a, b) NULLS LAST) /* Clausula ORDER BY */ ORDER BY "
          "DECODE(?1, 0, L, S) NULLS LAST"}},
    };
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run lists each row
    // that a changed rule affects.
    for (const RewriteCase &c : cases)
        EXPECT_EQ(rewritten(QString::fromUtf8(c.input)), c.expected) << c.rule;
}

// Texts ordered in Brazilian Portuguese for the tests that set it, by code points again after.
struct BrazilianTextOrder
{
    // The text order is set outside any connection and changes what later calls of sqlite::rewrite
    // produce. Tying it to the life of an object means that the destructor puts it back even when
    // an ASSERT leaves the test early; otherwise the COLLATE clauses would turn up in the expected
    // texts of other tests.
    BrazilianTextOrder() { sqlite::setTextOrder(QStringLiteral("pt-BR")); }
    ~BrazilianTextOrder() { sqlite::setTextOrder(QString()); }
};

// With a language set, the ORDER BY rule adds the collation as well as the NULLS clause. The same
// keys without a language are covered by the table above, where no COLLATE appears.
TEST(SqliteDialect, OrderByKeysSortTextsInTheLanguagesOrder)
{
    // Must live until the loop below has finished, as the rewriting happens there and not where
    // the cases are listed.
    const BrazilianTextOrder order;
    // The collation goes after the whole key and before its direction: B DESC becomes B COLLATE
    // dbe_text_order DESC NULLS FIRST. A column position such as 2 is treated like any other key.
    // A key that already names a collation gets only its NULLS clause, and the words ORDER BY
    // inside a comment start no key list.
    const RewriteCase cases[] = {
        {"every key, before its direction and its NULLS",
         "SELECT * FROM T ORDER BY A, B DESC, C NULLS FIRST, 2",
         {"SELECT * FROM T ORDER BY A COLLATE dbe_text_order NULLS LAST, B COLLATE dbe_text_order "
          "DESC NULLS FIRST, C COLLATE dbe_text_order NULLS FIRST, 2 COLLATE dbe_text_order NULLS "
          "LAST"}},
        {"a key with a collation of its own keeps it",
         "SELECT * FROM T ORDER BY A COLLATE BINARY DESC, \"B\"",
         {"SELECT * FROM T ORDER BY A COLLATE BINARY DESC NULLS FIRST, \"B\" COLLATE "
          "dbe_text_order NULLS LAST"}},
        {"expressions, window and subquery keys, the markers of the lookups",
         "SELECT SUM(X) OVER (PARTITION BY D ORDER BY f(a, b) DESC) FROM (SELECT * FROM T ORDER "
         "BY x || y) /* Clausula ORDER BY */ ORDER BY DECODE(:o, 0, L, S)",
         {"SELECT SUM(X) OVER (PARTITION BY D ORDER BY f(a, b) COLLATE dbe_text_order DESC NULLS "
          "FIRST) FROM (SELECT * FROM T ORDER BY IFNULL(x,'') || IFNULL(y,'') COLLATE "
          "dbe_text_order NULLS LAST) /* Clausula ORDER BY */ ORDER BY DECODE(?1, 0, L, S) "
          "COLLATE dbe_text_order NULLS LAST"}},
        {"GROUP BY and comparisons stay exact",
         "SELECT V FROM T WHERE V = 'a' AND V LIKE 'a%' GROUP BY V",
         {"SELECT V FROM T WHERE V = 'a' AND V LIKE 'a%' GROUP BY V"}},
    };
    for (const RewriteCase &c : cases)
        EXPECT_EQ(rewritten(QString::fromUtf8(c.input)), c.expected) << c.rule;
}

// The statement text may end up in places where a password must not be read, so the role and the
// password have to leave the text and come back as constants of the bindings.
TEST(SqliteDialect, RoleValuesTravelAsBindingsAndNeverInText)
{
    const auto statements = sqlite::rewrite(
        QStringLiteral("SET ROLE zorva_user IDENTIFIED BY \"Se-gredo\""), knownRoutine);
    // The size is asserted before anything is indexed, because reading element 0 of an empty
    // vector would be undefined behaviour instead of a failed test.
    ASSERT_EQ(statements.size(), 1u);
    // Looks for a piece of the password rather than all of it. The hyphen could split Se-gredo
    // into several tokens, and a search for the whole word would miss a leftover half.
    EXPECT_FALSE(statements[0].sql.contains(QLatin1String("gredo")));
    ASSERT_EQ(statements[0].binds.size(), 2u);
    // An unquoted role name is folded to upper case, so zorva_user is bound as ZORVA_USER. The
    // quoted password loses its quotes but keeps its letters as written.
    EXPECT_EQ(statements[0].binds[0].constant.toString(), QStringLiteral("ZORVA_USER"));
    EXPECT_EQ(statements[0].binds[1].constant.toString(), QStringLiteral("Se-gredo"));
}

// These texts have to be refused during rewriting, before any database sees them, and with a
// message that quotes the offending part.
TEST(SqliteDialect, RejectsTextThatCannotMeanAnything)
{
    const struct
    {
        const char *why;
        const char *input;
        // Compared in full. The keyword appears in upper case whatever the statement used: the
        // lower-case timestamp of the third row is reported as TIMESTAMP, while the literal itself
        // is quoted unchanged.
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
            // Reached only when no exception came. It records the failure without leaving the
            // loop, so the remaining rows still run.
            ADD_FAILURE() << c.why;
        } catch (const Error &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.why;
        }
    }
}

// No part of a password reaches a message, whatever it holds; it never splits the statement.
TEST(SqliteDialect, RolePasswordFragmentsNeverReachAMessage)
{
    // An unquoted password with a semicolon or a blank is ambiguous: abc;defgh could be read as a
    // password abc followed by a statement defgh. Each of these forms has to be refused as a
    // whole, alone, followed by another statement or inside a block, and neither half may be
    // quoted in the message.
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
    // Inside quotes the semicolon is plain text, so the same kind of password is accepted here and
    // yields a single statement. The second binding is the password, a;b, without its quotes.
    const auto statements =
        sqlite::rewrite(QStringLiteral("SET ROLE ZORVA_USER IDENTIFIED BY 'a;b';"), knownRoutine);
    ASSERT_EQ(statements.size(), 1u);
    EXPECT_EQ(statements[0].binds[1].constant.toString(), QStringLiteral("a;b"));
}

// Without SYS.SET_ROLE there is nothing that could check the password, so the rewriting must fail
// instead of passing SET ROLE through. The message names the routine that is absent and leaves out
// the value.
TEST(SqliteDialect, SetRoleWithoutTheRoutineFailsWithoutThePassword)
{
    try {
        // The lookup that knows no routine replaces knownRoutine, which does list SYS__SET_ROLE.
        sqlite::rewrite(QStringLiteral("SET ROLE ZORVA_USER IDENTIFIED BY segredo"),
                        [](const QString &) { return false; });
        FAIL();
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("SYS.SET_ROLE")));
        EXPECT_FALSE(e.message().contains(QLatin1String("segredo")));
    }
}

// The routines, the session table and the code table the PostgreSQL dialect knows in these tests.
const bool kPostgresNamesRegistered = [] {
    // Runs while the program's globals are initialised, before main and so before any test. Names
    // are registered with dots here, unlike in knownRoutine, which compares the form with
    // underscores.
    for (const char *routine :
         {"ZORVA.PKG_ZORVA.SET_EMPRESA", "ZORVA.PKG_ZORVA.GET_EMPRESA", "ZORVA.SET_NLS_PARAMETERS",
          "ZORVA.PERMISSAO_EMPRESA", "SYS.SET_ROLE"})
        postgres::registerRoutine(QString::fromLatin1(routine));
    // The column list is SQL text for the definition of the table. A registered session table is
    // addressed through pg_temp, PostgreSQL's schema for the temporary tables of the current
    // session, as the DELETE rows below show.
    postgres::registerSessionTable(QStringLiteral("ZORVA.ZORVA_SESSION"),
                                   QStringLiteral("NAME VARCHAR(60), C_VALUE VARCHAR(200), "
                                                  "N_VALUE NUMERIC"));
    // Being registered is what turns IN (SELECT ... FROM CODIGOS.ESPECIE ...) into =
    // ANY(ARRAY(...)). The same subquery over OUTRA.TABELA keeps its IN.
    postgres::registerCodeTable(QStringLiteral("CODIGOS.ESPECIE"));
    return true;
}();

// Counterpart of rewritten. It passes no lookup, because postgres::rewrite takes the text alone
// and depends on the registrations above.
QStringList rewrittenForPostgres(const QString &text)
{
    QStringList out;
    for (const RewrittenStatement &s : postgres::rewrite(text))
        out << s.sql;
    return out;
}

// Follows the table for SQLite where both dialects share a rule and adds rows for what PostgreSQL
// does differently. Slots are written $1 instead of ?1, and schema names stay real schemas instead
// of becoming a prefix.
TEST(PostgresDialect, RewritesByRule)
{
    // DECODE compares with IS NOT DISTINCT FROM because = yields NULL when a side is NULL, and the
    // NULL branch would not match. Operands of || are cast to text first, since COALESCE of a
    // number with '' would make PostgreSQL read '' as a number. ESCAPE '' switches off the
    // backslash, its default escape in LIKE. Subquery aliases are numbered only where one is
    // added: the subquery named X between two others uses up no number.
    const RewriteCase cases[] = {
        {"anonymous block runs each statement, calls as SELECT; session table",
         "BEGIN ZORVA.PKG_ZORVA.SET_EMPRESA(:empresa); DELETE zorva.zorva_session; END;",
         {"SELECT zorva.pkg_zorva__set_empresa($1)", "DELETE FROM pg_temp.zorva_session"}},
        {"routine without parentheses",
         "BEGIN ZORVA.SET_NLS_PARAMETERS; END;",
         {"SELECT zorva.set_nls_parameters()"}},
        {"NULL statement in a block is skipped", "BEGIN NULL; END;", {}},
        {"function routine in a select, DUAL",
         "SELECT ZORVA.PKG_ZORVA.Get_Empresa EMPRESA FROM dual",
         {"SELECT zorva.pkg_zorva__get_empresa() EMPRESA FROM (SELECT 'X' AS dummy) dual"}},
        {"routine with arguments; a table of the same name stays a table",
         "select codigo_empresa from zorva_fis.empresa join ZORVA.PERMISSAO_EMPRESA p on "
         "zorva.permissao_empresa(empresa.codigo_empresa) = 1",
         {"select codigo_empresa from zorva_fis.empresa join ZORVA.PERMISSAO_EMPRESA p on "
          "zorva.permissao_empresa(empresa.codigo_empresa) = 1"}},
        {"DELETE without FROM",
         "delete ZORVA.ZORVA_SESSION where name like '*BDE*%'",
         {"delete FROM pg_temp.zorva_session where name like '*BDE*%' ESCAPE ''"}},
        {"SYSDATE and USER as values, aliases kept",
         "select SYSDATE Data, user \"USER\", x.user from DUAL d",
         {"select dbe.dbe_sysdate() Data, dbe.dbe_user() \"user\", x.user from (SELECT "
          "'X' AS dummy) d"}},
        {"DATE and TIMESTAMP literals are timestamps to the second",
         "SELECT DATE '2024-02-29', TIMESTAMP '2024-01-02 03:04:05.250'",
         {"SELECT TIMESTAMP '2024-02-29 00:00:00', TIMESTAMP '2024-01-02 03:04:05'"}},
        {"NVL, TRUNC, TO_CHAR, SUBSTR",
         "SELECT NVL(a, 1), trunc(d), to_char(n, '09'), substr(s, 0, 2), x.trunc FROM t x",
         {"SELECT COALESCE(a, 1), dbe.dbe_trunc(d), dbe.dbe_to_char(n, '09'), "
          "dbe.dbe_substr(s, 0, 2), x.trunc FROM t x"}},
        {"IN over a code table: = ANY(ARRAY(...)); NOT IN, other tables and joins stay",
         "SELECT 1 FROM t WHERE a IN (SELECT ID FROM codigos.especie WHERE SEXO = 'M') AND b NOT "
         "IN (SELECT ID FROM CODIGOS.ESPECIE) AND c IN (SELECT ID FROM OUTRA.TABELA) AND d IN "
         "(SELECT E.ID FROM CODIGOS.ESPECIE E, OUTRA.TABELA O WHERE E.ID = O.ID) AND e IN (1, 2)",
         {"SELECT 1 FROM t WHERE a = ANY(ARRAY(SELECT ID FROM codigos.especie WHERE SEXO = 'M')) "
          "AND b NOT IN (SELECT ID FROM CODIGOS.ESPECIE) AND c IN (SELECT ID FROM OUTRA.TABELA) "
          "AND d IN (SELECT E.ID FROM CODIGOS.ESPECIE E, OUTRA.TABELA O WHERE E.ID = O.ID) AND e "
          "IN (1, 2)"}},
        {"DECODE: NULL matches NULL, nested calls inside out",
         "SELECT 1 FROM t ORDER BY DATA, DECODE(:o, 0, LOTE, DECODE(s, NULL, 0, s))",
         {"SELECT 1 FROM t ORDER BY DATA, (CASE WHEN ($1) IS NOT DISTINCT FROM (0) THEN (LOTE) "
          "ELSE ((CASE WHEN (s) IS NOT DISTINCT FROM (NULL) THEN (0) ELSE (s) END)) END)"}},
        {"|| ignores NULL operands, every operand as text",
         "SELECT to_char(codigo_empresa,'09')||' - '|| razao_social, C.DESCRICAO || ' - ' || C.UF",
         {"SELECT COALESCE(CAST(dbe.dbe_to_char(codigo_empresa,'09') AS text),'')||' - '|| "
          "COALESCE(CAST(razao_social AS text),''), COALESCE(CAST(C.DESCRICAO AS text),'') || ' - "
          "' "
          "|| COALESCE(CAST(C.UF AS text),'')"}},
        {"\"NAME\" in capitals reaches the column",
         "SELECT \"CODIGO\", \"Misto\" FROM t",
         {"SELECT \"codigo\", \"Misto\" FROM t"}},
        {"subqueries in FROM get an alias; others keep theirs",
         "SELECT A FROM (SELECT 1 A FROM t), (SELECT 2 B FROM t) X JOIN (SELECT 3 C FROM t) ON 1 = "
         "1 "
         "WHERE A IN (SELECT 1 FROM t) ORDER BY A",
         {"SELECT A FROM (SELECT 1 A FROM t) dbe_subquery_1, (SELECT 2 B FROM t) X JOIN (SELECT 3 "
          "C "
          "FROM t) dbe_subquery_2 ON 1 = 1 WHERE A IN (SELECT 1 FROM t) ORDER BY A"}},
        {"bind variables: one slot per name, not in literals, comments or ::",
         "SELECT :a, ':b', \":c\", x::text, :A, :1 -- :d\n/* :e */",
         {"SELECT $1, ':b', \":c\", x::text, $1, $2 -- :d\n/* :e */"}},
        {"SET ROLE: the password checked by a routine with bound values, then the role taken",
         "SET ROLE ZORVA_USER IDENTIFIED BY segredo",
         {"SELECT sys.set_role($1, $2)", "SET ROLE \"zorva_user\""}},
        {"LIKE without ESCAPE gets ESCAPE '' after its pattern; one with its own keeps it",
         "SELECT 1 FROM t WHERE a LIKE '%' || :p || '%' AND b NOT LIKE upper(c) ESCAPE '!' OR d "
         "LIKE CASE WHEN e THEN 'x' END ORDER BY (f LIKE 'y')",
         {"SELECT 1 FROM t WHERE a LIKE '%' || COALESCE(CAST($1 AS text),'') || '%' ESCAPE '' AND "
          "b NOT LIKE upper((c) COLLATE \"C\") ESCAPE '!' OR d LIKE CASE WHEN e THEN 'x' END "
          "ESCAPE '' ORDER BY "
          "(f LIKE 'y' ESCAPE '')"}},
        {"UPPER and LOWER read their argument in the collation \"C\", nested calls too",
         "SELECT Upper(\"NOME\"), lower(upper(a) || b), upper() FROM t WHERE UPPER(x) LIKE '%A%'",
         {"SELECT Upper((\"nome\") COLLATE \"C\"), lower((COALESCE(CAST(upper((a) COLLATE \"C\") "
          "AS text),'') || COALESCE(CAST(b AS text),'')) COLLATE \"C\"), upper() FROM t WHERE "
          "UPPER((x) COLLATE \"C\") LIKE '%A%' ESCAPE ''"}},
        {"ORDER BY and window functions pass: NULLs sort as the module expects",
         "SELECT SUM(X) OVER (PARTITION BY D ORDER BY N DESC) FROM T ORDER BY A, B DESC",
         {"SELECT SUM(X) OVER (PARTITION BY D ORDER BY N DESC) FROM T ORDER BY A, B DESC"}},
    };
    for (const RewriteCase &c : cases)
        EXPECT_EQ(rewrittenForPostgres(QString::fromUtf8(c.input)), c.expected) << c.rule;
}

// A bind variable whose every use is a whole operand of a comparison with a column is bound as
// the column's type (a whole number travels untyped); any other use keeps the value's type.
TEST(PostgresDialect, BindVariablesComparedWithAColumnTakeItsType)
{
    const struct
    {
        const char *statement;
        // Name and expected flag, in the order in which the slots are given out. The names are in
        // upper case because the bindings carry them so, however the statement spells them.
        std::vector<std::pair<const char *, bool>> binds;
    } cases[] = {
        {"SELECT 1 FROM t WHERE OC.CODIGO = :c AND :d <> t.x AND y BETWEEN :lo AND :hi OR "
         "(\"Z\" >= :z)",
         {{"C", true}, {"D", true}, {"LO", true}, {"HI", true}, {"Z", true}}},
        {"SELECT :a A, 1 FROM t WHERE x = :a", {{"A", false}}},
        {"SELECT 1 FROM t WHERE x = :p + 1 OR z = :q / 2 OR w = -:r",
         {{"P", false}, {"Q", false}, {"R", false}}},
        {"SELECT 1 FROM t WHERE :a = :b AND NULL = :c AND f(x) = :d AND x::int = :e AND :g = f(y)",
         {{"A", false}, {"B", false}, {"C", false}, {"D", false}, {"E", false}, {"G", false}}},
        {"SELECT 1 FROM t WHERE x IN (:a, :b) ORDER BY DECODE(:o, 0, a, b)",
         {{"A", false}, {"B", false}, {"O", false}}},
        {"SELECT 1 FROM t WHERE y BETWEEN :lo + 1 AND :hi AND z BETWEEN 1 AND :top",
         {{"LO", false}, {"HI", false}, {"TOP", true}}},
    };
    for (const auto &c : cases) {
        const std::vector<RewrittenStatement> out =
            postgres::rewrite(QString::fromUtf8(c.statement));
        // Both sizes are asserted before the inner loop, which indexes the two lists with the same
        // k.
        ASSERT_EQ(out.size(), 1u) << c.statement;
        ASSERT_EQ(out[0].binds.size(), c.binds.size()) << c.statement;
        for (size_t k = 0; k < c.binds.size(); ++k) {
            EXPECT_EQ(out[0].binds[k].param, QLatin1String(c.binds[k].first)) << c.statement;
            EXPECT_EQ(out[0].binds[k].comparedWithColumn, c.binds[k].second)
                << c.statement << " " << c.binds[k].first;
        }
    }
}

// Statements that cannot mean anything, and role passwords, fare alike on both dialects.
TEST(PostgresDialect, RefusesAsTheSqliteDialectDoes)
{
    // PostgreSQL has to refuse each of these texts. Where SQLite refuses as well, the messages
    // must be equal, so that an application meets the same error whichever backend it runs on.
    // DECODE(1, 2) has no result to choose, and the PostgreSQL dialect needs one to build its
    // CASE.
    for (const char *text : {"SELECT DATE '2024-13-45'", "BEGIN ZORVA.PKG_X.NADA(1); END;",
                             "BEGIN ZORVA.SET_NLS_PARAMETERS;", "SELECT DECODE(1, 2) FROM t",
                             "SET ROLE ZORVA_USER IDENTIFIED BY abc;defgh"}) {
        // Declared inside the loop so that both start empty for each text. A message left from the
        // previous text would otherwise be compared with the wrong statement.
        QString sqliteMessage, postgresMessage;
        try {
            sqlite::rewrite(QString::fromUtf8(text), knownRoutine);
        } catch (const Error &e) {
            sqliteMessage = e.message();
        }
        try {
            postgres::rewrite(QString::fromUtf8(text));
            ADD_FAILURE() << text;
        } catch (const Error &e) {
            postgresMessage = e.message();
        }
        if (!sqliteMessage.isEmpty()) { // SQLite leaves DECODE's arguments to the function
            EXPECT_EQ(postgresMessage, sqliteMessage) << text;
        }
        EXPECT_FALSE(postgresMessage.contains(QLatin1String("abc"))) << text;
        EXPECT_FALSE(postgresMessage.contains(QLatin1String("defgh"))) << text;
    }
    const auto statements =
        postgres::rewrite(QStringLiteral("SET ROLE x IDENTIFIED BY \"Se;gredo\""));
    // PostgreSQL takes two statements for SET ROLE: first the call that receives role and password
    // as bound values, then SET ROLE itself, which carries only the role. Their order matters, as
    // the check has to come before the role is taken.
    ASSERT_EQ(statements.size(), 2u);
    EXPECT_FALSE(statements[0].sql.contains(QLatin1String("gredo")));
    EXPECT_EQ(statements[0].binds[1].constant.toString(), QStringLiteral("Se;gredo"));
}

// Every rule has its row in the documentation of the dialects.
TEST(Dialects, EveryRuleIsDocumented)
{
    // The variable has to name the root of the source tree. If it is unset the path becomes
    // /docs/sql-dialect.md, the file does not open and the assertion ends the test here.
    QFile doc(qEnvironmentVariable("ZORVA_TEST_SOURCE_DIR") +
              QStringLiteral("/docs/sql-dialect.md"));
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(doc.readAll());
    // A rule name must occur in the document exactly as the dialect spells it, because the search
    // is a plain case-sensitive one. Renaming a rule or adding one therefore means changing the
    // document in the same step.
    for (const QString &rule : sqlite::rewriteRuleNames() + postgres::rewriteRuleNames())
        EXPECT_TRUE(text.contains(rule)) << qPrintable(rule);
}

// Covers the two uses of the lexer separately: collecting the names of bind variables, and cutting
// a text into tokens that can be put together again.
TEST(SqlLexer, FindsParametersOutsideLiteralsCommentsAndCasts)
{
    const struct
    {
        const char *why;
        const char *sql;
        // In order of first appearance and with the spelling of that first use: :Data_Inicio
        // followed by :DATA_INICIO gives the single name Data_Inicio. This differs from the
        // bindings of a rewritten statement, which carry upper-case names.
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
        // Joining the tokens must give back the input to the last character, blanks, comments and
        // unterminated literals included. The dialects promise to leave untouched text as it was,
        // which could not hold if the lexer lost anything.
        EXPECT_EQ(joinTokens(tokenize(QString::fromUtf8(c.sql))), QString::fromUtf8(c.sql))
            << c.why;
    }
}

// The result has one place for the sign in front of the places of the format, so '09' gives three
// characters: 5 becomes a blank and 05, and -5 becomes -05.
TEST(SqliteDialect, NumberFormatOfTheServer)
{
    // A number with too many digits fills the whole width with #, so 105 in '09' gives ### and not
    // a cut number. A 9 leaves a blank for a leading zero and a 0 prints it: 5 in '999' has three
    // blanks before it. Decimals are rounded, 1234.567 to 1,234.57, and FM removes the padding.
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

// Adds nothing to DbeTest. TEST_F takes the name of the fixture class as the name of the suite, so
// the tests at the end of the document that use it are reported as SqliteFunctions.
class SqliteFunctions : public DbeTest
{
};

// The range the dialect puts before TRUNC(column) compared with a period only narrows what the
// comparison keeps: for dates in every form a file may hold (stored, a day alone, with a T, the
// first and last days a database keeps, NULL, numbers) and bounds of every kind (a day, a day
// with a time, a day alone, the last day, NULL, a number, words), every comparison keeps the same
// rows with the range as without it.
TEST(SqliteDialect, ADaysRangeOnATruncatedDateKeepsTheSameRows)
{
    // A bare SQLite connection in memory, without the Database and Query components, so that the
    // plain text and the rewritten one can be run side by side; a Query would rewrite both.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    // Closes the connection on each way out of the test from here on, including a failed ASSERT
    // further down.
    const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> closer(db, sqlite3_close);
    // Has to come before the first prepare: the dbe_day_ functions and the dbe_text handling of
    // dates are not part of SQLite, and a statement that names an unknown function does not
    // compile.
    sqlite::registerDriverFunctions(db, QStringLiteral("T"));
    // The declared type DATE gives the column numeric affinity in SQLite. Date texts do not look
    // like numbers and stay text, while 5 and -1.5 are stored as numbers, so the table holds text,
    // numbers and NULL in one column. Rows are identified by rowid, 1 to 12 in the order listed.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE d (x DATE);"
                           "INSERT INTO d VALUES ('2024-02-28 23:59:59'), ('2024-02-29 00:00:00'), "
                           "('2024-02-29 23:59:59'), ('2024-03-01 00:00:00'), ('2024-02-29'), "
                           "('2024-02-29T08:00:00'), ('2024-12-31 13:00:00'), "
                           "('9999-12-31 23:59:59'), ('0001-01-01 00:00:00'), (NULL), (5), (-1.5)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Runs one statement with the two bounds in slots 1 and 2 and returns the row numbers as text,
    // which makes two results easy to compare and to print. If the statement does not compile the
    // pointer stays null, the step returns no row and the list comes back empty.
    const auto rows = [db](const QString &sql, const QVariant &a, const QVariant &b) {
        sqlite3_stmt *statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr),
                  SQLITE_OK)
            << qPrintable(sql);
        int index = 1;
        // Both bounds are offered to every statement. One that has only ?1 rejects the second
        // binding with a return code that is not looked at, which leaves its first binding as it
        // was.
        for (const QVariant &v : {a, b}) {
            if (v.isNull())
                sqlite3_bind_null(statement, index);
            else if (v.typeId() == QMetaType::Double)
                sqlite3_bind_double(statement, index, v.toDouble());
            else
                sqlite3_bind_text(statement, index, v.toString().toUtf8().constData(), -1,
                                  SQLITE_TRANSIENT);
            ++index;
        }
        QStringList out;
        while (sqlite3_step(statement) == SQLITE_ROW)
            out << QString::number(sqlite3_column_int64(statement, 0));
        // A statement left open would keep sqlite3_close from closing the connection at the end of
        // the test.
        sqlite3_finalize(statement);
        return out;
    };
    const QVariant bounds[] = {QStringLiteral("2024-02-29 00:00:00"),
                               QStringLiteral("2024-02-29 10:00:00"),
                               QStringLiteral("2024-02-29"),
                               QStringLiteral("9999-12-31 00:00:00"),
                               QStringLiteral("0001-01-01 00:00:00"),
                               QVariant(),
                               QVariant(5.0),
                               QStringLiteral("2024"),
                               QStringLiteral("abc")};
    // Six conditions with nine values for each bound give 486 comparisons. Conditions with a
    // single bound are run with the unused one varying too, which only repeats them.
    for (const char *condition : {"trunc(x) BETWEEN :a AND :b", "trunc(x) = :a", "trunc(x) >= :a",
                                  "trunc(x) > :a", "trunc(x) <= :b", "trunc(x) < :b"}) {
        const QString written = QStringLiteral("SELECT rowid FROM d WHERE %1 ORDER BY rowid")
                                    .arg(QLatin1String(condition));
        const QStringList statements = rewritten(written);
        ASSERT_EQ(statements.size(), 1);
        // Makes sure the rule has fired. Without the range the two statements would be the same
        // and the comparison below would hold whatever the dialect did.
        ASSERT_TRUE(statements[0].contains(QLatin1String("dbe_day_"))) << qPrintable(statements[0]);
        // The reference text is made by hand: fixed slots instead of names, and the NULLS LAST
        // that the dialect adds to the sort key. What remains different between the two statements
        // is the range itself.
        QString plain = written;
        plain.replace(QLatin1String(":a"), QLatin1String("?1"))
            .replace(QLatin1String(":b"), QLatin1String("?2"))
            .replace(QLatin1String("ORDER BY rowid"), QLatin1String("ORDER BY rowid NULLS LAST"));
        for (const QVariant &a : bounds) {
            for (const QVariant &b : bounds) {
                // The rewritten text numbers the bounds in the order it meets them.
                const bool upperOnly = !QLatin1String(condition).contains(QLatin1String(":a"));
                // The original comparison still follows the range, so a range that is too wide
                // does no harm. What this can catch is a range that is too narrow and loses a row.
                const QStringList expected = rows(plain, a, b);
                EXPECT_EQ(rows(statements[0], upperOnly ? b : a, b), expected)
                    << condition << " " << qPrintable(a.toString()) << " "
                    << qPrintable(b.toString());
            }
        }
    }
}

// ---- the same statements on both backends -------------------------------------------------

// A database component "Dialect_Test" on a fresh, empty database of the backend, logged on as
// the user "tester".
class DialectOnBothBackends : public ::testing::TestWithParam<Backend>
{
protected:
    // Runs before each test with the backend as its parameter. The test database has to exist
    // before the component, whose SERVER NAME is taken from it.
    void SetUp() override
    {
        db = std::make_unique<TestDatabase>(GetParam());
        // GTEST_SKIP returns from SetUp, and googletest then leaves out the body of the test. The
        // component stays null in that case, so nothing else may rely on it.
        if (!db->available())
            GTEST_SKIP() << qPrintable(db->reason());
        database = std::make_unique<Database>();
        database->setDatabaseName(QStringLiteral("Dialect_Test"));
        database->setParams(
            {QStringLiteral("SERVER NAME=") + db->serverName(QStringLiteral("tester")),
             QStringLiteral("USER NAME=tester")});
    }

    // Finds the component by its database name and not by a pointer, so the Database set up in
    // SetUp has to be alive when the query runs. The caller owns the query and decides between
    // open and exec.
    std::unique_ptr<Query> query(const QString &sql)
    {
        auto q = std::make_unique<Query>();
        q->setDatabaseName(QStringLiteral("Dialect_Test"));
        q->setSql(sql);
        return q;
    }

    // Returns the first column of the first row without asking whether there is one, so it is
    // meant for statements that yield exactly one, such as a SELECT from DUAL or an aggregate.
    Value scalar(const QString &sql)
    {
        auto q = query(sql);
        q->open();
        return q->field(0).value();
    }

    // Members are destroyed in reverse order, so the component goes first and the database it is
    // connected to afterwards. Swapping the two declarations would turn that round.
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<Database> database;
};

// Checks what the rewritten expressions give when a real backend evaluates them, one expected
// value for both. The tables above fix only the text.
TEST_P(DialectOnBothBackends, ExpressionsBehaveAsOnTheServer)
{
    const struct
    {
        const char *why;
        const char *expression;
        // The comparison covers the type as well as the content: whole numbers are expected as
        // qint64, and Value() stands for NULL, as for a DECODE without a match and without a
        // default.
        Value expected;
    } cases[] = {
        {"DECODE first match", "DECODE(1, 0, 'a', 1, 'b', 'c')", QStringLiteral("b")},
        {"DECODE default", "DECODE(7, 0, 'a', 'c')", QStringLiteral("c")},
        {"DECODE no default", "DECODE(7, 0, 'a')", Value()},
        {"DECODE NULL matches NULL", "DECODE(NULL, NULL, 'null', 'other')", QStringLiteral("null")},
        {"DECODE float matches integer", "DECODE(0.0, 0, 'zero', 'other')", QStringLiteral("zero")},
        {"DECODE nested", "DECODE(DECODE(2, 2, 1, 0), 1, 'sim', 'não')", QStringLiteral("sim")},
        {"to_char number", "to_char(7, '09')", QStringLiteral(" 07")},
        {"to_char number that does not fit", "to_char(105, '09')", QStringLiteral("###")},
        {"to_char negative", "to_char(-5, '09')", QStringLiteral("-05")},
        {"to_char date", "to_char(DATE '2024-03-05', 'DD/MM/YYYY')", QStringLiteral("05/03/2024")},
        {"trunc date", "trunc('2024-03-05 17:45:10')",
         dbe::wallClock(QDate(2024, 3, 5), QTime(0, 0))},
        {"trunc timestamp", "trunc(TIMESTAMP '2024-03-05 17:45:10')",
         dbe::wallClock(QDate(2024, 3, 5), QTime(0, 0))},
        {"trunc to the month", "trunc(TIMESTAMP '2024-03-05 17:45:10', 'MM')",
         dbe::wallClock(QDate(2024, 3, 1), QTime(0, 0))},
        {"trunc number", "trunc(-7.9)", qint64(-7)},
        {"date literal", "DATE '2024-02-29'", dbe::wallClock(QDate(2024, 2, 29), QTime(0, 0))},
        {"substr from 0 counts as 1", "substr('açúcar', 0, 3)", QStringLiteral("açú")},
        {"substr from the end", "substr('açúcar', -3)", QStringLiteral("car")},
        {"substr beyond the end is NULL", "substr('abc', 5)", Value()},
        {"|| skips NULL", "NULL || 'a' || NULL", QStringLiteral("a")},
        {"|| nested", "((NULL||'a')||(NULL||'b'))||NULL||upper(NULL||'c')", QStringLiteral("abC")},
        {"|| of a number", "'n' || 12", QStringLiteral("n12")},
        {"NVL", "NVL(NULL, 3)", qint64(3)},
        {"USER upper case", "USER", QStringLiteral("TESTER")},
        {"LIKE is case-sensitive", "CASE WHEN 'abc' LIKE 'A%' THEN 1 ELSE 0 END", qint64(0)},
        {"LIKE: a pattern may end in a backslash", "CASE WHEN 'C:\\' LIKE '%\\' THEN 1 ELSE 0 END",
         qint64(1)},
        {"LIKE: a backslash escapes nothing",
         "CASE WHEN 'a\\xb' LIKE 'a\\_b' AND 'a_b' NOT LIKE 'a\\_b' THEN 1 ELSE 0 END", qint64(1)},
        {"LIKE: an ESCAPE of its own holds",
         "CASE WHEN 'a%b' LIKE 'a!%b' ESCAPE '!' AND 'axb' NOT LIKE 'a!%b' ESCAPE '!' THEN 1 ELSE "
         "0 "
         "END",
         qint64(1)},
        {"LIKE treats * as ordinary",
         "CASE WHEN '*BDE*X' LIKE '*BDE*%' AND 'BDEX' NOT LIKE '*BDE*%' "
         "THEN 1 ELSE 0 END",
         qint64(1)},
        {"subquery without alias", "(SELECT max(v) FROM (SELECT 1 v FROM DUAL))", qint64(1)},
    };
    for (const auto &c : cases) {
        // The expression is put in by a single arg call, so the percent signs of the LIKE patterns
        // are not taken for place markers.
        const Value v =
            scalar(QStringLiteral("SELECT %1 FROM DUAL").arg(QString::fromUtf8(c.expression)));
        EXPECT_EQ(v, c.expected) << c.why;
    }
}

// Texts sort as a Brazilian reads them, the same on both backends, row for row: on SQLite by the
// dialect's collation of every ORDER BY key, on PostgreSQL by the column's ICU collation (as
// the application's schema declares its text columns). Comparisons stay exact.
TEST_P(DialectOnBothBackends, TextsSortInBrazilianOrderAndCompareExactly)
{
    // Concerns the SQLite dialect only. PostgreSQL gets its order from the collation declared on
    // the column below, and its ORDER BY is left as written.
    const BrazilianTextOrder order;
    const struct
    {
        const char *why;
        // Listed out of order on purpose, so that a backend that returned the rows as they were
        // inserted would fail. The texts within a case are all different, which leaves no ties for
        // the two backends to break differently.
        QStringList texts;
        QStringList sorted;
    } cases[] = {
        {"Á, A, Ã and À beside A",
         {"XINGUARA", "ÁGUA BOA", "AGUA BOA", "ÃGUA", "ÀGUA", "AGUAS", "BONITO"},
         {"ÀGUA", "ÃGUA", "AGUA BOA", "ÁGUA BOA", "AGUAS", "BONITO", "XINGUARA"}},
        {"Ç beside C",
         {"CAÇU", "CACU", "CAÇA", "CACÚ", "CAD"},
         {"CAÇA", "CACU", "CACÚ", "CAÇU", "CAD"}},
        {"É beside E",
         {"ÉDEN", "EDEN", "EDENA", "ÉTICA", "F"},
         {"EDEN", "ÉDEN", "EDENA", "ÉTICA", "F"}},
        {"Í beside I", {"ÍNDIO", "INDIO", "IPORÁ", "JATAÍ"}, {"INDIO", "ÍNDIO", "IPORÁ", "JATAÍ"}},
        {"Ó, Ô and Õ beside O",
         {"ÕBIDOS", "ÓBIDOS", "OBIDOS", "ÔBIDOS", "OURO", "PARÁ"},
         {"OBIDOS", "ÓBIDOS", "ÔBIDOS", "ÕBIDOS", "OURO", "PARÁ"}},
        {"Ú beside U", {"ÚNA", "UNA", "UNAÍ", "VARGEM"}, {"UNA", "ÚNA", "UNAÍ", "VARGEM"}},
        {"small letters before capitals, after the letters themselves",
         {"Z", "a", "z", "A", "Água Boa", "água boa", "ÁGUA BOA", "b"},
         {"a", "A", "água boa", "Água Boa", "ÁGUA BOA", "b", "z", "Z"}},
        {"a blank, then a hyphen, then nothing between the words",
         {"JIPARANA", "JI-PARANÁ", "JI PARANÁ", "SÃOJOSÉ", "SÃO JOSÉ DO RIO PRETO", "SÃO JOSÉ"},
         {"JI PARANÁ", "JI-PARANÁ", "JIPARANA", "SÃO JOSÉ", "SÃO JOSÉ DO RIO PRETO", "SÃOJOSÉ"}},
        {"digits before letters",
         {"ABC", "A1", "9 DE JULHO", "123"},
         {"123", "9 DE JULHO", "A1", "ABC"}},
        {"the company list: codes 0 to 99 in code order, then the codes that do not fit",
         {"### - GAMA", " 10 - ALFA", " 02 - ZETA", " 01 - BETA", " 00 - ÔMEGA"},
         {" 00 - ÔMEGA", " 01 - BETA", " 02 - ZETA", " 10 - ALFA", "### - GAMA"}},
    };
    const QString collation =
        GetParam() == Backend::Postgres ? QStringLiteral(" COLLATE \"pt-BR-x-icu\"") : QString();
    for (const auto &c : cases) {
        // Each case creates S afresh and drops it at the end, so the rows of one case do not reach
        // the next.
        query(QStringLiteral("CREATE TEMPORARY TABLE S (V VARCHAR(60)%1)").arg(collation))->exec();
        // The NULL row shows that the collation and the place of NULLs work together: asString
        // gives an empty string for it, expected at the end of the ascending list.
        query(QStringLiteral("INSERT INTO S VALUES (NULL)"))->exec();
        for (const QString &text : c.texts) {
            auto insert = query(QStringLiteral("INSERT INTO S VALUES (:v)"));
            insert->paramByName(QStringLiteral("v")).setAsString(text);
            insert->exec();
        }
        QStringList ascending, descending;
        auto up = query(QStringLiteral("SELECT V FROM S ORDER BY V"));
        for (up->open(); !up->eof(); up->next())
            ascending << up->field(0).asString();
        // Sorts by column position. The dialect puts its collation on that key as well, 1 COLLATE
        // dbe_text_order DESC, and the key has to go on meaning the first column and not the
        // constant 1.
        auto down = query(QStringLiteral("SELECT V AS X FROM S ORDER BY 1 DESC"));
        for (down->open(); !down->eof(); down->next())
            descending << down->field(0).asString();
        EXPECT_EQ(ascending, c.sorted + QStringList{QString()}) << c.why;
        // Descending puts NULL first, so the reversed list must equal the ascending one, NULL at
        // the end included.
        std::reverse(descending.begin(), descending.end());
        EXPECT_EQ(descending, c.sorted + QStringList{QString()}) << c.why;
        query(QStringLiteral("DROP TABLE S"))->exec();
    }

    // Equality, LIKE, GROUP BY, DISTINCT and the letter case of UPPER stay exact.
    query(QStringLiteral("CREATE TEMPORARY TABLE S (V VARCHAR(60)%1)").arg(collation))->exec();
    // Five rows with four different texts, as ÁGUA BOA is there twice. The duplicate is what lets
    // DISTINCT and GROUP BY give 4; if accents or letter case were ignored they would give fewer.
    for (const char *text : {"AGUA BOA", "ÁGUA BOA", "água boa", "Água Boa", "ÁGUA BOA"}) {
        auto insert = query(QStringLiteral("INSERT INTO S VALUES (:v)"));
        insert->paramByName(QStringLiteral("v")).setAsString(QString::fromUtf8(text));
        insert->exec();
    }
    const struct
    {
        const char *why;
        const char *select;
        Value expected;
    } exact[] = {
        {"equality", "SELECT COUNT(*) FROM S WHERE V = 'AGUA BOA'", qint64(1)},
        {"LIKE", "SELECT COUNT(*) FROM S WHERE V LIKE 'AGUA%' OR V LIKE '%boa'", qint64(2)},
        {"DISTINCT", "SELECT COUNT(DISTINCT V) FROM S", qint64(4)},
        {"GROUP BY", "SELECT COUNT(*) FROM (SELECT V FROM S GROUP BY V) G", qint64(4)},
        {"UPPER changes a-z only", "SELECT MAX(UPPER(V)) FROM S WHERE V LIKE 'á%'",
         QStringLiteral("áGUA BOA")},
        {"LOWER changes A-Z only", "SELECT MAX(LOWER(V)) FROM S WHERE V LIKE 'Á%'",
         QStringLiteral("Água boa")},
    };
    for (const auto &c : exact)
        EXPECT_EQ(scalar(QString::fromUtf8(c.select)), c.expected) << c.why;
}

// PostgreSQL sorts this way by itself, and SQLite does so because of the NULLS clauses that the
// dialect adds.
TEST_P(DialectOnBothBackends, NullsSortLastAscendingAndFirstDescending)
{
    const struct
    {
        const char *why;
        const char *select;
        QStringList expected;
    } cases[] = {
        {"ascending", "SELECT V FROM S ORDER BY V", {"a", "b", ""}},
        {"descending", "SELECT V FROM S ORDER BY V DESC", {"", "b", "a"}},
        {"stated", "SELECT V FROM S ORDER BY V NULLS FIRST", {"", "a", "b"}},
        {"window", "SELECT row_number() OVER (ORDER BY V) FROM S ORDER BY V DESC", {"3", "2", "1"}},
    };
    query(QStringLiteral("CREATE TEMPORARY TABLE S (V VARCHAR(1))"))->exec();
    query(QStringLiteral("INSERT INTO S VALUES ('b')"))->exec();
    query(QStringLiteral("INSERT INTO S VALUES (NULL)"))->exec();
    query(QStringLiteral("INSERT INTO S VALUES ('a')"))->exec();
    for (const auto &c : cases) {
        auto q = query(QString::fromUtf8(c.select));
        q->open();
        QStringList seen;
        for (q->first(); !q->eof(); q->next())
            seen << q->field(0).asString();
        EXPECT_EQ(seen, c.expected) << c.why;
    }
}

// A text the backend would read as empty or shorter than it is runs nothing and never crashes.
TEST_P(DialectOnBothBackends, TextsTheBackendReadsAsEmptyRunNothing)
{
    // A character with code 0 ends a text for an interface that takes C strings. The first text
    // would then be empty and the second a valid SELECT 1 with its remainder dropped without
    // notice, so both must raise an error through open and through exec.
    for (const QString &text :
         {QString(QChar(0)) + QStringLiteral("SELECT 1"),
          QStringLiteral("SELECT 1") + QChar(0) + QStringLiteral("; DELETE x")}) {
        auto q = query(text);
        EXPECT_THROW(q->open(), Error);
        EXPECT_THROW(q->exec(), Error);
    }
    // Nothing but blanks, comments or a NULL statement leaves no statement to run, which counts as
    // success for exec and not as an error.
    for (const char *text : {"", "   ", "-- nada", "/* nada */ ;", "BEGIN NULL; END;"}) {
        auto q = query(QString::fromUtf8(text));
        EXPECT_NO_THROW(q->exec()) << text;
    }
    // The stray bracket must make the whole text fail; the SELECT in front of it may not be
    // answered as if it stood alone.
    EXPECT_THROW(query(QStringLiteral("SELECT 1 FROM dual ) SELECT 2"))->open(), Error);
}

TEST_P(DialectOnBothBackends, SysdateIsTheServerClockToTheSecond)
{
    // SYSDATE has no milliseconds and can therefore lie up to a second before the moment it was
    // asked for: at 10:00:00.900 it gives 10:00:00. The extra second on this side allows for that.
    const QDateTime before = wallClockNow().addSecs(-1);
    auto q = query(QStringLiteral("SELECT SYSDATE, SYSDATE Data FROM DUAL"));
    q->open();
    const QDateTime after = wallClockNow().addSecs(1);
    // A column without an alias is named after the text that was written and not after the
    // function put in its place. An alias comes back in upper case, Data as DATA.
    EXPECT_EQ(q->field(0).fieldName(), QStringLiteral("SYSDATE"));
    EXPECT_EQ(q->field(1).fieldName(), QStringLiteral("DATA"));
    EXPECT_EQ(q->field(0).dataType(), FieldType::DateTime);
    const QDateTime now = q->field(1).asDateTime();
    EXPECT_EQ(now.time().msec(), 0);
    EXPECT_TRUE(now >= before && now <= after) << qPrintable(now.toString(Qt::ISODate));
}

// Runs each TEST_P of the fixture once for each backend. The last argument gives the tests their
// suffix, which googletest accepts only if it consists of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, DialectOnBothBackends,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto &info) { return std::string(backendName(info.param)); });

TEST_F(SqliteFunctions, SysdateReadsTheServerClockToTheSecond)
{
    // Three quarters into a second, so that cutting and rounding give different results: 58 is
    // expected, and rounding would give 59.
    const QDateTime fixed(QDate(2023, 12, 31), QTime(23, 59, 58, 750));
    sqlite::setClock([fixed] { return fixed; });
    const Value now = scalar(QStringLiteral("SELECT SYSDATE Data FROM DUAL"));
    // Takes the fixed clock away before the result is checked, so that later tests read the real
    // time again.
    sqlite::setClock(nullptr);
    EXPECT_EQ(now, dbe::wallClock(QDate(2023, 12, 31), QTime(23, 59, 58)));
}

TEST_F(SqliteFunctions, RegisteredRoutinesRunFromBlocksAndSelects)
{
    // Static because the callbacks below capture nothing and can reach it only that way. It stands
    // for the state that one routine sets and the other reads.
    static int lastCompany = 0;
    // Added before the first query of the test. The hook creates both routines on the connection
    // it is handed, and the number after each name is how many arguments the routine takes.
    sqlite::addConnectionHook([](sqlite3 *db, const QStringList &) {
        sqlite::createRoutine(db, QStringLiteral("ZORVA.PKG_TESTE.SET_VALOR"), 1,
                              [](sqlite3_context *ctx, int, sqlite3_value **argv) {
                                  lastCompany = sqlite3_value_int(argv[0]);
                                  // A call in a block is run as a SELECT, so even a routine
                                  // without a result has to give one; NULL serves for that.
                                  sqlite3_result_null(ctx);
                              });
        sqlite::createRoutine(db, QStringLiteral("ZORVA.PKG_TESTE.GET_VALOR"), 0,
                              [](sqlite3_context *ctx, int, sqlite3_value **) {
                                  sqlite3_result_int(ctx, lastCompany);
                              });
    });
    auto q = query(QStringLiteral("BEGIN ZORVA.PKG_TESTE.SET_VALOR(:empresa); END;"));
    // The parameter is found although the block spells it in lower case. The value goes in as the
    // floating-point number 3.0, and sqlite3_value_int converts it to 3 in the routine.
    q->paramByName(QStringLiteral("EMPRESA")).setAsFloat(3);
    q->exec();
    EXPECT_EQ(lastCompany, 3);
    // Written without brackets, as a function without arguments may be. The dialect makes a call
    // of it, while the field keeps the dotted name from the statement.
    auto read = query(QStringLiteral("SELECT ZORVA.PKG_TESTE.GET_VALOR FROM DUAL"));
    read->open();
    EXPECT_EQ(read->field(0).fieldName(), QStringLiteral("ZORVA.PKG_TESTE.GET_VALOR"));
    EXPECT_EQ(read->field(0).asInteger(), 3);
}

} // namespace
