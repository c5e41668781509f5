#include "SqliteConnection.h"

#include "../DateText.h"
#include "../Error.h"
#include "../Session.h"
#include "SqliteDialect.h"
#include "SqliteExtension.h"
#include "SqliteFunctions.h"

#include <QFileInfo>
#include <set>
#include <sqlite3.h>
#include <unordered_map>
#include <unordered_set>

namespace dbe::sqlite {

namespace {

QString lastError(sqlite3 *db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// The failure of the statement that just failed on the connection.
//
// A statement is compiled against the connection's copy of the schema, which SQLite reads again
// when another connection has changed the file: at prepare, or at a step of a prepared statement
// (compiled anew). When a name is missing from that copy, SQLite checks the copy against the
// file, and when another connection's lock keeps it from reading the file (after the busy
// timeout) it gives the missing name as it stands, though the name may exist by now: the failure
// is then the lock. Asked without waiting, since the statement has waited already.
Error statementError(sqlite3 *db)
{
    const QString message = lastError(db);
    const bool missingName = message.startsWith(QLatin1String("no such ")) ||
                             message.contains(QLatin1String(" has no column named "));
    if (sqlite3_errcode(db) != SQLITE_ERROR || !missingName)
        return Error(message);
    sqlite3_busy_timeout(db, 0);
    char *lockMessage = nullptr;
    const int rc = sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, &lockMessage);
    sqlite3_busy_timeout(db, kLockWaitMs);
    const QString lock = lockMessage ? QString::fromUtf8(lockMessage) : lastError(db);
    sqlite3_free(lockMessage);
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
        return Error(lock);
    return Error(message);
}

struct StatementDeleter
{
    void operator()(sqlite3_stmt *s) const { sqlite3_finalize(s); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

struct PreparedStatement
{
    StatementPtr stmt;
    RewrittenStatement rewritten;
};

// Every statement of one text, ready to run again.
using Prepared = std::vector<PreparedStatement>;

// Declared column types -> field types. Dates are text, so only the declaration or the values
// tell them apart from strings.
FieldType declaredType(const char *declared)
{
    if (!declared)
        return FieldType::Unknown;
    const QByteArray t = QByteArray(declared).toUpper();
    if (t.contains("INT"))
        return FieldType::Integer;
    if (t.contains("CLOB") || t.startsWith("TEXT") || t.contains("MEMO"))
        return FieldType::Memo;
    if (t.contains("CHAR"))
        return FieldType::String;
    if (t.contains("BLOB") || t.contains("BINARY"))
        return FieldType::Blob;
    if (t.contains("DATE") || t.contains("TIME"))
        return FieldType::DateTime;
    if (t.contains("REAL") || t.contains("FLOA") || t.contains("DOUB") || t.contains("NUM") ||
        t.contains("DEC"))
        return FieldType::Float;
    return FieldType::Unknown;
}

// The type of a column without a declaration (an expression), from its values.
FieldType typeFromValues(const std::vector<std::vector<Value>> &rows, size_t column)
{
    bool anyInt = false, anyFloat = false, anyText = false, allDates = true, anyBlob = false;
    for (const auto &row : rows) {
        const Value &v = row[column];
        switch (v.typeId()) {
        case QMetaType::LongLong:
            anyInt = true;
            break;
        case QMetaType::Double:
            anyFloat = true;
            break;
        case QMetaType::QString:
            anyText = true;
            allDates = allDates && parseDateTimeText(v.toString()).isValid();
            break;
        case QMetaType::QByteArray:
            anyBlob = true;
            break;
        default:
            break;
        }
    }
    if (anyBlob)
        return FieldType::Blob;
    if (anyText)
        return allDates && !anyInt && !anyFloat ? FieldType::DateTime : FieldType::String;
    if (anyFloat)
        return FieldType::Float;
    if (anyInt)
        return FieldType::Integer;
    return FieldType::String;
}

// A value in the C++ type of its column; values that do not fit (a text in a number column)
// stay as they are, as SQLite stored them.
void convertColumn(std::vector<std::vector<Value>> &rows, size_t column, FieldType type)
{
    for (auto &row : rows) {
        Value &v = row[column];
        const int id = v.typeId();
        if (v.isNull())
            continue;
        switch (type) {
        case FieldType::Float:
            if (id == QMetaType::LongLong)
                v = v.toDouble();
            break;
        case FieldType::String:
        case FieldType::Memo:
            if (id == QMetaType::LongLong)
                v = QString::number(v.toLongLong());
            else if (id == QMetaType::Double)
                v = QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
            break;
        case FieldType::DateTime:
            if (id == QMetaType::QString) {
                const QDateTime dt = parseDateTimeText(v.toString());
                if (dt.isValid())
                    v = dt;
            }
            break;
        default:
            break;
        }
    }
}

// The texts of a statement's columns repeat from row to row (a company's name on every line,
// the towns and owners a plant buys from, the day of a line): each distinct text of a column is
// made once and shared by every row that holds it, up to kDistinct texts a column. A year's
// report keeps a fraction of the memory and makes a fraction of the strings.
class RepeatedTexts
{
public:
    QString text(int column, const char *utf8, int size)
    {
        if (size_t(column) >= m_columns.size())
            m_columns.resize(size_t(column) + 1);
        Column &c = m_columns[size_t(column)];
        if (c.full)
            return QString::fromUtf8(utf8, size);
        const auto it = c.texts.constFind(QByteArray::fromRawData(utf8, size));
        if (it != c.texts.constEnd())
            return *it;
        const QString text = QString::fromUtf8(utf8, size);
        c.texts.insert(QByteArray(utf8, size), text);
        c.full = c.texts.size() >= kDistinct; // a column of free text: no more sharing
        return text;
    }

private:
    static constexpr qsizetype kDistinct = 2048;
    struct Column
    {
        QHash<QByteArray, QString> texts;
        bool full = false;
    };
    std::vector<Column> m_columns;
};

Value columnValue(sqlite3_stmt *stmt, int i, RepeatedTexts &texts)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(stmt, i));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, i);
    case SQLITE_TEXT:
        return texts.text(i, reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)),
                          sqlite3_column_bytes(stmt, i));
    case SQLITE_BLOB: {
        const void *data = sqlite3_column_blob(stmt, i);
        return QByteArray(static_cast<const char *>(data), sqlite3_column_bytes(stmt, i));
    }
    default:
        return {};
    }
}

