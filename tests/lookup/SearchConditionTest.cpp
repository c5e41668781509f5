// The search-condition builder: predicates, letter-case wrapping, quoting, the marker-line edits,
// the title-click reordering, and typed text that tries to change a statement's structure, run
// against the real database.
#include "LookupFixture.h"

#include "forms/SearchCondition.h"
#include "platform/dbe/Error.h"
#include "platform/dbe/SqlLexer.h"

using namespace lookup;
using lookuptest::LookupFixture;

namespace {

// Checks the SQL text that the search helpers build and edit, first as exact strings and then by
// running it. The table-driven tests give predicate, searchCondition and reorderByColumn one row
// at a time and compare the result to the last space, while the marker-line test edits a single
// statement several times in a row. The last test runs a built condition beside the same search
// with a bound value, taking that value from what predicate returns, and compares rows and tokens.
// Statements travel as lists of lines, which lines makes from UTF-8 literals.
QStringList lines(std::initializer_list<const char *> texts)
{
    QStringList out;
    for (const char *t : texts)
        out << QString::fromUtf8(t);
    return out;
}

} // namespace

TEST(Predicate, OperatorsLiteralsAndTrimming)
{
    // The three words give LIKE with a percent sign on both sides, after or before the value;
    // another operador is copied unchanged in front of the quoted value. Apostrophes are doubled
    // inside the outer pair, so a value of two apostrophes becomes six in a row. A % or _ that was
    // typed is not escaped and still works as a wildcard.
    struct Case
    {
        const char *operador;
        // Blanks and control characters go from both ends before quoting. In the row with \x01 the
        // space after it also ends the hex escape; without it the b of boi would be read as a
        // further hex digit.
        const char *valor;
        const char *expected;
    } cases[] = {
        {"Contendo", "boi", "LIKE '%boi%' "},
        {"Iniciado", "boi", "LIKE 'boi%' "},
        {"Finalizado", "boi", "LIKE '%boi' "},
        {"=", "boi", "= 'boi' "},
        {"<>", "boi", "<> 'boi' "},
        {">=", "10", ">= '10' "},
        // Matched exactly, in its case: anything else is a comparison operator.
        {"contendo", "boi", "contendo 'boi' "},
        {"Contendo", "O'Brien", "LIKE '%O''Brien%' "},
        {"=", "''", "= '''''' "},
        {"Contendo", " \t\x01 boi  \r\n", "LIKE '%boi%' "},
        {"Contendo", "a\tb", "LIKE '%a\tb%' "}, // inner control characters stay
        {"Iniciado", "50%_x", "LIKE '50%_x%' "},
        {"Contendo", "", "LIKE '%%' "},
        {"Finalizado", "São", "LIKE '%São' "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(predicate(QString::fromUtf8(c.operador), QString::fromUtf8(c.valor)),
                  QString::fromUtf8(c.expected))
            << c.operador << " / " << c.valor;
}

// The typed text changes only its letters a-z (or A-Z); in capitals or small letters both
// sides are compared without their accents by the server (ZORVA.SEM_ACENTO), as typed exactly.
TEST(SearchConditionText, LetterCaseChangesOnlyPlainLetters)
{
    // In capitals, "são joão" becomes "SãO JOãO" in the literal, and the server's functions around
    // both sides deal with the ã. AsTyped has no functions around either side.
    struct Case
    {
        LetterCase letterCase;
        // Goes in as a quoted identifier with its own double quotes doubled, so NOME "X" becomes
        // "NOME ""X""".
        const char *column;
        const char *text;
        const char *expected;
    } cases[] = {
        {LetterCase::Upper, "NOME", "são joão",
         "WHERE Upper(ZORVA.SEM_ACENTO(\"NOME\")) LIKE Upper(ZORVA.SEM_ACENTO('%SãO JOãO%')) "},
        {LetterCase::Lower, "NOME", "SÃO JOÃO",
         "WHERE Lower(ZORVA.SEM_ACENTO(\"NOME\")) LIKE Lower(ZORVA.SEM_ACENTO('%sÃo joÃo%')) "},
        {LetterCase::AsTyped, "NOME", "São João", "WHERE \"NOME\" LIKE '%São João%' "},
        {LetterCase::Upper, "NOME \"X\"", "a",
         "WHERE Upper(ZORVA.SEM_ACENTO(\"NOME \"\"X\"\"\")) LIKE Upper(ZORVA.SEM_ACENTO('%A%')) "},
        {LetterCase::Upper, "ID", "ß",
         "WHERE Upper(ZORVA.SEM_ACENTO(\"ID\")) LIKE Upper(ZORVA.SEM_ACENTO('%ß%')) "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(searchCondition(QString::fromUtf8(c.column), QStringLiteral("Contendo"),
                                  QString::fromUtf8(c.text), c.letterCase),
                  QString::fromUtf8(c.expected));
    // Accented letters stay as they are in both directions: à stays small here and À stays capital
    // below. QString::toUpper would change them, and would turn ß into SS.
    EXPECT_EQ(asciiUpper(QStringLiteral("abz-ÀàÿÆæ")), QStringLiteral("ABZ-ÀàÿÆæ"));
    EXPECT_EQ(asciiLower(QStringLiteral("ABZ-ÀàÿÆæ")), QStringLiteral("abz-ÀàÿÆæ"));
}

TEST(MarkerLines, SearchReplacesBetweenMarkersAndOrderingAfterThem)
{
    // Both markers stand on lines of their own, the condition's before the ordering's. Edits are
    // found by these lines, so they must stay in the statement after each edit.
    QStringList sql = lines({"SELECT * FROM (", "SELECT 1 AS A FROM DUAL", ")",
                             "/* Clausula WHERE */", "/* Clausula ORDER BY */"});
    // The second condition comes after the ordering was set: it must take the place of the first
    // one and leave the ordering line alone.
    ASSERT_TRUE(setSearchCondition(sql, QStringLiteral("WHERE \"A\" = '1' ")));
    ASSERT_TRUE(setOrdering(sql, QStringLiteral("ORDER BY \"A\"")));
    ASSERT_TRUE(setSearchCondition(sql, QStringLiteral("WHERE \"A\" = '2' ")));
    EXPECT_EQ(sql, lines({"SELECT * FROM (", "SELECT 1 AS A FROM DUAL", ")", "/* Clausula WHERE */",
                          "WHERE \"A\" = '2' ", "/* Clausula ORDER BY */", "ORDER BY \"A\""}));
    ASSERT_TRUE(setOrdering(sql, QStringLiteral("ORDER BY \"B\"")));
    EXPECT_EQ(sql.mid(4),
              lines({"WHERE \"A\" = '2' ", "/* Clausula ORDER BY */", "ORDER BY \"B\""}));

    // The caller's statement may name the markers itself: the last ones count.
    QStringList nested = lines({"SELECT * FROM (", "SELECT 1 /* Clausula WHERE */ AS A FROM DUAL",
                                ")", "/* Clausula WHERE */", "/* Clausula ORDER BY */"});
    ASSERT_TRUE(setSearchCondition(nested, QStringLiteral("WHERE 1=1")));
    EXPECT_EQ(nested[1], QStringLiteral("SELECT 1 /* Clausula WHERE */ AS A FROM DUAL"));
    EXPECT_EQ(nested[4], QStringLiteral("WHERE 1=1"));

    // With no marker to go by, both edits return false and the list stays as it was.
    QStringList without = lines({"SELECT 1 FROM DUAL"});
    EXPECT_FALSE(setSearchCondition(without, QStringLiteral("WHERE 1=1")));
    EXPECT_FALSE(setOrdering(without, QStringLiteral("ORDER BY 1")));
    EXPECT_EQ(without, lines({"SELECT 1 FROM DUAL"}));
}

// Title clicks on a free-form statement: each row is the statement before the click, the column
// clicked, and the statement after it.
TEST(ReorderByColumn, ClickSequencesAndTheStatementsOwnClauses)
{
    // An ordering that carries the ORDER ASC comment turns to DESC on the next click, and back
    // again, while the caller's plain order by "NOME" is removed with nothing in its place. A
    // where or order by counts as a clause just at the outer level: not in a string, quoted name,
    // comment, parentheses or longer word such as BORDER_BYTE.
    struct Case
    {
        const char *name;
        QStringList before;
        const char *column;
        // Compared exactly, line breaks and spaces included. The ordering line gains one leading
        // space per click, so three clicks in a row give one, two and then three spaces.
        QStringList after;
    } cases[] = {
        {"first click sorts ascending", lines({"select * from T"}), "NOME",
         lines({"select * from T", " order by \"NOME\" ASC /* ORDER ASC */"})},
        {"second click on it sorts descending",
         lines({"select * from T", " order by \"NOME\" ASC /* ORDER ASC */"}), "NOME",
         lines({"select * from T", "  order by \"NOME\" DESC /* ORDER DESC */"})},
        {"third click ascending again",
         lines({"select * from T", "  order by \"NOME\" DESC /* ORDER DESC */"}), "NOME",
         lines({"select * from T", "   order by \"NOME\" ASC /* ORDER ASC */"})},
        {"another column sorts ascending",
         lines({"select * from T", " order by \"NOME\" ASC /* ORDER ASC */"}), "ID",
         lines({"select * from T", "  order by \"ID\" ASC /* ORDER ASC */"})},
        {"condition kept, letter case of the pieces kept",
         lines({"select * from T", "Where Nome like :WordSearch"}), "NOME",
         lines({"select * from T", " where Nome like :WordSearch order by \"NOME\" ASC /* ORDER "
                                   "ASC */"})},
        {"condition and ordering", lines({"select * from T where A = 1", "order by B"}), "A",
         lines({"select * from T  where A = 1 order by \"A\" ASC /* ORDER ASC */"})},
        {"the caller's own ordering by that very column is dropped",
         lines({"select * from T", "order by \"NOME\""}), "NOME", lines({"select * from T"})},
        {"letters of the keywords inside a name", lines({"select NOWHERE_X, BORDER_BYTE from T"}),
         "NOWHERE_X",
         lines({"select NOWHERE_X, BORDER_BYTE from T", " order by \"NOWHERE_X\" ASC /* ORDER "
                                                        "ASC */"})},
        {"keywords inside a string, a quoted name and a comment",
         lines({"select 'where x order by y' AS \"where\" /* order by */ from T -- where",
                "where A = 'order by'"}),
         "A",
         lines({"select 'where x order by y' AS \"where\" /* order by */ from T -- where",
                " where A = 'order by' order by \"A\" ASC /* ORDER ASC */"})},
        {"keywords inside parentheses",
         lines({"select * from (select A from T where A > 0 order by A) X", "where X.A < 9"}), "A",
         lines({"select * from (select A from T where A > 0 order by A) X",
                " where X.A < 9 order by \"A\" ASC /* ORDER ASC */"})},
        {"ORDER and BY on separate lines", lines({"select * from T", "ORDER", "  BY ID DESC"}),
         "ID", lines({"select * from T", " order by \"ID\" ASC /* ORDER ASC */"})},
    };
    for (const Case &c : cases)
        EXPECT_EQ(reorderByColumn(c.before, QString::fromUtf8(c.column)), c.after) << c.name;
}

// Typed text against a real database: every hostile text, with every operator and letter case,
// gives exactly the rows that the same text bound as a parameter gives, the statement keeps its
// token structure (one string literal where the value goes), and the database is unchanged.
class HostileSearchText : public LookupFixture
{
};

TEST_F(HostileSearchText, CannotChangeTheStatement)
{
    // Doubling makes 20000 apostrophes of these inside the literal, a long run in which a single
    // one lost would end the string early.
    const QString tenThousandApostrophes(10000, QLatin1Char('\''));
    // Besides quotes and comment signs, the list holds :WordSearch and ?1, which look like
    // parameters but must stay plain text inside the literal, and 50% and _, whose wildcard
    // meaning must be the same in both queries.
    const QStringList texts = {
        QStringLiteral("' OR '1'='1"),
        QStringLiteral("x' OR 1=1 --"),
        QStringLiteral("'; DROP TABLE LOTE_TESTE; --"),
        QStringLiteral("%' UNION SELECT name, sql, 1, 2 FROM sqlite_master --"),
        QStringLiteral("\\' OR 1=1 /*"),
        QStringLiteral("*/ OR 1=1 /*"),
        QStringLiteral("\" OR \"\"=\""),
        QStringLiteral(") OR (1=1"),
        QStringLiteral("' || (SELECT COUNT(*) FROM LOTE_TESTE) || '"),
        QStringLiteral(":WordSearch"),
        QStringLiteral("?1"),
        QStringLiteral("O'Brien"),
        QStringLiteral("João"),
        QStringLiteral("''''"),
        QStringLiteral("a\nOR 1=1"),
        QStringLiteral("a'\r\n; DELETE FROM LOTE_TESTE; --"),
        QStringLiteral("’ OR 1=1 --"),
        QStringLiteral("50%"),
        QStringLiteral("_"),
        QStringLiteral("BEGIN DELETE FROM LOTE_TESTE; END;"),
        QStringLiteral("DATE '2024-01-01'"),
        QStringLiteral("SYSDATE"),
        tenThousandApostrophes,
    };
    const char *operators[] = {"Contendo", "Iniciado", "Finalizado", "=", "<",
                               "<=",       ">",        ">=",         "<>"};
    const LetterCase cases[] = {LetterCase::Upper, LetterCase::Lower, LetterCase::AsTyped};
    // The inner select has two columns, which is where the field count of 2 checked below comes
    // from. The condition is added after the alias T, so it filters the outer select.
    const QString base = QStringLiteral("SELECT T.*  FROM (\nSELECT ID_ENTIDADE, NOME FROM "
                                        "ZORVA_VEN.ENTIDADE\n) T ");
    // Read before the first search, to be compared after the last one; several texts name this
    // table in a DELETE or DROP.
    const QStringList before = column(QStringLiteral("SELECT COUNT(*) FROM LOTE_TESTE"));

    // 23 texts, 9 operators and 3 letter cases make 621 rounds with two queries in each. The
    // ASSERT checks end the test at the first round that differs.
    for (const QString &text : texts) {
        for (const char *op : operators) {
            for (LetterCase letterCase : cases) {
                const QString condition =
                    searchCondition(QStringLiteral("NOME"), QLatin1String(op), text, letterCase);
                // Cut to 200 characters because the text of apostrophes gives a condition of more
                // than 20000.
                SCOPED_TRACE(condition.left(200).toStdString());

                // The same search with the value bound: what the literal must mean.
                const QString compared =
                    letterCase == LetterCase::Upper   ? "Upper(ZORVA.SEM_ACENTO(%1))"
                    : letterCase == LetterCase::Lower ? "Lower(ZORVA.SEM_ACENTO(%1))"
                                                      : "%1";
                // arg fills the %1 of the wrapper with the column here and with :v below. The
                // typed text does not go through it.
                const QString wrapped = compared.arg(QStringLiteral("\"NOME\""));
                // The bound value needs the same change of plain letters that searchCondition
                // makes, or the two searches would not compare the same text.
                const QString value = letterCase == LetterCase::Upper   ? asciiUpper(text)
                                      : letterCase == LetterCase::Lower ? asciiLower(text)
                                                                        : text;
                const QString literal = predicate(QLatin1String(op), value);
                // The bound value is worked back from predicate's text, so that it has the same
                // wildcards. The first apostrophe is the opening quote, since no operator contains
                // one, and chopped(1) drops the closing space. O'Brien with Contendo, as typed,
                // gives '%O''Brien%' here, %O'Brien% in unquoted and LIKE with its space in
                // comparison.
                const QString pattern = literal.mid(literal.indexOf(u'\'')).chopped(1);
                const QString unquoted =
                    pattern.mid(1).chopped(1).replace(QStringLiteral("''"), QStringLiteral("'"));
                const QString comparison = literal.left(literal.indexOf(u'\''));

                dbe::Query bound;
                bound.setDatabaseName(QStringLiteral("Data_Base"));
                bound.setSql(base + QStringLiteral("WHERE ") + wrapped + u' ' + comparison +
                             compared.arg(QStringLiteral(":v")));
                bound.paramByName(QStringLiteral("v")).setAsString(unquoted);
                bound.open();

                dbe::Query built;
                built.setDatabaseName(QStringLiteral("Data_Base"));
                built.setSql(base + u'\n' + condition);
                built.open();

                // Equal counts come first, so that the loop reads rows that both results have.
                // Neither statement has an ORDER BY, so the IDs are compared in the order the
                // database returns them.
                ASSERT_EQ(built.recordCount(), bound.recordCount());
                ASSERT_EQ(built.fieldCount(), 2);
                for (int row = 0; row < built.recordCount(); ++row)
                    ASSERT_EQ(built.value(row, 0), bound.value(row, 0));

                // One string literal stands where the value goes, and nothing else was added.
                const QString benign = searchCondition(QStringLiteral("NOME"), QLatin1String(op),
                                                       QStringLiteral("x"), letterCase);
                // The harmless text x, with the same operator and letter case, gives the token
                // sequence to match. A text that ended its literal early would add tokens or
                // change their kinds.
                std::vector<dbe::Token> got = dbe::tokenize(condition);
                std::vector<dbe::Token> want = dbe::tokenize(benign);
                ASSERT_EQ(got.size(), want.size());
                for (size_t k = 0; k < got.size(); ++k) {
                    ASSERT_EQ(got[k].kind, want[k].kind);
                    // String tokens hold the typed text and may differ; the others must be equal
                    // to the letter.
                    if (got[k].kind != dbe::Token::String) {
                        ASSERT_EQ(got[k].text, want[k].text);
                    }
                }
            }
        }
    }
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM LOTE_TESTE")), before);
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM ZORVA_VEN.ENTIDADE")),
              QStringList{QStringLiteral("6")});
}
