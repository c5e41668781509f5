#pragma once

// The message shown to users for a raw failure text.
#include <QString>

struct sqlite3;

namespace server {

// The raw text with passwords and connection strings masked: "IDENTIFIED BY x",
// "password=x" (and pwd=, senha=) and URIs such as "postgresql://user:pw@host/db".
QString withoutSecrets(const QString &raw);

// The translation of ZORVA__MENSAGEM_ERRO whose pattern matches the raw text first, else a
// readable default made from the raw text; secrets never pass through.
QString errorMessage(sqlite3 *db, const QString &raw);

} // namespace server
