#pragma once

// The tables of the application database, declared once for both backends: each column's kind,
// width and constraints. The SQLite and the PostgreSQL definitions, the checks SQLite needs to
// refuse what PostgreSQL refuses, the upgrade of an older database and the copy from one backend
// to the other all come from this one list.
#include <QString>
#include <QStringList>
#include <vector>

namespace server::schema {

enum class Kind {
    Integer,   // a whole number of 32 bits
    Number,    // a decimal number: `width` digits, `scale` of them after the point
    Text,      // up to `width` characters
    LongText,  // text of any length
    Date,      // the day (stored at midnight)
    Timestamp, // the day and the time, to the second
    Blob,      // bytes (a file)
};

struct Column
{
    const char *name;
    Kind kind;
    int width = 0;
    int scale = 0;
    // NOT NULL, PRIMARY KEY, DEFAULT ...: written the same on both backends.
    const char *constraints = "";
    const char *comment = nullptr;
};

struct Table
{
    const char *schema; // ZORVA_FIN
    const char *name;   // CEP
    const char *comment;
    std::vector<Column> columns;
    const char *primaryKey = nullptr; // a key of several columns: "USUARIO, CODIGO_EMPRESA"
    // The plant's own data (copied by copy-db), as against rows each backend makes itself.
    bool plantData = true;

    QString qualifiedName() const; // ZORVA_FIN.CEP
    QString sqliteName() const;    // ZORVA_FIN__CEP
    QStringList columnNames() const;
    QStringList keyColumns() const; // the primary key's columns; empty when it has none
};

// Every table, in an order where a table comes after those its rows refer to.
const std::vector<Table> &tables();

// The collation of the text columns on PostgreSQL (made by init-db): ICU's Brazilian Portuguese.
inline constexpr const char *kPostgresCollation = "zorva.pt_br";

// SQLite: CREATE TABLE IF NOT EXISTS with a CHECK per rule that SQLite does not enforce by
// itself (widths, kinds of values, ranges, dates), each named after the declaration it holds
// ("CEP VARCHAR(9)"), so that its failure names the column and the rule; `name` replaces the
// table's own name (for a rebuild). PostgreSQL: CREATE TABLE IF NOT EXISTS with the server's
// types, text columns in kPostgresCollation.
QString sqliteCreateTable(const Table &table, const QString &name = QString());
QString postgresCreateTable(const Table &table);

// SQLite keeps dates as text "yyyy-MM-dd hh:mm:ss". Triggers of every table with dates write a
// date given in another form that is a valid date ("2026-01-05", "2026-01-05T07:30") in that form,
// as PostgreSQL reads it into its timestamp.
QString sqliteDateTriggers(const Table &table);

// One rule a value of a SQLite table must keep: its name (the CHECK constraint's) and the
// condition, true or NULL when the value keeps it.
struct Rule
{
    QString column;
    QString name;
    QString condition;
};
std::vector<Rule> sqliteRules(const Table &table);

// PostgreSQL's declaration of a text column (VARCHAR(n) or TEXT, with the collation).
QString postgresTextType(const Column &column);

} // namespace server::schema
