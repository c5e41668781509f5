// The application's tables, declared once, and their definitions on SQLite and PostgreSQL.
#include "Tables.h"

#include <functional>

namespace server::schema {

namespace {

using K = Kind;

// Widths hold real Brazilian data: a postal code written "NNNNN-NNN" as often as "NNNNNNNN"; a
// CNPJ written "NN.NNN.NNN/NNNN-NN" (a CPF, "NNN.NNN.NNN-NN", is shorter); names of companies
// and producers as long as the federal registry keeps them (150), trade names (60) as long as
// invoices carry them.
const std::vector<Table> kTables = {
    {"ZORVA_FIS",
     "EMPRESA",
     "Companies of the group.",
     {{"CODIGO_EMPRESA", K::Integer, 0, 0, "PRIMARY KEY"},
      {"RAZAO_SOCIAL", K::Text, 150},
      {"NOME_FANTASIA", K::Text, 60},
      {"CNPJ", K::Text, 18},
      {"LOGOTIPO", K::Blob, 0, 0, "", "a bitmap file"},
      {"SIF", K::Text, 10, 0, "", "federal inspection number"}}},
    {"ZORVA",
     "PERMISSAO_EMPRESA",
     "Companies a database user may see (zorva.permissao_empresa).",
     {{"USUARIO", K::Text, 30, 0, "NOT NULL", "database user, upper case"},
      {"CODIGO_EMPRESA", K::Integer, 0, 0, "NOT NULL"}},
     "USUARIO, CODIGO_EMPRESA"},
    {"ZORVA_FIN",
     "CIDADE",
     "Towns.",
     {{"ID_CIDADE", K::Integer, 0, 0, "PRIMARY KEY"},
      {"DESCRICAO", K::Text, 60},
      {"UF", K::Text, 2},
      {"CODIGO_IBGE", K::Integer}}},
    {"ZORVA_FIN",
     "CEP",
     "Postal codes and their towns.",
     {{"CEP", K::Text, 9, 0, "PRIMARY KEY", "NNNNNNNN or NNNNN-NNN"},
      {"CODIGO_CIDADE", K::Integer},
      {"LOGRADOURO", K::Text, 100}}},
    {"ZORVA_VEN",
     "ENTIDADE",
     "Business partners: producers.",
     {{"ID_ENTIDADE", K::Integer, 0, 0, "PRIMARY KEY"},
      {"NOME", K::Text, 150},
      {"FANTASIA", K::Text, 60},
      {"CPF_CNPJ", K::Text, 18}}},
    {"ZORVA_PEC",
     "PROPRIEDADE_RURAL",
     "Rural properties of the producers.",
     {{"ID_PROPRIEDADE_RURAL", K::Integer, 0, 0, "PRIMARY KEY"},
      {"ID_ENTIDADE", K::Integer},
      {"DESCRICAO", K::Text, 100},
      {"CEP", K::Text, 9}}},
    {"ZORVA_PEC",
     "ESPECIE_GADO",
     "Cattle species.",
     {{"ID_ESPECIE_GADO", K::Integer, 0, 0, "PRIMARY KEY"},
      {"DESCRICAO", K::Text, 40},
      {"SEXO", K::Text, 1, 0, "", "'M' or 'F'"}}},
    {"ZORVA_PEC",
     "TIPIFICACAO_GADO",
     "Typifications of slaughtered heads.",
     {{"ID_TIPIFICACAO_GADO", K::Integer, 0, 0, "PRIMARY KEY"},
      {"DESCRICAO", K::Text, 60},
      {"GRAXARIA", K::Integer, 0, 0, "DEFAULT 0", "1: the head goes to rendering"}}},
    {"ZORVA_PEC",
     "ORDEM_COMPRA_GADO",
     "Cattle purchase orders.",
     {{"ID_ORDEM_COMPRA_GADO", K::Integer, 0, 0, "PRIMARY KEY"},
      {"CODIGO_EMPRESA", K::Integer},
      {"DATA", K::Date}}},
    {"ZORVA_PEC",
     "NOTA_FISCAL_PRODUTOR",
     "Producers' invoices of a purchase order.",
     {{"ID_NOTA_FISCAL_PRODUTOR", K::Integer, 0, 0, "PRIMARY KEY"},
      {"ID_ORDEM_COMPRA_GADO", K::Integer},
      {"ID_PROPRIEDADE_RURAL", K::Integer},
      {"NUMERO", K::Integer},
      {"DATA_EMISSAO", K::Date}}},
    {"ZORVA_PEC",
     "LOTE_ABATE",
     "Slaughter lots.",
     {{"ID_LOTE_ABATE", K::Integer, 0, 0, "PRIMARY KEY"},
      {"ID_ORDEM_COMPRA_GADO", K::Integer},
      {"DATA", K::Date, 0, 0, "", "the lot's day"},
      {"DATA_INICIO", K::Timestamp, 0, 0, "", "start of slaughter"},
      {"NUMERO_LOTE", K::Integer},
      {"SEQUENCIA", K::Integer, 0, 0, "", "slaughter sequence of the day"},
      {"SITUACAO_LOTE", K::Text, 1, 0, "DEFAULT 'A'", "'A' open, 'C' closed"},
      {"QTDE_GRAXA_BOI", K::Integer, 0, 0, "", "the lot's own rendering counts, when given"},
      {"QTDE_GRAXA_VACA", K::Integer},
      {"ID_ESPECIE_GRAXA_MACHO", K::Integer}}},
    {"ZORVA_PEC",
     "CARCACA_PESAGEM",
     "Carcass weighings, one per head.",
     {{"ID_CARCACA_PESAGEM", K::Integer, 0, 0, "PRIMARY KEY"},
      {"ID_LOTE_ABATE", K::Integer},
      {"ID_ESPECIE_GADO", K::Integer},
      {"PESO1", K::Number, 12, 3, "", "half carcasses, kg"},
      {"PESO2", K::Number, 12, 3},
      {"DATA_PESAGEM", K::Timestamp}}},
    {"ZORVA_PEC",
     "REGISTRO_ABATE",
     "Slaughter records, one per head.",
     {{"ID_REGISTRO_ABATE", K::Integer, 0, 0, "PRIMARY KEY"},
      {"ID_LOTE_ABATE", K::Integer},
      {"ID_TIPIFICACAO", K::Integer},
      {"ID_ESPECIE", K::Integer}}},
    {"ZORVA_PEC",
     "ACERTO",
     "Settlements of purchase orders.",
     {{"ID_ACERTO", K::Integer, 0, 0, "PRIMARY KEY"},
      {"ID_ORDEM_COMPRA_GADO", K::Integer},
      {"DATA", K::Date},
      {"CANCELADO", K::Integer, 0, 0, "DEFAULT 0"},
      {"ID_PROPRIEDADE_RURAL", K::Integer}}},
    {"ZORVA_PEC",
     "ACERTO_LOTE",
     "The lots of a settlement.",
     {{"ID_ACERTO", K::Integer, 0, 0, "NOT NULL"}, {"ID_LOTE_ABATE", K::Integer, 0, 0, "NOT NULL"}},
     "ID_ACERTO, ID_LOTE_ABATE"},
    {"ZORVA_FIS",
     "INCONSISTENCIA_CONTABILIZACAO",
     "Recorded accounting inconsistencies (ZORVA_FIS.PKG_INCONSISTENCIA_CONTABIL).",
     {{"CODIGO_EMPRESA", K::Integer},
      {"DATA", K::Date},
      {"CHAVE", K::Integer},
      {"ESPECIE", K::Text, 40},
      {"DOCUMENTO", K::Text, 40},
      {"DESCRICAO_ERRO", K::LongText}}},
    {"ZORVA",
     "MENSAGEM_ERRO",
     "Messages shown for raw failure texts (ZORVA.PKG_ERRO.MENSAGEM_ERRO). PADRAO is a regular "
     "expression matched case-insensitively against the raw text; rows are tried in ID order and "
     "\"%1\" in MENSAGEM takes the first group that took part in the match.",
     {{"ID", K::Integer, 0, 0, "PRIMARY KEY"},
      {"PADRAO", K::Text, 400, 0, "NOT NULL"},
      {"MENSAGEM", K::Text, 400, 0, "NOT NULL"}},
     nullptr,
     false},
};

// The SQL quotes are part of the string, so it goes into a strftime call as a finished literal.
// Its percent signs are followed by letters, not digits, so QString::arg does not take them for
// place markers.
constexpr const char *kDateTimeFormat = "'%Y-%m-%d %H:%M:%S'";

bool isDate(Kind kind)
{
    return kind == Kind::Date || kind == Kind::Timestamp;
}

// SQLite does not enforce the widths written here. The text sets the column's affinity and is also
// part of the rule names made in sqliteRules, so a changed spelling renames the CHECK constraints.
// INTEGER must stay exactly that word: only then does SQLite make an INTEGER PRIMARY KEY column
// the rowid.
QString sqliteType(const Column &c)
{
    switch (c.kind) {
    case Kind::Integer:
        return QStringLiteral("INTEGER");
    case Kind::Number:
        return c.width ? QStringLiteral("NUMBER(%1,%2)").arg(c.width).arg(c.scale)
                       : QStringLiteral("NUMBER");
    case Kind::Text:
        return QStringLiteral("VARCHAR(%1)").arg(c.width);
    case Kind::LongText:
        return QStringLiteral("TEXT");
    case Kind::Date:
        return QStringLiteral("DATE");
    case Kind::Timestamp:
        return QStringLiteral("TIMESTAMP");
    case Kind::Blob:
        return QStringLiteral("BLOB");
    }
    return {};
}

QString postgresType(const Column &c)
{
    switch (c.kind) {
    case Kind::Integer:
        return QStringLiteral("INTEGER");
    case Kind::Number:
        return c.width ? QStringLiteral("NUMERIC(%1,%2)").arg(c.width).arg(c.scale)
                       : QStringLiteral("NUMERIC");
    case Kind::Text:
    case Kind::LongText:
        return postgresTextType(c);
    // Both kinds share one type: a Date is the midnight of its day, and (0) rounds fractions of a
    // second away.
    case Kind::Date:
    case Kind::Timestamp:
        return QStringLiteral("TIMESTAMP(0)");
    case Kind::Blob:
        return QStringLiteral("BYTEA");
    }
    return {};
}

// Makes an SQL identifier of any text by doubling the quotes inside it. Rule names need this,
// since one like CEP VARCHAR(9) holds a space and parentheses.
QString quoted(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

// The lines of a CREATE TABLE: the columns (with `extra` after each declaration), the key.
QString createTable(const Table &table, const QString &name,
                    const std::function<QString(const Column &)> &declaration)
{
    // Both values go into one arg call, which fills the markers in a single pass. The comment of
    // MENSAGEM_ERRO itself contains "%1"; with two chained calls the table name would land inside
    // that comment and %2 would stay unfilled. The comment must also be a single line, because
    // "--" ends at the line break.
    QString sql = QStringLiteral("-- %1\nCREATE TABLE IF NOT EXISTS %2 (\n")
                      .arg(QString::fromUtf8(table.comment), name);
    QStringList lines;
    for (const Column &c : table.columns) {
        QString line = QStringLiteral("    ") + declaration(c);
        if (c.comment)
            line += QStringLiteral(" -- %1").arg(QString::fromUtf8(c.comment));
        lines << line;
    }
    // Added after the columns, so a key of several columns is the last line, the one the loop
    // below leaves without a comma.
    if (table.primaryKey)
        lines << QStringLiteral("    PRIMARY KEY (%1)").arg(QLatin1String(table.primaryKey));
    // A comment ends its line: the comma goes before it.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        // The first " -- " is taken as the start of the comment, so a declaration must not contain
        // that sequence. "CEP VARCHAR(9) -- NNNNNNNN" becomes "CEP VARCHAR(9), -- NNNNNNNN".
        const qsizetype comment = lines[i].indexOf(QLatin1String(" -- "));
        if (comment < 0)
            lines[i] += QLatin1Char(',');
        else
            lines[i].insert(comment, QLatin1Char(','));
    }
    return sql + lines.join(QLatin1Char('\n')) + QStringLiteral("\n);\n");
}

} // namespace

QString Table::qualifiedName() const
{
    return QStringLiteral("%1.%2").arg(QLatin1String(schema), QLatin1String(name));
}

// Two underscores take the place of the dot, which SQLite would read as the name of an attached
// database.
QString Table::sqliteName() const
{
    return QStringLiteral("%1__%2").arg(QLatin1String(schema), QLatin1String(name));
}

QStringList Table::columnNames() const
{
    QStringList names;
    for (const Column &c : columns)
        names << QString::fromLatin1(c.name);
    return names;
}

// A key is declared in one of two places: in primaryKey for several columns, or in the constraints
// of a single column. The split expects exactly a comma and one space, so "USUARIO,
// CODIGO_EMPRESA" gives two names, while a missing space would give one wrong name.
QStringList Table::keyColumns() const
{
    if (primaryKey)
        return QString::fromLatin1(primaryKey).split(QStringLiteral(", "));
    for (const Column &c : columns) {
        if (QByteArray(c.constraints).contains("PRIMARY KEY"))
            return {QString::fromLatin1(c.name)};
    }
    return {};
}

// The list is built during static initialization, so it must not be read from the initializer of a
// global in another source file, which may run earlier. The reference stays valid while the
// program runs.
const std::vector<Table> &tables()
{
    return kTables;
}

// Builds the conditions in the order of the columns. A CHECK fails only when its condition is
// false, so one that comes out NULL lets the value through. Kind and range are separate rules, so
// the name of the failed constraint tells which of the two was broken.
std::vector<Rule> sqliteRules(const Table &table)
{
    std::vector<Rule> rules;
    for (const Column &c : table.columns) {
        const QString name = QString::fromLatin1(c.name);
        const QString declared = name + QLatin1Char(' ') + sqliteType(c);
        switch (c.kind) {
        case Kind::Integer:
            rules.push_back(
                {name, declared, QStringLiteral("typeof(%1) IN ('integer', 'null')").arg(name)});
            // A value of the wrong kind passes here, leaving the rule above as the one to report
            // it. 3000000000 passes the rule above and fails this one.
            rules.push_back({name, declared + QStringLiteral(" range"),
                             QStringLiteral("typeof(%1) <> 'integer' OR %1 BETWEEN -2147483648 "
                                            "AND 2147483647")
                                 .arg(name)});
            break;
        case Kind::Number:
            rules.push_back(
                {name, declared,
                 QStringLiteral("typeof(%1) IN ('integer', 'real', 'null')").arg(name)});
            // Rounds to the scale first, as NUMERIC does, then limits the digits before the point.
            // For NUMBER(12,3) the limit is 1e9: 999999999.999 passes, while 999999999.9996 rounds
            // to 1000000000 and is refused. Without a width there is no limit.
            if (c.width)
                rules.push_back({name, declared + QStringLiteral(" range"),
                                 QStringLiteral("typeof(%1) NOT IN ('integer', 'real') OR "
                                                "abs(round(%1, %2)) < 1e%3")
                                     .arg(name)
                                     .arg(c.scale)
                                     .arg(c.width - c.scale)});
            break;
        case Kind::Text:
            // For text, length counts characters, not bytes: "São Paulo" is 9, though its UTF-8
            // form takes 10. A NULL has a NULL length and passes.
            rules.push_back(
                {name, declared, QStringLiteral("length(%1) <= %2").arg(name).arg(c.width)});
            break;
        // The coalesce matters for text that julianday cannot read: the comparison is then NULL,
        // which a CHECK would accept, so it is turned into 0. A time alone, "07:30", is refused as
        // well, because SQLite gives it the day 2000-01-01, which differs from its first ten
        // characters.
        case Kind::Date:
        case Kind::Timestamp:
            // A text that reads as a day and a time, the day one of the calendar: through the
            // day number, the 30th of February comes back as another day.
            rules.push_back({name, declared,
                             QStringLiteral("%1 IS NULL OR (typeof(%1) = 'text' AND "
                                            "coalesce(date(julianday(%1)) = substr(%1, 1, 10), 0))")
                                 .arg(name)});
            break;
        case Kind::LongText:
        case Kind::Blob:
            break;
        }
    }
    return rules;
}

QString sqliteCreateTable(const Table &table, const QString &name)
{
    const std::vector<Rule> rules = sqliteRules(table);
    // Quoted, as SQLite writes a renamed table's name: a rebuilt table reads as a new one.
    return createTable(
        table, quoted(name.isEmpty() ? table.sqliteName() : name), [&](const Column &c) {
            QString line = QStringLiteral("%1 %2").arg(QLatin1String(c.name), sqliteType(c));
            if (*c.constraints)
                line += QLatin1Char(' ') + QLatin1String(c.constraints);
            // A column carries its own rules after its constraints, for example CEP VARCHAR(9)
            // PRIMARY KEY CONSTRAINT "CEP VARCHAR(9)" CHECK (length(CEP) <= 9). Integer columns,
            // and numbers with a width, get two.
            for (const Rule &rule : rules) {
                if (rule.column == QLatin1String(c.name))
                    line += QStringLiteral(" CONSTRAINT %1 CHECK (%2)")
                                .arg(quoted(rule.name), rule.condition);
            }
            return line;
        });
}

// The collation is part of the type text, so it can follow both a column name in CREATE TABLE and
// the TYPE keyword in ALTER COLUMN. The collation has to exist before either statement runs.
QString postgresTextType(const Column &c)
{
    return (c.kind == Kind::Text ? QStringLiteral("VARCHAR(%1)").arg(c.width)
                                 : QStringLiteral("TEXT")) +
           QStringLiteral(" COLLATE ") + QLatin1String(kPostgresCollation);
}

// No CHECK is added, since the server's types enforce widths and ranges themselves. Names are
// written in lower case, the form to which PostgreSQL folds unquoted names.
QString postgresCreateTable(const Table &table)
{
    return createTable(table, table.qualifiedName().toLower(), [](const Column &c) {
        QString line =
            QStringLiteral("%1 %2").arg(QString::fromLatin1(c.name).toLower(), postgresType(c));
        if (*c.constraints)
            line += QLatin1Char(' ') + QLatin1String(c.constraints);
        return line;
    });
}

// Returns one trigger for inserts and one for updates of the date columns, or an empty string for
// a table without dates. Both are attached to the table's own name, not to a replacement name
// given to sqliteCreateTable.
QString sqliteDateTriggers(const Table &table)
{
    QStringList dates;
    for (const Column &c : table.columns) {
        if (isDate(c.kind))
            dates << QString::fromLatin1(c.name);
    }
    if (dates.isEmpty())
        return {};
    QStringList differs, sets;
    for (const QString &d : dates) {
        // True only for a readable date in another form: "2026-01-05" differs from "2026-01-05
        // 00:00:00". With NULL the comparison is NULL, which does not fire the trigger. Once
        // rewritten, the value equals its formatted form, so the UPDATE inside a trigger cannot
        // set off an endless chain.
        differs << QStringLiteral("NEW.%1 <> strftime(%2, NEW.%1)")
                       .arg(d, QLatin1String(kDateTimeFormat));
        // When one date differs, the row's dates are all written again; those already in form, and
        // the NULL ones, keep their value.
        sets << QStringLiteral("%1 = strftime(%2, %1)").arg(d, QLatin1String(kDateTimeFormat));
    }
    const QString name = table.sqliteName();
    QString sql;
    // AFTER, because the row must already exist for the UPDATE to find it by rowid, so these
    // tables cannot be made WITHOUT ROWID. UPDATE OF keeps changes to other columns from firing
    // the second trigger.
    for (const auto &[suffix, event] :
         {std::pair{QStringLiteral("INSERIDAS"), QStringLiteral("INSERT")},
          std::pair{QStringLiteral("ALTERADAS"),
                    QStringLiteral("UPDATE OF ") + dates.join(QStringLiteral(", "))}})
        sql += QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1__DATAS_%2 AFTER %3 ON %1\n"
                              "WHEN %4\n"
                              "BEGIN\n"
                              "    UPDATE %1 SET %5 WHERE rowid = NEW.rowid;\n"
                              "END;\n")
                   .arg(name, suffix, event, differs.join(QStringLiteral(" OR ")),
                        sets.join(QStringLiteral(", ")));
    return sql;
}

} // namespace server::schema
