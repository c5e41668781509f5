/*
 * Wraps sqlite3 so that a failed open, prepare or step arrives as std::runtime_error carrying
 * SQLite's own message. A Statement borrows the raw handle of a Connection and must be destroyed
 * before it. The usual path is bind, step, read the columns of the current row, then reset before
 * binding again; execute runs that loop where the rows do not matter. Null strings and byte arrays
 * stand for SQL NULL in both directions.
 */
#include "Sqlite.h"

#include <stdexcept>

namespace server {

void throwSqlite(sqlite3 *db, const QString &what)
{
    const QString detail =
        db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
    throw std::runtime_error(QStringLiteral("%1: %2").arg(what, detail).toStdString());
}

void execSql(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        throw std::runtime_error(message.toStdString());
    }
}

Connection::Connection(const QString &path, bool create)
{
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr) != SQLITE_OK) {
        const QString detail = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
        // sqlite3_open_v2 usually yields a handle even when it fails, and the destructor does not
        // run after a throwing constructor, so the handle is closed here, once its message is
        // copied.
        sqlite3_close(m_db);
        m_db = nullptr;
        throw std::runtime_error(
            QStringLiteral("cannot open database '%1': %2").arg(path, detail).toStdString());
    }
    sqlite3_busy_timeout(m_db, 5000);
    sqlite3_extended_result_codes(m_db, 1);
}

Connection::~Connection()
{
    sqlite3_close(m_db);
}

Statement::Statement(sqlite3 *db, const char *sql) : m_db(db)
{
    if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
        throwSqlite(db, QStringLiteral("cannot prepare \"%1\"").arg(QString::fromUtf8(sql)));
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

Statement &Statement::bind(int index, qint64 value)
{
    sqlite3_bind_int64(m_stmt, index, value);
    return *this;
}

Statement &Statement::bind(int index, double value)
{
    sqlite3_bind_double(m_stmt, index, value);
    return *this;
}

Statement &Statement::bind(int index, const QString &value)
{
    if (value.isNull())
        return bindNull(index);
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy, since utf8 is gone when this method
    // returns.
    sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement &Statement::bind(int index, const QByteArray &blob)
{
    if (blob.isNull())
        return bindNull(index);
    sqlite3_bind_blob(m_stmt, index, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement &Statement::bindNull(int index)
{
    sqlite3_bind_null(m_stmt, index);
    return *this;
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Ends the failed run; sqlite3_reset reports that run's error again, so throwSqlite still
    // finds the message.
    sqlite3_reset(m_stmt);
    throwSqlite(m_db, QString::fromUtf8(sqlite3_sql(m_stmt)).simplified());
}

// Rows are discarded. When a step throws, the reset below is not reached and the bindings stay.
void Statement::execute()
{
    while (step()) {
    }
    reset();
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

qint64 Statement::columnInt(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

double Statement::columnDouble(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

int Statement::columnType(int column) const
{
    return sqlite3_column_type(m_stmt, column);
}

bool Statement::columnIsNull(int column) const
{
    return columnType(column) == SQLITE_NULL;
}

QString Statement::columnText(int column) const
{
    // The text is fetched before its size: sqlite3_column_bytes then counts the UTF-8 form.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column)) : QString();
}

QByteArray Statement::columnBlob(int column) const
{
    const auto *data = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
    return data ? QByteArray(data, sqlite3_column_bytes(m_stmt, column)) : QByteArray();
}

} // namespace server
