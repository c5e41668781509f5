#pragma once

// What the SQLite driver offers to code that supplies server routines on SQLite connections.

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;

namespace dbe::sqlite {

// Runs on every SQLite connection the driver opens, after the driver's own set-up, with the
// connection's NAME=value parameter list. A hook that throws fails the log-on.
using ConnectionHook = std::function<void(sqlite3 *db, const QStringList &params)>;
void addConnectionHook(ConnectionHook hook);

// Makes SCHEMA.TABLE of this schema name the table SCHEMA__TABLE of the one file (see
// objectName); names of other schemas pass unchanged. The application registers its schemas once,
// before it runs statements.
void registerSchema(const QString &schema);
QSet<QString> registeredSchemas(); // upper case

using RoutineFunction = void (*)(sqlite3_context *, int, sqlite3_value **);

// Registers a server routine on one connection under its dotted name
// ("ZORVA.PKG_ZORVA.GET_EMPRESA", "ZORVA.SET_NLS_PARAMETERS", "zorva.permissao_empresa"); the
// dialect then rewrites calls of that name, with or without parentheses, to it. nArgs -1 means any
// number. A deterministic routine (the same arguments always give the same result, whatever the
// session) is evaluated once per statement for constant arguments. Throws dbe::Error.
void createRoutine(sqlite3 *db, const QString &dottedName, int nArgs, RoutineFunction fn,
                   void *userData = nullptr, void (*destroy)(void *) = nullptr,
                   bool deterministic = false);

// Values in and out of routines, as UTF-8 text: a NULL argument reads as a null QString; an error
// result carries the message as the statement's failure text.
QString textArgument(sqlite3_value *value);
void resultText(sqlite3_context *context, const QString &text);
void resultError(sqlite3_context *context, const QString &message);

// The name a schema-qualified object has inside the one SQLite file: the parts, upper case,
// joined with "__" ("zorva_fis.empresa" -> "ZORVA_FIS__EMPRESA").
QString objectName(const QString &qualifiedName);

// The clock that SYSDATE reads, for tests that need a fixed server time (its date and time as
// they read); nullptr restores the system clock.
void setClock(std::function<QDateTime()> clock);
// The server's date and time now, to the second: the local wall clock (DateText.h), as the
// server the module was written for gives its own.
QDateTime serverNow();

// The language whose order ORDER BY gives texts: an ICU locale ("pt-BR"), or empty for the order
// of their code points (the default). The application sets it once, before connections open;
// every connection then has the collation kTextOrderCollation, and the dialect puts it on every
// ORDER BY key that names no collation of its own.
void setTextOrder(const QString &locale);
QString textOrder();
inline constexpr const char *kTextOrderCollation = "dbe_text_order";

// The hooks added so far, in the order they were added (the driver runs them).
std::vector<ConnectionHook> connectionHooks();

// Canonical storage of dates in SQLite: text "yyyy-MM-dd hh:mm:ss" (midnight for plain dates).
inline constexpr const char *kDateTimeFormat = "yyyy-MM-dd hh:mm:ss";

} // namespace dbe::sqlite
