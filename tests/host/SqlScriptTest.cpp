// Splitting SQL scripts into statements, and what the sql command looks for in them.
#include "host/SqlScript.h"

#include <gtest/gtest.h>

namespace {

// One script with the statements splitScript should cut from it; texts and lines are parallel
// lists, so entry i of each describes the same statement.
struct SplitCase
{
    // Becomes part of the gtest test name, so it must be unique in the table and hold only letters
    // and digits.
    const char *name;
    QString script;
    QStringList statements;
    // Line of the script, counted from 1, where each statement's own text starts. Skipped comments
    // and blanks still count: in CommentsBlankAndSlashLinesSkipped the SELECT comes after seven
    // lines, so it is 8.
    QList<int> lines;
};

// gtest finds this overload through the argument's type and shows the case name in failures
// instead of a dump of the struct's bytes.
void PrintTo(const SplitCase &c, std::ostream *os)
{
    *os << c.name;
}

// A BEGIN or DECLARE block keeps the semicolon after its END, while plain statements and the
// CREATE TRIGGER lose theirs. BEGIN directly followed by a semicolon opens no block, so COMMIT
// after it stands alone.
const SplitCase kSplitCases[] = {
    {"StatementsOnOneLine",
     "SELECT 1 FROM DUAL; SELECT 2 FROM DUAL;",
     {"SELECT 1 FROM DUAL", "SELECT 2 FROM DUAL"},
     {1, 1}},
    {"OneLineBlockThenStatement",
     "BEGIN X(7); END;\nSELECT 1 FROM DUAL;",
     {"BEGIN X(7); END;", "SELECT 1 FROM DUAL"},
     {1, 2}},
    {"NestedBlocksAndCase",
     "BEGIN\n  BEGIN A; END;\n  UPDATE T SET C = CASE WHEN 1 = 1 THEN 2 END;\nEND;\nDELETE T;",
     {"BEGIN\n  BEGIN A; END;\n  UPDATE T SET C = CASE WHEN 1 = 1 THEN 2 END;\nEND;", "DELETE T"},
     {1, 5}},
    {"DeclareBlock",
     "DECLARE\n  n NUMBER;\nBEGIN\n  n := 1;\nEND;",
     {"DECLARE\n  n NUMBER;\nBEGIN\n  n := 1;\nEND;"},
     {1}},
    {"EndIfAndLoopCloseNoBlock",
     "BEGIN\n  IF a THEN b; END IF;\n  LOOP c; END LOOP;\nEND;\nSELECT 1 FROM DUAL",
     {"BEGIN\n  IF a THEN b; END IF;\n  LOOP c; END LOOP;\nEND;", "SELECT 1 FROM DUAL"},
     {1, 5}},
    {"SemicolonsInTextsAndComments",
     "SELECT 'a;b' AS \"x;y\" -- c;\nFROM DUAL /* d; */;\nSELECT 2 FROM DUAL",
     {"SELECT 'a;b' AS \"x;y\" -- c;\nFROM DUAL /* d; */", "SELECT 2 FROM DUAL"},
     {1, 3}},
    {"CommentsBlankAndSlashLinesSkipped",
     "-- heading\n\nBEGIN\n  A;\nEND;\n/\n\n/* note */ SELECT 1 FROM DUAL;\n;\n",
     {"BEGIN\n  A;\nEND;", "SELECT 1 FROM DUAL"},
     {3, 8}},
    {"TransactionBeginIsAStatement", "BEGIN;\nCOMMIT;", {"BEGIN", "COMMIT"}, {1, 2}},
    {"TriggerBodyStaysWhole",
     "CREATE TRIGGER t AFTER INSERT ON a BEGIN\n  INSERT INTO b VALUES (1);\nEND;\nSELECT 1;",
     {"CREATE TRIGGER t AFTER INSERT ON a BEGIN\n  INSERT INTO b VALUES (1);\nEND", "SELECT 1"},
     {1, 4}},
    {"UnterminatedBlockEndsWithTheScript", "BEGIN\n  A;\n", {"BEGIN\n  A;"}, {1}},
};

class SqlScriptSplit : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(SqlScriptSplit, Statements)
{
    const SplitCase &c = GetParam();
    const QList<host::ScriptStatement> statements = host::splitScript(c.script);
    QStringList texts;
    QList<int> lines;
    for (const host::ScriptStatement &s : statements) {
        texts << s.text;
        lines << s.line;
    }
    // Whole lists are compared, so a missing or extra statement fails as well as a wrong text.
    EXPECT_EQ(texts, c.statements);
    EXPECT_EQ(lines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, SqlScriptSplit, ::testing::ValuesIn(kSplitCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SqlScript, TransactionStatementsAndReadOnlyQueries)
{
    const struct
    {
        const char *text;
        // Expected in upper case even when the script has lower case. ROLLBACK TO a counts as
        // none, since it only returns to a savepoint and leaves the transaction open.
        const char *transaction; // "" for none
        // Line in the script, not in the statement: COMMIT on the third line of a block starting
        // at 10 gives 10 + 2 = 12. It is 0 when nothing is found.
        int line;
        // The first word does not settle it: WITH may lead to a SELECT or an INSERT.
        bool readsOnly;
    } cases[] = {
        {"COMMIT", "COMMIT", 10, false},
        {"commit work", "COMMIT WORK", 10, false},
        {"END TRANSACTION", "END TRANSACTION", 10, false},
        {"ROLLBACK", "ROLLBACK", 10, false},
        {"ROLLBACK TO a", "", 0, false},
        {"BEGIN IMMEDIATE", "BEGIN IMMEDIATE", 10, false},
        {"BEGIN\n  A;\n  COMMIT;\nEND;", "COMMIT", 12, false},
        {"BEGIN\n  IF a THEN\n    ROLLBACK;\n  END IF;\nEND;", "ROLLBACK", 12, false},
        {"BEGIN\n  A;\nEND;", "", 0, false},
        {"SELECT commit_date, \"END\" FROM t", "", 0, true},
        {"WITH a AS (SELECT 1) SELECT * FROM a", "", 0, true},
        {"WITH a AS (SELECT 1) INSERT INTO t SELECT * FROM a", "", 0, false},
        {"INSERT INTO t VALUES (1)", "", 0, false},
    };
    for (const auto &c : cases) {
        // Starting at 10 rather than 1 shows whether the statement's own position is added to the
        // result.
        const host::ScriptStatement statement{QString::fromUtf8(c.text), 10};
        const auto found = host::transactionStatement(statement);
        EXPECT_EQ(found ? found->text : QString(), QString::fromUtf8(c.transaction)) << c.text;
        EXPECT_EQ(found ? found->line : 0, c.line) << c.text;
        EXPECT_EQ(host::readsOnly(statement), c.readsOnly) << c.text;
    }
}

} // namespace