// Binds one value: an empty string is NULL, as on the server the module was written for; dates
// are canonical text.
int bindValue(sqlite3_stmt *stmt, int index, const Value &v)
{
    if (v.isNull())
        return sqlite3_bind_null(stmt, index);
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(stmt, index, v.toDouble());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Bool:
        return sqlite3_bind_int64(stmt, index, v.toLongLong());
    case QMetaType::QDate:
        return sqlite3_bind_text(stmt, index, dateTimeText(v.toDate()).toUtf8().constData(), -1,
                                 SQLITE_TRANSIENT);
    case QMetaType::QDateTime:
        return sqlite3_bind_text(stmt, index, dateTimeText(v.toDateTime()).toUtf8().constData(), -1,
                                 SQLITE_TRANSIENT);
    case QMetaType::QByteArray: {
        const QByteArray data = v.toByteArray();
        return sqlite3_bind_blob64(stmt, index, data.constData(), sqlite3_uint64(data.size()),
                                   SQLITE_TRANSIENT);
    }
    default: {
        const QByteArray text = v.toString().toUtf8();
        if (text.isEmpty())
            return sqlite3_bind_null(stmt, index);
        return sqlite3_bind_text64(stmt, index, text.constData(), sqlite3_uint64(text.size()),
                                   SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    }
}

class RowCursor;
class InsertLoad;

class SqliteConnection final : public Connection
{
public:
    SqliteConnection(sqlite3 *db, QStringList params) : m_db(db), m_params(std::move(params)) {}

    ~SqliteConnection() override
    {
        detachCursors();
        m_cache.clear();
        sqlite3_close_v2(m_db);
    }

    QString backendName() const override { return QStringLiteral("SQLite"); }
    QStringList params() const override { return m_params; }

    Result execute(const QString &sql, const Bindings &bindings) override
    {
        refuseAfterLostTransaction();
        // The prepared statements leave the cache while they run, so that a nested call with the
        // same text prepares its own.
        Prepared prepared = takePrepared(sql);
        struct ReturnToCache
        {
            SqliteConnection *self;
            const QString &sql;
            Prepared &prepared;
            ~ReturnToCache() { self->putBack(sql, std::move(prepared)); }
        } returnToCache{this, sql, prepared};

        const bool block = prepared.size() > 1;
        if (block)
            run("SAVEPOINT dbe_block");
        Result result;
        try {
            for (PreparedStatement &statement : prepared)
                runStatement(statement, bindings, result);
        } catch (...) {
            if (block)
                run("ROLLBACK TO dbe_block; RELEASE dbe_block");
            throw;
        }
        if (block)
            run("RELEASE dbe_block");
        return result;
    }

    std::unique_ptr<Cursor> openCursor(const QString &sql, const Bindings &bindings) override;

    std::unique_ptr<BulkLoad> openBulkLoad(const QString &table,
                                           const QStringList &columns) override;

    void begin() override { beginWith("BEGIN"); }
    void beginWrite() override { beginWith("BEGIN IMMEDIATE"); }
    // A deferred transaction takes its snapshot at its first read: read at once.
    void beginRead() override
    {
        beginWith("BEGIN");
        try {
            run("SELECT count(*) FROM sqlite_schema");
        } catch (...) {
            rollback();
            throw;
        }
    }
    void commit() override
    {
        if (transactionLost()) {
            m_begun = false;
            throw Error(QStringLiteral("cannot commit: %1").arg(kLostTransaction));
        }
        run("COMMIT");
        m_begun = false;
    }
    // A transaction SQLite already rolled back by itself has nothing left to roll back.
    void rollback() override
    {
        if (transactionLost()) {
            m_begun = false;
            return;
        }
        run("ROLLBACK");
        m_begun = false;
    }
    bool inTransaction() const override { return m_begun || sqlite3_get_autocommit(m_db) == 0; }

    void setUp()
    {
        // Reads go through SQLite's page cache of its default size, not a memory map: the pages
        // of a mapped file that a statement reads count as the program's memory (a report of
        // three years read 100 MB of them), and with the system's file cache under it the map
        // saved no time.
        run("PRAGMA foreign_keys=ON; PRAGMA case_sensitive_like=ON");
        sqlite3_busy_timeout(m_db, kLockWaitMs);
        registerDriverFunctions(m_db, paramValue(m_params, QStringLiteral("USER NAME")));
        run("CREATE TEMP VIEW IF NOT EXISTS DUAL(DUMMY) AS SELECT 'X'");
        for (const ConnectionHook &hook : connectionHooks()) {
            try {
                hook(m_db, m_params);
            } catch (const Error &) {
                throw;
            } catch (const std::exception &e) {
                throw Error(QString::fromUtf8(e.what())); // a failed log-on is the engine's error
            }
        }
    }

private:
    static inline const QString kLostTransaction =
        QStringLiteral("SQLite rolled the transaction back after a failure in it; nothing it "
                       "wrote was kept");

    void beginWith(const char *sql)
    {
        refuseAfterLostTransaction();
        run(sql);
        m_begun = true;
    }

    // The caller began a transaction that SQLite has ended by itself: a full disk, an I/O
    // error or a lack of memory roll the whole transaction back.
    bool transactionLost() const { return m_begun && sqlite3_get_autocommit(m_db) != 0; }

    // Nothing runs between such an end and the caller's rollback: it would run, and commit, on
    // its own.
    void refuseAfterLostTransaction() const
    {
        if (transactionLost())
            throw Error(
                QStringLiteral("%1; roll it back before anything else runs").arg(kLostTransaction));
    }

    // The failure of the statement that just failed, saying when it cost the whole transaction.
    Error failure() const
    {
        const Error error = statementError(m_db);
        if (!transactionLost())
            return error;
        return Error(QStringLiteral("%1 (%2)").arg(error.message(), kLostTransaction));
    }

    void run(const char *sql)
    {
        char *message = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            const QString text = message ? QString::fromUtf8(message) : lastError(m_db);
            sqlite3_free(message);
            throw Error(text);
        }
    }

    // Read from PRAGMA function_list, which needs no lock on the database file: the
    // table-valued form waits for another program's lock, and a lookup that failed would turn a
    // routine call into a syntax error. Read once, at the first statement: functions are created
    // only while the connection is set up (the driver's own and its hooks', which alone get the
    // connection's handle), so the list does not change afterwards.
    bool isRoutine(const QString &functionName)
    {
        if (!m_routinesRead) {
            sqlite3_stmt *stmt = nullptr;
            if (sqlite3_prepare_v2(m_db, "PRAGMA function_list", -1, &stmt, nullptr) != SQLITE_OK) {
                sqlite3_finalize(stmt);
                throw Error(lastError(m_db));
            }
            const StatementPtr list(stmt);
            int rc = SQLITE_DONE;
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
                if (const auto *name = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)))
                    m_routines.insert(QByteArray(name).toLower());
            }
            if (rc != SQLITE_DONE) {
                m_routines.clear();
                throw Error(lastError(m_db));
            }
            m_routinesRead = true;
        }
        return m_routines.count(functionName.toUtf8().toLower()) > 0;
    }

    Prepared takePrepared(const QString &sql)
    {
        const auto it = m_cache.find(sql);
        if (it != m_cache.end()) {
            Prepared prepared = std::move(it->second);
            m_cache.erase(it);
            return prepared;
        }
        Prepared prepared;
        for (RewrittenStatement &rewritten :
             rewrite(sql, [this](const QString &name) { return isRoutine(name); })) {
            sqlite3_stmt *stmt = nullptr;
            const char *tail = nullptr;
            const QByteArray text = rewritten.sql.toUtf8();
            if (sqlite3_prepare_v3(m_db, text.constData(), int(text.size()),
                                   SQLITE_PREPARE_PERSISTENT, &stmt, &tail) != SQLITE_OK) {
                const Error error = statementError(m_db);
                sqlite3_finalize(stmt);
                throw error;
            }
            StatementPtr owned(stmt);
            // SQLite compiles only the first statement of a text; what it left must be nothing.
            if (tail && *tail) {
                sqlite3_stmt *rest = nullptr;
                const int rc = sqlite3_prepare_v2(m_db, tail, -1, &rest, nullptr);
                sqlite3_finalize(rest);
                if (rc != SQLITE_OK || rest)
                    throw Error(QStringLiteral("unexpected text after the end of a statement"));
            }
            if (!stmt)
                continue; // nothing but blanks and comments: nothing to run
            prepared.push_back({std::move(owned), std::move(rewritten)});
        }
        return prepared;
    }

    void putBack(const QString &sql, Prepared &&prepared)
    {
        for (PreparedStatement &statement : prepared) {
            sqlite3_reset(statement.stmt.get());
            sqlite3_clear_bindings(statement.stmt.get());
        }
        if (prepared.empty() || m_cache.count(sql))
            return;
        if (m_cache.size() >= kCacheSize)
            m_cache.clear(); // simple and bounded; the texts a module runs are few
        m_cache.emplace(sql, std::move(prepared));
    }

    // Binds and steps one statement, collecting its rows and columns into result. With a row
    // limit it stops after that many rows and leaves the statement where it stopped. True when
    // the statement ran to its end.
    bool runStatement(PreparedStatement &statement, const Bindings &bindings, Result &result,
                      int rowLimit = -1, RepeatedTexts *texts = nullptr)
    {
        RepeatedTexts ownTexts;
        if (!texts)
            texts = &ownTexts;
        sqlite3_stmt *stmt = statement.stmt.get();
        const RewrittenStatement &rewritten = statement.rewritten;
        for (size_t k = 0; k < rewritten.binds.size(); ++k) {
            const BindSlot &slot = rewritten.binds[k];
            Value value = slot.constant;
            if (!slot.param.isEmpty()) {
                const auto it = bindings.constFind(slot.param);
                if (it == bindings.constEnd())
                    throw Error(QStringLiteral("no value for parameter: %1").arg(slot.param));
                value = *it;
            }
            checkStorableDate(value);
            if (bindValue(stmt, int(k) + 1, value) != SQLITE_OK)
                throw Error(lastError(m_db));
        }

        const int columnCount = sqlite3_column_count(stmt);
        const bool keepRows = columnCount > 0 && !rewritten.discardRows;
        std::vector<std::vector<Value>> rows;
        int rc = SQLITE_DONE;
        while ((rowLimit < 0 || rows.size() < size_t(rowLimit)) &&
               (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (!keepRows)
                continue;
            std::vector<Value> row;
            row.reserve(size_t(columnCount));
            for (int i = 0; i < columnCount; ++i)
                row.push_back(columnValue(stmt, i, *texts));
            rows.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE && rc != SQLITE_ROW)
            throw failure();
        const bool finished = rc == SQLITE_DONE;
        result.rowsAffected += columnCount > 0 ? 0 : sqlite3_changes64(m_db);
        if (!keepRows)
            return finished;

        result.columns.clear();
        for (int i = 0; i < columnCount; ++i) {
            QString name = QString::fromUtf8(sqlite3_column_name(stmt, i));
            for (const auto &[rewrittenText, original] : rewritten.renames)
                name.replace(rewrittenText, original, Qt::CaseInsensitive);
            FieldType type = declaredType(sqlite3_column_decltype(stmt, i));
            if (type == FieldType::Unknown)
                type = typeFromValues(rows, size_t(i));
            convertColumn(rows, size_t(i), type);
            result.columns.push_back({name.toUpper(), type});
        }
        result.rows = std::move(rows);
        return finished;
    }

    friend class RowCursor;
    friend class InsertLoad;
    std::set<RowCursor *> m_cursors; // open cursors, detached when the connection goes
    void detachCursors();

    static constexpr size_t kCacheSize = 64;
    sqlite3 *m_db;
    QStringList m_params;
    std::unordered_map<QString, Prepared> m_cache;
    std::unordered_set<QByteArray> m_routines; // function names, lower case
    bool m_routinesRead = false;
    bool m_begun = false; // the caller began a transaction and has not ended it
};

