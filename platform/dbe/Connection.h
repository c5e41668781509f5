#pragma once

#include "Error.h"
#include "Value.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace dbe {

// A column of a result: upper-case name and the type the driver detected.
struct Column
{
    QString name;
    FieldType type = FieldType::Unknown;
};

// What one execution gives back: the columns and rows of the last row-returning statement (if
// any) and the number of rows the statements changed. Values already have their column's type.
struct Result
{
    std::vector<Column> columns;
    std::vector<std::vector<Value>> rows;
    qint64 rowsAffected = 0;
};

// How long a statement waits for a lock another connection holds before it fails, on every
// backend (SQLite's busy timeout, PostgreSQL's lock_timeout).
constexpr int kLockWaitMs = 5000;

// Parameter values by upper-case name.
using Bindings = QHash<QString, Value>;

// The rows of a row-returning statement, handed out forward, page by page. The columns are known
// once it exists; values have their column's type.
class Cursor
{
public:
    virtual ~Cursor() = default;
    virtual const std::vector<Column> &columns() const = 0;
    // Appends up to `count` more rows to `rows` (every row left when count < 0). Returns false
    // once the last row has been handed out; the backend's statement is finished by then.
    // Throws dbe::Error.
    virtual bool fetch(int count, std::vector<std::vector<Value>> &rows) = 0;
};

// Rows read ahead of their reader (a statement's first page, the rest of a cursor read at once),
// handed out first and in order; more may be appended meanwhile.
class RowBuffer
{
public:
    RowBuffer() = default;
    explicit RowBuffer(std::vector<std::vector<Value>> rows) : m_rows(std::move(rows)) {}

    void append(std::vector<std::vector<Value>> &&rows)
    {
        for (auto &row : rows)
            m_rows.push_back(std::move(row));
    }
    // Moves up to `wanted` rows to the end of `out`; gives how many of them it had not.
    size_t take(size_t wanted, std::vector<std::vector<Value>> &out)
    {
        const size_t n = std::min(wanted, m_rows.size() - m_next);
        for (size_t i = 0; i < n; ++i)
            out.push_back(std::move(m_rows[m_next++]));
        if (m_next == m_rows.size()) {
            m_rows.clear();
            m_next = 0;
        }
        return wanted - n;
    }
    bool empty() const { return m_next == m_rows.size(); }

private:
    std::vector<std::vector<Value>> m_rows;
    size_t m_next = 0;
};

// The number of rows a Cursor::fetch count asks for.
inline size_t wantedRows(int count)
{
    return count < 0 ? SIZE_MAX : size_t(count);
}

// A cursor over rows already read.
class ResultCursor final : public Cursor
{
public:
    explicit ResultCursor(Result result)
        : m_columns(std::move(result.columns)), m_rows(std::move(result.rows))
    {}
    const std::vector<Column> &columns() const override { return m_columns; }
    bool fetch(int count, std::vector<std::vector<Value>> &rows) override
    {
        m_rows.take(wantedRows(count), rows);
        return !m_rows.empty();
    }

private:
    std::vector<Column> m_columns;
    RowBuffer m_rows;
};

// A failure of a bulk load. `row()` is the place of the row the backend refused, counted from 1
// in the load, when the failure is that row's (a value that does not fit its column, a
// duplicate key, a rule it breaks); 0 when it is not (a full disk, a lost connection).
class BulkLoadError : public Error
{
public:
    BulkLoadError(const Error &cause, qint64 row) : Error(cause), m_row(row) {}
    qint64 row() const { return m_row; }

private:
    qint64 m_row;
};

// Rows written into one table as fast as the backend takes them (the copy of a database):
// PostgreSQL streams them with COPY, SQLite runs one prepared INSERT again for each. Rows may be
// held back until more come; finish() writes the rest. The load writes in the transaction the
// caller began, and a failure leaves that transaction fit only to be rolled back.
class BulkLoad
{
public:
    virtual ~BulkLoad() = default;
    // One row, its values in the order of the load's columns (a null value is NULL, and so is
    // an empty text, as every text the engine binds). Throws BulkLoadError.
    virtual void row(const std::vector<Value> &values) = 0;
    // Writes the rows held back and ends the load. Throws BulkLoadError.
    virtual void finish() = 0;
};

// One open connection to a backend. A driver takes statement text in the module's dialect,
// rewrites what its backend does not speak and runs it; everything above this interface is the
// same for every backend.
class Connection
{
public:
    virtual ~Connection() = default;

    virtual QString backendName() const = 0;
    // The NAME=value parameter list the connection was opened with.
    virtual QStringList params() const = 0;

    // Runs a statement or an anonymous block; rows are collected when the text produces any.
    // A failing block leaves the database as it was before the block. Throws dbe::Error.
    virtual Result execute(const QString &sql, const Bindings &bindings) = 0;

    // Runs a row-returning statement and hands its rows out page by page. By default the
    // statement runs whole (execute) and the cursor hands out what it returned; a driver that can
    // read rows as they come overrides this. Throws dbe::Error.
    virtual std::unique_ptr<Cursor> openCursor(const QString &sql, const Bindings &bindings)
    {
        return std::make_unique<ResultCursor>(execute(sql, bindings));
    }

    // Runs SQL of the server's own (functions with $$ bodies, several statements) unchanged, in
    // one transaction. Only a PostgreSQL connection has it; others throw dbe::Error.
    virtual void runServerScript(const QString &sql);

    // A bulk load of `columns` of `table` (plain names, the table as statements name it:
    // SCHEMA.TABLE), in the caller's transaction. Until it is finished or destroyed, nothing
    // else runs on the connection. Throws dbe::Error.
    virtual std::unique_ptr<BulkLoad> openBulkLoad(const QString &table,
                                                   const QStringList &columns) = 0;

    virtual void begin() = 0;
    // Starts a transaction that only reads, all of it at one moment, taken now: its statements
    // see what was committed before it began and nothing committed after (PostgreSQL:
    // REPEATABLE READ, READ ONLY; SQLite: a read transaction). On PostgreSQL, and on a SQLite
    // file in write-ahead-log mode, other connections go on writing meanwhile; on a SQLite file
    // in rollback-journal mode their commits wait for its end.
    virtual void beginRead() = 0;
    // Starts a transaction that is going to write: takes the write lock now, waiting for it as
    // long as the backend's busy timeout allows, so that a second writer waits for the first
    // instead of failing at its first change.
    virtual void beginWrite() { begin(); }
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // True from begin() to commit() or rollback(), also after a failure that ended the
    // backend's transaction by itself (SQLite rolls a transaction back on a full disk): the
    // caller still has to roll it back, and until then the driver refuses every statement, so
    // that none runs, and commits, outside the transaction its caller thinks it is in.
    virtual bool inTransaction() const = 0;
};

// Opens a connection of one backend to `server` (SERVER NAME of `params`).
using ConnectionOpener = std::unique_ptr<Connection> (*)(const QString &server,
                                                         const QStringList &params);

// The PostgreSQL driver registers its opener when it is loaded: from its own module
// (libzorva_postgres.so beside the engine's library, loaded with the first PostgreSQL
// connection, so a program that only uses SQLite never loads libpq) or linked into a program.
bool registerPostgresDriver(ConnectionOpener opener);

} // namespace dbe
