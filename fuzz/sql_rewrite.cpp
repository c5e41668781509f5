// Fuzz target: the SQL lexer, both dialects' rewrites and the sql command's script splitter.
// The lexer must give back its input when its tokens are joined; a rewrite may refuse a text
// (dbe::Error) but never crash or hang; every statement split from a script is a piece of it.
#include "FuzzInput.h"
#include "host/SqlScript.h"
#include "platform/dbe/Error.h"
#include "platform/dbe/SqlLexer.h"
#include "platform/dbe/postgres/PostgresDialect.h"
#include "platform/dbe/sqlite/SqliteDialect.h"
#include "platform/dbe/sqlite/SqliteExtension.h"
#include "server/Server.h"

#include <QSet>

namespace {

// The routines the application database registers, by the names the dialect looks up.
bool isRoutine(const QString &name)
{
    static const QSet<QString> routines = [] {
        QSet<QString> names;
        for (const char *dotted :
             {"ZORVA.PKG_ZORVA.SET_EMPRESA", "ZORVA.PKG_ZORVA.GET_EMPRESA",
              "ZORVA.PERMISSAO_EMPRESA", "ZORVA.PKG_ERRO.MENSAGEM_ERRO",
              "ZORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA",
              "ZORVA.SET_NLS_PARAMETERS", "ZORVA.NLS_PARAMETER", "SYS.SET_ROLE"})
            names.insert(dbe::sqlite::objectName(QString::fromLatin1(dotted)));
        return names;
    }();
    return routines.contains(name.toUpper());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const QString sql = input.restText();

    const std::vector<dbe::Token> tokens = dbe::tokenize(sql);
    if (dbe::joinTokens(tokens) != sql)
        fuzz::fail("the joined tokens differ from the text", sql);
    for (const dbe::Token &token : tokens)
        if (token.text.isEmpty())
            fuzz::fail("an empty token", sql);
    dbe::bindVariableNames(sql);

    // The application's schemas and routines, as every connection of the module sees them.
    static const bool registered = (server::registerRoutines(), true);
    (void)registered;
    try {
        for (const dbe::RewrittenStatement &statement : dbe::sqlite::rewrite(sql, isRoutine)) {
            // Every ?N of the rewritten text has its slot (when the text brought none of its own).
            if (sql.contains(u'?'))
                continue;
            const std::vector<dbe::Token> out = dbe::tokenize(statement.sql);
            for (size_t k = 0; k + 1 < out.size(); ++k)
                if (out[k].isOp("?") && out[k + 1].kind == dbe::Token::Number &&
                    out[k + 1].text.toULongLong() > statement.binds.size())
                    fuzz::fail("a bind variable without a slot", sql + "\n->\n" + statement.sql);
        }
    } catch (const dbe::Error &) {
    }
    try {
        dbe::postgres::rewrite(sql);
    } catch (const dbe::Error &) {
    }

    const int lines = int(sql.count(u'\n')) + 1;
    for (const host::ScriptStatement &statement : host::splitScript(sql)) {
        // A block is its text up to END, trimmed, and the ';' that ends it, which may stand on a
        // line of its own.
        const QString piece =
            statement.text.endsWith(u';') ? statement.text.chopped(1) : statement.text;
        if (piece.isEmpty() || !sql.contains(piece))
            fuzz::fail("a statement that is not a piece of the script", statement.text);
        if (statement.line < 1 || statement.line > lines)
            fuzz::fail("a statement outside the script's lines", QString::number(statement.line));
        host::transactionStatement(statement);
        host::readsOnly(statement);
    }
    return 0;
}