// The rows of one statement, read from SQLite as they are asked for; the first page is read when
// the cursor opens and gives the types of columns without a declared type. The statement goes
// back to its connection once its last row is read or the cursor goes.
class RowCursor final : public Cursor
{
public:
    RowCursor(SqliteConnection *connection, QString sql, Prepared prepared, Result first,
              bool finished, RepeatedTexts texts)
        : m_connection(connection), m_sql(std::move(sql)), m_prepared(std::move(prepared)),
          m_columns(std::move(first.columns)), m_buffer(std::move(first.rows)),
          m_texts(std::move(texts))
    {
        m_connection->m_cursors.insert(this);
        if (finished)
            finish();
    }
    ~RowCursor() override
    {
        finish();
        if (m_connection)
            m_connection->m_cursors.erase(this);
    }

    const std::vector<Column> &columns() const override { return m_columns; }

    bool fetch(int count, std::vector<std::vector<Value>> &rows) override
    {
        const size_t wanted = m_buffer.take(wantedRows(count), rows);
        if (wanted > 0 && !m_prepared.empty())
            read(wanted, rows);
        return !m_buffer.empty() || !m_prepared.empty();
    }

    // The connection is going: the statement goes with it.
    void detach()
    {
        m_prepared.clear();
        m_connection = nullptr;
    }

private:
    void read(size_t wanted, std::vector<std::vector<Value>> &rows)
    {
        sqlite3_stmt *stmt = m_prepared.front().stmt.get();
        const int columnCount = int(m_columns.size());
        std::vector<std::vector<Value>> page;
        int rc = SQLITE_DONE;
        while (page.size() < wanted && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            std::vector<Value> row;
            row.reserve(size_t(columnCount));
            for (int i = 0; i < columnCount; ++i)
                row.push_back(columnValue(stmt, i, m_texts));
            page.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
            const Error error = statementError(sqlite3_db_handle(stmt));
            finish();
            throw error;
        }
        for (size_t i = 0; i < m_columns.size(); ++i)
            convertColumn(page, i, m_columns[i].type);
        for (auto &row : page)
            rows.push_back(std::move(row));
        if (rc == SQLITE_DONE)
            finish();
    }

