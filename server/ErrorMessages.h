#pragma once

// The message shown to users for a raw failure text, and the translation rows the database
// ships with.
#include "dbe/Secrets.h"

#include <QString>
#include <span>

struct sqlite3;

namespace server {

// The raw text with passwords and connection strings masked: "IDENTIFIED BY x",
// "password=x" (and pwd=, senha=) and URIs such as "postgresql://user:pw@host/db".
using dbe::withoutSecrets;

// A row of ZORVA.MENSAGEM_ERRO: PADRAO, a regular expression matched case-insensitively against
// the raw text, and MENSAGEM, where "%1" takes the first group that took part in the match.
struct MessageRow
{
    int id;
    const char *pattern;
    const char *message;
};

// The rows a new database gets, in ID order (the order they are tried in). Every backend's
// database is filled from these.
std::span<const MessageRow> shippedMessageRows();

// Adds the shipped rows that are missing from ZORVA__MENSAGEM_ERRO; rows already there (perhaps
// edited) stay as they are.
void insertMessageRows(sqlite3 *db);

// The translation of ZORVA__MENSAGEM_ERRO whose pattern matches the raw text first, else a
// readable default made from the raw text; secrets never pass through. When the table cannot
// be read (the database is locked, the table is missing) the shipped rows translate.
QString errorMessage(sqlite3 *db, const QString &raw);

} // namespace server
