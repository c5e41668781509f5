/*
 * Holds the process-wide settings of the SQLite driver behind one mutex and wraps the SQLite C
 * calls that routines need. Setters change the shared state; getters return copies, so callers
 * work on a snapshot without the lock. The dialect's rewrite reads the schemas and text order anew
 * for each text, while routines are registered per connection.
 */
#include "SqliteExtension.h"

#include "../DateText.h"
#include "../Error.h"
#include "../SqlRewrite.h"

#include <QDateTime>
#include <mutex>
#include <sqlite3.h>
#include <vector>

namespace dbe::sqlite {

namespace {

struct ExtensionState
{
    std::mutex mutex;
    std::vector<ConnectionHook> hooks;
    QSet<QString> schemas;
    std::function<QDateTime()> clock;
    QString textOrder;
};

ExtensionState &state()
{
    // Built on first use, so a hook or schema can be registered even during static initialisation.
    static ExtensionState s;
    return s;
}

} // namespace

QString textArgument(sqlite3_value *value)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    // The byte count is read after sqlite3_value_text, which may convert the value to UTF-8 and so
    // change its length.
    return text ? QString::fromUtf8(text, sqlite3_value_bytes(value)) : QString();
}

void resultText(sqlite3_context *context, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 dies on return. A null QString
    // gives empty text, not SQL NULL.
    sqlite3_result_text(context, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void resultError(sqlite3_context *context, const QString &message)
{
    const QByteArray utf8 = message.toUtf8();
    sqlite3_result_error(context, utf8.constData(), int(utf8.size()));
}

void addConnectionHook(ConnectionHook hook)
{
    std::lock_guard lock(state().mutex);
    state().hooks.push_back(std::move(hook));
}

void setTextOrder(const QString &locale)
{
    std::lock_guard lock(state().mutex);
    state().textOrder = locale.trimmed();
}

QString textOrder()
{
    std::lock_guard lock(state().mutex);
    return state().textOrder;
}

void registerSchema(const QString &schema)
{
    std::lock_guard lock(state().mutex);
    // Upper case matches the dialect's lookup, which upper-cases the name it tests: " zorva " is
    // kept as "ZORVA".
    state().schemas.insert(schema.trimmed().toUpper());
}

QSet<QString> registeredSchemas()
{
    std::lock_guard lock(state().mutex);
    return state().schemas;
}

std::vector<ConnectionHook> connectionHooks()
{
    std::lock_guard lock(state().mutex);
    return state().hooks;
}

void createRoutine(sqlite3 *db, const QString &dottedName, int nArgs, RoutineFunction fn,
                   void *userData, void (*destroy)(void *), bool deterministic)
{
    const QByteArray name = objectName(dottedName).toUtf8();
    // SQLite calls destroy on userData even when this registration fails, so the caller must not
    // free it after the throw.
    const int rc = sqlite3_create_function_v2(
        db, name.constData(), nArgs,
        SQLITE_UTF8 | (deterministic ? SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS : 0), userData, fn,
        nullptr, nullptr, destroy);
    if (rc != SQLITE_OK)
        throw Error(QStringLiteral("cannot register routine %1: %2")
                        .arg(dottedName, QString::fromUtf8(sqlite3_errmsg(db))));
}

QString objectName(const QString &qualifiedName)
{
    return namePartsOf(qualifiedName).join(QStringLiteral("__"));
}

void setClock(std::function<QDateTime()> clock)
{
    std::lock_guard lock(state().mutex);
    state().clock = std::move(clock);
}

QDateTime serverNow()
{
    std::function<QDateTime()> clock;
    {
        // Copied so that the clock runs unlocked; the mutex is not recursive, and a clock calling
        // textOrder(), say, would otherwise deadlock.
        std::lock_guard lock(state().mutex);
        clock = state().clock;
    }
    const QDateTime now = clock ? wallClock(clock()) : wallClockNow();
    // The server clock counts whole seconds.
    return now.addMSecs(-now.time().msec());
}

} // namespace dbe::sqlite