    void finish()
    {
        if (m_prepared.empty())
            return;
        if (m_connection)
            m_connection->putBack(m_sql, std::move(m_prepared));
        m_prepared.clear();
        m_texts = RepeatedTexts(); // the rows keep the texts they share
    }

    SqliteConnection *m_connection;
    QString m_sql;
    Prepared m_prepared; // empty once the statement is done
    std::vector<Column> m_columns;
    RowBuffer m_buffer;    // the first page, until handed out
    RepeatedTexts m_texts; // of the rows read so far
};

void SqliteConnection::detachCursors()
{
    for (RowCursor *cursor : m_cursors)
        cursor->detach();
    m_cursors.clear();
}

// A bulk load on SQLite: one INSERT of a row, prepared once and run again for every row (in a
// transaction SQLite writes as fast as that).
class InsertLoad final : public BulkLoad
{
public:
    InsertLoad(SqliteConnection *connection, QString sql, Prepared prepared, int columns)
        : m_connection(connection), m_sql(std::move(sql)), m_prepared(std::move(prepared)),
          m_columns(columns)
    {
        // Each placeholder takes the value of its column, :C1 the first one.
        for (const BindSlot &slot : m_prepared.front().rewritten.binds)
            m_slotColumns.push_back(slot.param.isEmpty() ? -1 : slot.param.mid(1).toInt() - 1);
    }
    ~InsertLoad() override { m_connection->putBack(m_sql, std::move(m_prepared)); }

    void row(const std::vector<Value> &values) override
    {
        if (int(values.size()) != m_columns)
            throw BulkLoadError(Error(QStringLiteral("a row of %1 values for %2 columns")
                                          .arg(values.size())
                                          .arg(m_columns)),
                                m_rows + 1);
        m_connection->refuseAfterLostTransaction();
        ++m_rows;
        sqlite3_stmt *stmt = m_prepared.front().stmt.get();
        const std::vector<BindSlot> &binds = m_prepared.front().rewritten.binds;
        for (size_t k = 0; k < binds.size(); ++k) {
            const Value &value =
                m_slotColumns[k] < 0 ? binds[k].constant : values[size_t(m_slotColumns[k])];
            try {
                checkStorableDate(value);
            } catch (const Error &e) {
                throw BulkLoadError(e, m_rows);
            }
            if (bindValue(stmt, int(k) + 1, value) != SQLITE_OK)
                throw BulkLoadError(Error(lastError(sqlite3_db_handle(stmt))), m_rows);
        }
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) {
            sqlite3_reset(stmt);
            return;
        }
        const Error error = m_connection->failure();
        sqlite3_reset(stmt);
        // What the row itself breaks names the row; a full disk or a lost lock does not.
        const int primary = rc & 0xff;
        const bool rowsFault =
            primary == SQLITE_CONSTRAINT || primary == SQLITE_MISMATCH || primary == SQLITE_TOOBIG;
        throw BulkLoadError(error, rowsFault ? m_rows : 0);
    }

    void finish() override { m_connection->refuseAfterLostTransaction(); }

private:
    SqliteConnection *m_connection;
    QString m_sql;
    Prepared m_prepared;
    int m_columns;
    std::vector<int> m_slotColumns;
    qint64 m_rows = 0;
};

std::unique_ptr<BulkLoad> SqliteConnection::openBulkLoad(const QString &table,
                                                         const QStringList &columns)
{
    refuseAfterLostTransaction();
    if (!arePlainNames(QStringList(columns) << table))
        throw Error(QStringLiteral("cannot load rows into %1: not plain names").arg(table));
    QStringList values;
    for (qsizetype k = 0; k < columns.size(); ++k)
        values << QStringLiteral(":C%1").arg(k + 1);
    const QString sql =
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table, columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
    Prepared prepared = takePrepared(sql);
    if (prepared.size() != 1) {
        putBack(sql, std::move(prepared));
        throw Error(QStringLiteral("cannot load rows into %1: not one statement").arg(table));
    }
    return std::make_unique<InsertLoad>(this, sql, std::move(prepared), int(columns.size()));
}

std::unique_ptr<Cursor> SqliteConnection::openCursor(const QString &sql, const Bindings &bindings)
{
    constexpr int kFirstPage = 256;
    refuseAfterLostTransaction();
    Prepared prepared = takePrepared(sql);
    if (prepared.size() != 1) { // blocks run whole, in their savepoint
        putBack(sql, std::move(prepared));
        return Connection::openCursor(sql, bindings);
    }
    Result first;
    bool finished = false;
    RepeatedTexts texts;
    try {
        finished = runStatement(prepared.front(), bindings, first, kFirstPage, &texts);
    } catch (...) {
        putBack(sql, std::move(prepared));
        throw;
    }
    if (first.columns.empty()) {
        putBack(sql, std::move(prepared));
        return std::make_unique<ResultCursor>(std::move(first));
    }
    return std::make_unique<RowCursor>(this, sql, std::move(prepared), std::move(first), finished,
                                       std::move(texts));
}

} // namespace

std::unique_ptr<Connection> openConnection(const QString &path, const QStringList &params)
{
    if (path.isEmpty())
        throw Error(QStringLiteral("no database file given (SERVER NAME is empty)"));
    if (!QFileInfo(path).isFile())
        throw Error(QStringLiteral("database file not found: %1").arg(path));
    // Every page cache (one per connection, and one per temporary table a statement sorts or
    // groups in) would start with 20 pages allocated and touched at once; a report's statements
    // make several such tables, which made the pages of a short run cost more than its rows.
    // Pages come as they are needed instead. Takes effect only before SQLite is first used.
    [[maybe_unused]] static const int noInitialPages =
        sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
    sqlite3 *db = nullptr;
    // A connection is used by one thread at a time (each thread that works on the database
    // opens its own), so SQLite's per-call locking is only cost: multi-thread mode, not serialized.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = db ? lastError(db) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw Error(QStringLiteral("cannot open database file %1: %2").arg(path, message));
    }
    auto connection = std::make_unique<SqliteConnection>(db, params);
    connection->setUp(); // a failure closes the connection with it
    return connection;
}

} // namespace dbe::sqlite
