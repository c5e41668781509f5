// The PostgreSQL driver on libpq: statements rewritten by the dialect, values always bound with
// their types (PQexecParams), results typed by column type.
#include "PostgresConnection.h"

#include "../DateText.h"
#include "../Error.h"
#include "../Session.h"
#include "PostgresDialect.h"
#include "PostgresExtension.h"

#include "../SqlLexer.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSet>
#include <cmath>
#include <deque>
#include <functional>
#include <libpq-fe.h>
#include <optional>
#include <set>
#include <unordered_map>

namespace dbe::postgres {

namespace {

// Type OIDs of the server's built-in types (pg_type.h).
enum Oid : unsigned {
    Unknown = 0,
    Bool = 16,
    Bytea = 17,
    Char = 18,
    Name = 19,
    Int8 = 20,
    Int2 = 21,
    Int4 = 23,
    Text = 25,
    OidType = 26,
    Float4 = 700,
    Float8 = 701,
    Bpchar = 1042,
    Varchar = 1043,
    Date = 1082,
    Timestamp = 1114,
    TimestampTz = 1184,
    Numeric = 1700,
};

// The SQLSTATE of a connection that failed or was lost without the server saying why.
const QString kConnectionFailure = QStringLiteral("08006");
// A statement on a connection already lost.
const QString kConnectionGone = QStringLiteral("08003");
const QString kCannotConnect = QStringLiteral("08001");

struct ResultDeleter
{
    void operator()(PGresult *r) const { PQclear(r); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultDeleter>;

// libpq's messages are lines with tabs; one line reads better in a dialog and a log.
QString oneLine(const char *text)
{
    QStringList lines;
    for (const QString &line : QString::fromUtf8(text).split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    return lines.join(QLatin1Char(' '));
}

QString withState(const QString &text, const QString &state)
{
    return state.isEmpty() ? text : QStringLiteral("%1 (SQLSTATE %2)").arg(text, state);
}

// A value as libpq takes it: its type, its text (or bytes) and its format.
struct ParamValue
{
    unsigned type = Unknown;
    QByteArray bytes;
    bool null = true;
    bool binary = false;
};

// A value as libpq takes it. A whole number compared with a column (BindSlot::
// comparedWithColumn) travels without a type, as a literal would, so that the server reads it as
// the column's type and may use the column's index (a double would have it convert the column).
ParamValue encode(const Value &v, bool comparedWithColumn)
{
    ParamValue p;
    if (v.isNull())
        return p;
    checkStorableDate(v);
    p.null = false;
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        constexpr double kExactWhole =
            9007199254740992.0; // 2^53: every whole double below is exact
        const double value = v.toDouble();
        if (comparedWithColumn && std::fabs(value) < kExactWhole && value == std::trunc(value)) {
            p.bytes = QByteArray::number(qint64(value));
            break;
        }
        p.type = Float8;
        p.bytes = QString::number(value, 'g', QLocale::FloatingPointShortest).toLatin1();
        break;
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        p.type = comparedWithColumn ? Unknown : Int8;
        p.bytes = QByteArray::number(v.toLongLong());
        break;
    case QMetaType::QDate:
        p.type = Timestamp;
        p.bytes = dateTimeText(v.toDate()).toLatin1();
        break;
    case QMetaType::QDateTime:
        p.type = Timestamp;
        p.bytes = dateTimeText(v.toDateTime()).toLatin1();
        break;
    case QMetaType::QByteArray:
        p.type = Bytea;
        p.bytes = v.toByteArray();
        p.binary = true;
        break;
    default: {
        // Text travels untyped, as a literal would: the server reads it as the type the place
        // needs. An empty text is NULL, as on the server the module was written for.
        const QString text = v.toString();
        if (text.isEmpty()) {
            p.null = true;
            return p;
        }
        if (text.contains(QChar(0)))
            throw Error(QStringLiteral("a text value holds a NUL character, which the server "
                                       "cannot store"));
        p.bytes = text.toUtf8();
        break;
    }
    }
    return p;
}

// A value read in text format, in the C++ type of its column type.
Value decode(const char *text, int length, unsigned type)
{
    const QByteArray raw = QByteArray::fromRawData(text, length);
    switch (type) {
    case Bool:
        return qint64(raw == "t" ? 1 : 0);
    case Int2:
    case Int4:
    case Int8:
    case OidType:
        return raw.toLongLong();
    case Float4:
    case Float8: {
        if (raw == "Infinity")
            return std::numeric_limits<double>::infinity();
        if (raw == "-Infinity")
            return -std::numeric_limits<double>::infinity();
        return raw.toDouble();
    }
    case Numeric: {
        if (!raw.contains('.') && !raw.contains('e') && !raw.contains('N')) {
            bool ok = false;
            const qint64 whole = raw.toLongLong(&ok);
            if (ok)
                return whole;
        }
        return raw.toDouble();
    }
    case Date:
    case Timestamp:
    case TimestampTz: {
        // "yyyy-MM-dd[ hh:mm:ss[.ffffff][+zz]]": to the second, in the session's time zone.
        const QDateTime value = parseDateTimeText(QString::fromLatin1(raw.left(19)));
        if (value.isValid())
            return value;
        return QString::fromUtf8(raw); // a date the engine does not keep (BC, infinity)
    }
    case Bytea:
        if (raw.startsWith("\\x"))
            return QByteArray::fromHex(raw.mid(2));
        return QByteArray(raw);
    default:
        return QString::fromUtf8(text, length);
    }
}

// The field type of a column: a table column's from its declared type; an expression's number
// type from its values (whole numbers only: Integer), as the SQLite driver types expressions.
FieldType columnType(unsigned type, bool tableColumn, int modifier,
                     const std::vector<std::vector<Value>> &rows, size_t column)
{
    switch (type) {
    case Bool:
    case Int2:
    case Int4:
    case Int8:
    case OidType:
        return FieldType::Integer;
    case Float4:
    case Float8:
        return FieldType::Float;
    case Numeric: {
        if (modifier >= 4 && ((modifier - 4) & 0xffff) == 0)
            return FieldType::Integer; // declared without decimals
        if (tableColumn)
            return FieldType::Float;
        for (const auto &row : rows) {
            if (row[column].typeId() == QMetaType::Double)
                return FieldType::Float;
        }
        return rows.empty() ? FieldType::Float : FieldType::Integer;
    }
    case Date:
    case Timestamp:
    case TimestampTz:
        return FieldType::DateTime;
    case Bytea:
        return FieldType::Blob;
    case Text:
        return tableColumn ? FieldType::Memo : FieldType::String;
    default:
        return FieldType::String;
    }
}

void convertColumn(std::vector<std::vector<Value>> &rows, size_t column, FieldType type)
{
    for (auto &row : rows) {
        Value &v = row[column];
        if (v.isNull())
            continue;
        if (type == FieldType::Float && v.typeId() == QMetaType::LongLong)
            v = v.toDouble();
    }
}

void ignoreNotice(void *, const char *) {}

// Appends a value to a row of COPY's text format: \N for NULL, a backslash, tab, line feed or
// carriage return written as its escape, bytes as \\x and their hex digits.
void appendCopyText(QByteArray &line, const Value &value)
{
    const ParamValue p = encode(value, false);
    if (p.null) {
        line += "\\N";
        return;
    }
    if (p.binary) {
        line += "\\\\x";
        line += p.bytes.toHex();
        return;
    }
    for (const char c : p.bytes) {
        switch (c) {
        case '\\':
            line += "\\\\";
            break;
        case '\t':
            line += "\\t";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        default:
            line += c;
        }
    }
}

// The line of a COPY's data that the server refused, as the failure's context names it ("COPY
// cep, line 65, column cep: ..."): for a failure of the row's own (its data, SQLSTATE class 22,
// or a rule it breaks, class 23), not one that only happened at that row (a full disk); 0 when
// there is none.
qint64 refusedLine(const PGresult *result)
{
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char *context = result ? PQresultErrorField(result, PG_DIAG_CONTEXT) : nullptr;
    if (!state || !context || (qstrncmp(state, "22", 2) != 0 && qstrncmp(state, "23", 2) != 0))
        return 0;
    const QByteArray text(context);
    const qsizetype at = text.indexOf(", line ");
    if (at < 0)
        return 0;
    qsizetype end = at + 7;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    return text.mid(at + 7, end - at - 7).toLongLong();
}

// A prepared statement the server no longer has (DISCARD, DEALLOCATE) or can no longer run as
// prepared (a table's columns changed under it: "cached plan must not change result type").
// The statements are prepared again and run once more.
class StalePlan final : public Error
{
public:
    using Error::Error;
};

// Whether a statement may be prepared: a query or a change of rows. Other statements (SET,
// DDL, transaction control, DISCARD) run as they are.
bool preparable(const QString &sql)
{
    qsizetype end = 0;
    while (end < sql.size() && sql.at(end).isLetter())
        ++end;
    static const QSet<QString> words = {QStringLiteral("SELECT"), QStringLiteral("WITH"),
                                        QStringLiteral("INSERT"), QStringLiteral("UPDATE"),
                                        QStringLiteral("DELETE"), QStringLiteral("VALUES")};
    return words.contains(sql.left(end).toUpper());
}

// The first word of a statement, in capitals.
QString firstWord(const QString &sql)
{
    qsizetype end = 0;
    while (end < sql.size() && sql.at(end).isLetter())
        ++end;
    return sql.left(end).toUpper();
}

class PostgresConnection;

// A bulk load on PostgreSQL: COPY ... FROM STDIN in text format, its rows sent a buffer at a
// time. A failure the server reports for a row (its data, its key: SQLSTATE classes 22 and 23)
// names the row by the line of the data it gives.
class CopyLoad final : public BulkLoad
{
public:
    CopyLoad(PostgresConnection *connection, int columns)
        : m_connection(connection), m_columns(columns)
    {
        m_buffer.reserve(kSendBytes + 4096);
    }
    ~CopyLoad() override;

    void row(const std::vector<Value> &values) override;
    void finish() override;

private:
    static constexpr qsizetype kSendBytes = 256 * 1024;
    void send();
    [[noreturn]] void fail(const Error &error, qint64 row);

    PostgresConnection *m_connection;
    int m_columns;
    QByteArray m_buffer;
    qint64 m_rows = 0;
    bool m_open = true;
};

// The rows of a statement read through a cursor of the server (DECLARE ... CURSOR), a batch at a
// time as they are asked for; the first batch is read when it opens and gives the columns' types.
// The server's cursor is closed when the last row is read or this goes.
class ServerCursor final : public Cursor
{
public:
    ServerCursor(PostgresConnection *connection, QString name, std::vector<Column> columns,
                 std::vector<std::vector<Value>> first)
        : m_connection(connection), m_name(std::move(name)), m_columns(std::move(columns)),
          m_buffer(std::move(first))
    {}
    ~ServerCursor() override;

    const std::vector<Column> &columns() const override { return m_columns; }
    bool fetch(int count, std::vector<std::vector<Value>> &rows) override;

private:
    friend class PostgresConnection;
    PostgresConnection *m_connection; // null once the server's cursor is closed
    QString m_name;
    std::vector<Column> m_columns;
    RowBuffer m_buffer;             // rows read, not yet handed out
    std::optional<Error> m_failure; // why the rest cannot be read
};

class PostgresConnection final : public Connection
{
public:
    PostgresConnection(QString url, QStringList params)
        : m_url(std::move(url)), m_params(std::move(params))
    {}

    ~PostgresConnection() override
    {
        for (ServerCursor *cursor : m_cursors)
            cursor->m_connection = nullptr;
        PQfinish(m_conn);
    }

    QString backendName() const override { return QStringLiteral("PostgreSQL"); }
    QStringList params() const override { return m_params; }

    void connect()
    {
        const QString user = paramValue(m_params, QStringLiteral("USER NAME")).trimmed();
        const QString password = paramValue(m_params, QStringLiteral("PASSWORD"));
        const QByteArray application = QCoreApplication::applicationName().toUtf8();
        // Later entries win: the URL's own user and timeout over the parameters', the
        // parameter list's password over anything.
        std::vector<std::pair<const char *, QByteArray>> entries = {
            {"connect_timeout", "10"},
            {"fallback_application_name", application.isEmpty() ? "dbe" : application},
        };
        if (!user.isEmpty())
            entries.emplace_back("user", user.toLower().toUtf8());
        entries.emplace_back("dbname", m_url.toUtf8());
        if (!password.isEmpty())
            entries.emplace_back("password", password.toUtf8());
        entries.emplace_back("client_encoding", "UTF8");
        std::vector<const char *> keywords, values;
        for (const auto &[keyword, value] : entries) {
            keywords.push_back(keyword);
            values.push_back(value.constData());
        }
        keywords.push_back(nullptr);
        values.push_back(nullptr);
        m_conn = PQconnectdbParams(keywords.data(), values.data(), 1);
        if (!m_conn)
            throw Error(QStringLiteral("cannot connect to %1: out of memory")
                            .arg(redactedServerName(m_url)));
        if (PQstatus(m_conn) != CONNECTION_OK)
            throw Error(
                withState(QStringLiteral("cannot connect to %1: %2")
                              .arg(redactedServerName(m_url), oneLine(PQerrorMessage(m_conn))),
                          kCannotConnect),
                kCannotConnect);
        setUp();
    }

    Result execute(const QString &sql, const Bindings &bindings) override
    {
        const std::shared_ptr<const std::vector<RewrittenStatement>> statements = rewritten(sql);
        if (statements->empty())
            return {};
        ensureConnected();
        endCursorTransaction();
        if (std::any_of(statements->begin(), statements->end(),
                        [](const RewrittenStatement &s) { return s.sessionTables; }))
            ensureSessionTables();
        try {
            return executeStatements(*statements, bindings);
        } catch (const StalePlan &) {
            // What the failure changed was undone with it: prepared anew, the statements run again.
            forgetPreparedStatements();
            return executeStatements(*statements, bindings);
        }
    }

    Result executeStatements(const std::vector<RewrittenStatement> &statements,
                             const Bindings &bindings)
    {
        // A block changes all or nothing: a transaction of its own, or a savepoint within the
        // caller's. Within a transaction every statement runs in a savepoint, so that a failure
        // leaves the transaction usable, as on the server the module was written for.
        const bool transaction = inTransaction();
        const bool guarded = transaction || statements.size() > 1;
        if (guarded)
            command(transaction ? "SAVEPOINT dbe_statement" : "BEGIN");
        Result result;
        try {
            for (const RewrittenStatement &statement : statements)
                run(statement, bindings, result);
        } catch (...) {
            if (guarded && PQstatus(m_conn) == CONNECTION_OK)
                ResultPtr(PQexec(m_conn, transaction ? "ROLLBACK TO SAVEPOINT dbe_statement; "
                                                       "RELEASE SAVEPOINT dbe_statement"
                                                     : "ROLLBACK"));
            throw;
        }
        if (guarded)
            command(transaction ? "RELEASE SAVEPOINT dbe_statement" : "COMMIT");
        return result;
    }

    std::unique_ptr<Cursor> openCursor(const QString &sql, const Bindings &bindings) override;

    std::unique_ptr<BulkLoad> openBulkLoad(const QString &table,
                                           const QStringList &columns) override
    {
        if (!arePlainNames(QStringList(columns) << table))
            throw Error(QStringLiteral("cannot load rows into %1: not plain names").arg(table));
        ensureConnected();
        endCursorTransaction();
        const QString sql = QStringLiteral("COPY %1 (%2) FROM STDIN")
                                .arg(table, columns.join(QStringLiteral(", ")))
                                .toLower();
        const ResultPtr result(PQexec(m_conn, sql.toUtf8().constData()));
        if (!result || PQresultStatus(result.get()) != PGRES_COPY_IN) {
            check(result.get());
            throw Error(
                QStringLiteral("cannot load rows into %1: the server took no data").arg(table));
        }
        return std::make_unique<CopyLoad>(this, int(columns.size()));
    }

    // ---- the data of a COPY -----------------------------------------------------------------

    // Sends data of the COPY under way. Throws dbe::Error: the server's failure, which it may
    // have sent while it read earlier data, and the line it names (0 for none) in `line`.
    void putCopyData(const QByteArray &data, qint64 &line)
    {
        if (PQputCopyData(m_conn, data.constData(), int(data.size())) != 1)
            copyFailed(line);
    }

    // Ends the COPY under way: its data complete (`abandon` null), or abandoned with that
    // reason. Throws as putCopyData does, except for an abandoned COPY, whose end says nothing.
    void endCopy(const char *abandon, qint64 &line)
    {
        if (PQputCopyEnd(m_conn, abandon) != 1 && !abandon)
            copyFailed(line);
        ResultPtr first;
        while (PGresult *next = PQgetResult(m_conn)) {
            if (!first)
                first.reset(next);
            else
                PQclear(next);
        }
        if (abandon)
            return;
        line = refusedLine(first.get());
        check(first.get());
    }

    void begin() override
    {
        ensureConnected();
        if (m_cursorTransaction) {
            m_cursorTransaction = false; // the open cursors' transaction becomes the caller's
            return;
        }
        command("BEGIN");
    }
    // The snapshot is taken at the transaction's first statement: one runs at once.
    void beginRead() override
    {
        ensureConnected();
        endCursorTransaction();
        command("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY");
        try {
            command("SELECT 1");
        } catch (...) {
            if (PQstatus(m_conn) == CONNECTION_OK)
                ResultPtr(PQexec(m_conn, "ROLLBACK"));
            throw;
        }
    }

    // The open cursors read their rest first: the end of the transaction closes them.
    void commit() override
    {
        readCursorsToTheEnd();
        command("COMMIT");
    }
    void rollback() override
    {
        readCursorsToTheEnd();
        command("ROLLBACK");
    }
    bool inTransaction() const override { return openTransaction() && !m_cursorTransaction; }

    void runScript(const QString &sql)
    {
        ensureConnected();
        endCursorTransaction();
        const ResultPtr result(PQexec(m_conn, sql.toUtf8().constData()));
        check(result.get());
    }

    // ---- cursors ----------------------------------------------------------------------------

    // Reads up to `count` more rows of a cursor (every row left when count < 0), a batch at a
    // time. A failure ends the cursor, and the transaction the driver began for cursors. Throws
    // dbe::Error.
    void fetch(ServerCursor &cursor, int count, std::vector<std::vector<Value>> &rows)
    {
        size_t wanted = count < 0 ? SIZE_MAX : size_t(count);
        while (wanted > 0 && cursor.m_connection) {
            const int batch = int(std::min(wanted, size_t(kBatch)));
            const QByteArray sql = QByteArray("FETCH FORWARD ") + QByteArray::number(batch) +
                                   " FROM " + cursor.m_name.toUtf8();
            std::vector<std::vector<Value>> page;
            // A failure must leave the caller's transaction, and the other cursors, usable.
            const bool guarded = !m_cursorTransaction || m_cursors.size() > 1;
            try {
                inSavepoint(guarded, [&] {
                    const ResultPtr result(PQexec(m_conn, sql.constData()));
                    check(result.get());
                    page = rowsOf(result.get());
                });
            } catch (const Error &error) {
                cursorFailed(cursor, error, guarded);
                throw;
            }
            for (size_t i = 0; i < cursor.m_columns.size(); ++i)
                convertColumn(page, i, cursor.m_columns[i].type);
            const bool last = page.size() < size_t(batch);
            wanted -= page.size();
            for (auto &row : page)
                rows.push_back(std::move(row));
            if (last)
                close(cursor);
        }
    }

    // Runs `f` inside a savepoint when `guarded` (in a transaction that must outlive a failure
    // of `f`), rolled back to it when `f` fails.
    void inSavepoint(bool guarded, const std::function<void()> &f)
    {
        if (guarded)
            command("SAVEPOINT dbe_cursor");
        try {
            f();
        } catch (...) {
            if (guarded && PQstatus(m_conn) == CONNECTION_OK)
                ResultPtr(PQexec(m_conn, "ROLLBACK TO SAVEPOINT dbe_cursor; "
                                         "RELEASE SAVEPOINT dbe_cursor"));
            throw;
        }
        if (guarded)
            command("RELEASE SAVEPOINT dbe_cursor");
    }

    // Closes the server's cursor (when the transaction still has it), then ends the transaction
    // the driver began for cursors once none is left. Never throws.
    void close(ServerCursor &cursor)
    {
        if (!cursor.m_connection)
            return;
        cursor.m_connection = nullptr;
        m_cursors.erase(&cursor);
        if (PQstatus(m_conn) == CONNECTION_OK && PQtransactionStatus(m_conn) == PQTRANS_INTRANS)
            ResultPtr(PQexec(m_conn, ("CLOSE " + cursor.m_name).toUtf8().constData()));
        if (m_cursors.empty())
            endCursorTransaction();
    }

    void runServerScript(const QString &sql) override
    {
        ensureConnected();
        endCursorTransaction();
        const ResultPtr result(PQexec(m_conn, sql.toUtf8().constData()));
        check(result.get());
    }

private:
    // The server's failure of the COPY under way, read from the results it sent.
    [[noreturn]] void copyFailed(qint64 &line)
    {
        ResultPtr failed;
        while (PGresult *next = PQgetResult(m_conn)) {
            if (!failed && PQresultStatus(next) == PGRES_FATAL_ERROR)
                failed.reset(next);
            else
                PQclear(next);
            if (PQstatus(m_conn) != CONNECTION_OK)
                break;
        }
        line = refusedLine(failed.get());
        check(failed.get());
        throw Error(oneLine(PQerrorMessage(m_conn))); // a result that reports no failure
    }

    bool openTransaction() const
    {
        if (!m_conn || PQstatus(m_conn) != CONNECTION_OK)
            return false;
        const PGTransactionStatusType status = PQtransactionStatus(m_conn);
        return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
    }

    // Before a statement that runs outside the caller's transaction: the cursors that the
    // driver's own transaction holds read their rest, and that transaction ends, so that the
    // statement commits on its own as it would have without them.
    void endCursorTransaction()
    {
        if (!m_cursorTransaction)
            return;
        if (!m_cursors.empty()) {
            readCursorsToTheEnd(); // closes each, and the transaction with the last
            return;
        }
        m_cursorTransaction = false;
        if (PQstatus(m_conn) == CONNECTION_OK)
            ResultPtr(PQexec(m_conn, PQtransactionStatus(m_conn) == PQTRANS_INTRANS ? "COMMIT"
                                                                                    : "ROLLBACK"));
    }

    // Every open cursor reads the rest of its rows into its buffer; a failure stays with the
    // cursor, for its reader.
    void readCursorsToTheEnd()
    {
        const std::set<ServerCursor *> open = m_cursors;
        for (ServerCursor *cursor : open) {
            if (!m_cursors.count(cursor))
                continue; // a failure ended it with another
            std::vector<std::vector<Value>> rest;
            try {
                fetch(*cursor, -1, rest);
            } catch (const Error &) {
                // kept in the cursor, told after the rows read before it
            }
            cursor->m_buffer.append(std::move(rest));
        }
    }

    // A cursor's failure ends it; one that failed the driver's transaction (`guarded` false:
    // no savepoint kept it) ends the transaction, and a lost connection every cursor.
    void cursorFailed(ServerCursor &cursor, const Error &error, bool guarded)
    {
        cursor.m_failure = error;
        if (PQstatus(m_conn) != CONNECTION_OK || !guarded) {
            const bool rollback = m_cursorTransaction;
            forgetCursors(error);
            if (rollback && PQstatus(m_conn) == CONNECTION_OK)
                ResultPtr(PQexec(m_conn, "ROLLBACK"));
            return;
        }
        close(cursor);
    }

    void forgetCursors(const Error &error)
    {
        for (ServerCursor *cursor : m_cursors) {
            cursor->m_connection = nullptr;
            if (!cursor->m_failure)
                cursor->m_failure = error;
        }
        m_cursors.clear();
        m_cursorTransaction = false;
    }

    // The driver's own set-up, then the application's hooks. The session's rules come first,
    // whatever the server's defaults: a backslash is an ordinary character in a string literal
    // (the module's texts double apostrophes only, so a server reading \' as an escaped
    // apostrophe would let a search text end the literal), a lock held by another session is
    // waited for as long as on SQLite, then the statement fails, and no statement pays for JIT
    // compilation (a report's statements are short: compiling a year's plan took longer than
    // running it). Settings of the session only: nothing is written, so the server may be a
    // hot standby. The engine's functions are the database's (schema dbe); a database without
    // them gets the session's own, in its temporary schema.
    void setUp()
    {
        PQsetNoticeProcessor(m_conn, ignoreNotice, nullptr);
        const QString sql = QStringLiteral("SET client_min_messages TO warning;\n"
                                           "SET standard_conforming_strings TO on;\n"
                                           "SET lock_timeout TO %1;\n"
                                           "SET DateStyle TO ISO, YMD;\n"
                                           "SET IntervalStyle TO postgres;\n"
                                           "SET extra_float_digits TO 1;\n"
                                           "SET jit TO off;\n"
                                           "SELECT pg_catalog.to_regprocedure('%2') IS NOT NULL")
                                .arg(kLockWaitMs)
                                .arg(supportSchemaMark());
        const ResultPtr result(PQexec(m_conn, sql.toUtf8().constData()));
        check(result.get());
        const char *strings = PQparameterStatus(m_conn, "standard_conforming_strings");
        if (!strings || qstrcmp(strings, "on") != 0)
            throw Error(QStringLiteral("the server at %1 keeps standard_conforming_strings off, "
                                       "which the module's statements cannot run safely with")
                            .arg(redactedServerName(m_url)));
        const bool schemaFunctions =
            PQntuples(result.get()) == 1 && qstrcmp(PQgetvalue(result.get(), 0, 0), "t") == 0;
        if (!schemaFunctions)
            makeSessionFunctions();
        for (const ConnectionHook &hook : connectionHooks()) {
            try {
                hook(*this, m_params);
            } catch (const Error &) {
                throw;
            } catch (const std::exception &e) {
                throw Error(QString::fromUtf8(e.what())); // a failed log-on is the engine's error
            }
        }
    }

    // The engine's functions in the session's temporary schema, for a database whose installer
    // has not made them its own (an older version's, or one no application installed).
    void makeSessionFunctions()
    {
        if (readOnlyServer())
            throw Error(QStringLiteral("cannot use %1: the database lacks the database engine's "
                                       "functions (schema %2), and a server that only reads (a "
                                       "hot standby) cannot give a session its own; install "
                                       "them on the primary (zorva-host init-db)")
                            .arg(redactedServerName(m_url), QLatin1String(kFunctionSchema)));
        m_functionSchema = QStringLiteral("pg_temp");
        m_cache.clear();
        command(supportFunctionsSql(m_functionSchema).toUtf8().constData());
    }

    // Whether the server takes no writes: a hot standby, or a server whose sessions start
    // read-only. Both settings are reported by the server when they change (PostgreSQL 14 on).
    bool readOnlyServer() const
    {
        return isOn("in_hot_standby") || isOn("default_transaction_read_only");
    }
    bool isOn(const char *setting) const
    {
        const char *value = PQparameterStatus(m_conn, setting);
        return value && qstrcmp(value, "on") == 0;
    }

    // The session tables, before the first statement that names one. In a transaction they are
    // made within it (in a savepoint, so that a failure leaves the transaction as it was) and go
    // with it if it rolls back: made again at the next such statement (IF NOT EXISTS).
    void ensureSessionTables()
    {
        if (m_sessionTablesMade)
            return;
        if (readOnlyServer()) {
            const QString state = QStringLiteral("25006");
            throw Error(withState(QStringLiteral("%1 cannot be used on %2: it is a server that "
                                                 "only reads (a hot standby), which keeps no "
                                                 "session tables; this needs the primary")
                                      .arg(sessionTableNames().join(QStringLiteral(", ")),
                                           redactedServerName(m_url)),
                                  state),
                        state);
        }
        const QByteArray tables = sessionTablesSql().toUtf8();
        if (!openTransaction()) {
            command(tables.constData());
            m_sessionTablesMade = true;
            return;
        }
        const ResultPtr made(PQexec(m_conn, "SAVEPOINT dbe_session_tables;\n" + tables +
                                                "RELEASE SAVEPOINT dbe_session_tables"));
        const ExecStatusType status = made ? PQresultStatus(made.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK &&
            PQstatus(m_conn) == CONNECTION_OK)
            ResultPtr(PQexec(m_conn, "ROLLBACK TO SAVEPOINT dbe_session_tables; "
                                     "RELEASE SAVEPOINT dbe_session_tables"));
        check(made.get());
    }

    // A statement that resets the session (DISCARD) takes the prepared statements, the session
    // tables and a session's own functions with it; one that deallocates takes the prepared ones.
    void afterStatement(const RewrittenStatement &statement)
    {
        const QString word = firstWord(statement.sql);
        if (word == QLatin1String("DEALLOCATE")) {
            m_prepared.clear();
            m_preparedOrder.clear();
        } else if (word == QLatin1String("DISCARD")) {
            m_prepared.clear();
            m_preparedOrder.clear();
            m_sessionTablesMade = false;
            if (m_functionSchema == QLatin1String("pg_temp"))
                command(supportFunctionsSql(m_functionSchema).toUtf8().constData());
        }
    }

    // A connection the server dropped (restarted, terminated) stays lost: made again, it would be
    // a new session without the role, company, formats and session rows its owner gave the old
    // one, and a report would run in a session that is not its owner's.
    void ensureConnected()
    {
        if (PQstatus(m_conn) == CONNECTION_OK)
            return;
        const ConnectionLost lost(withState(QStringLiteral("no connection to the server at %1: it "
                                                           "was lost, and nothing more runs on it "
                                                           "until it is made again")
                                                .arg(redactedServerName(m_url)),
                                            kConnectionGone),
                                  kConnectionGone);
        forgetCursors(lost); // their rows went with the session
        throw lost;
    }

    void command(const char *sql)
    {
        const ResultPtr result(PQexec(m_conn, sql));
        check(result.get());
    }

    // Throws the failure a result reports.
    void check(PGresult *result)
    {
        const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY)
            return;
        const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        const char *primary =
            result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        QString code = state ? QString::fromLatin1(state) : QString();
        const bool lost = PQstatus(m_conn) != CONNECTION_OK ||
                          code.startsWith(QLatin1String("08")) ||
                          code.startsWith(QLatin1String("57P"));
        if (code.isEmpty() && lost)
            code = kConnectionFailure;
        QString text = primary ? QString::fromUtf8(primary) : oneLine(PQerrorMessage(m_conn));
        if (lost)
            throw ConnectionLost(withState(text, code), code);
        if (code == QLatin1String("26000") ||
            (code == QLatin1String("0A000") &&
             text.startsWith(QLatin1String("cached plan must not change result type"))))
            throw StalePlan(withState(text, code), code);
        if (code == QLatin1String("25006") && isOn("in_hot_standby"))
            text += QStringLiteral(": the server at %1 is a hot standby, which only reads; "
                                   "changes go to the primary")
                        .arg(redactedServerName(m_url));
        throw Error(withState(text, code), code);
    }

    std::shared_ptr<const std::vector<RewrittenStatement>> rewritten(const QString &sql)
    {
        const auto it = m_cache.find(sql);
        if (it != m_cache.end())
            return it->second;
        auto statements =
            std::make_shared<const std::vector<RewrittenStatement>>(rewrite(sql, m_functionSchema));
        if (m_cache.size() >= kCacheSize)
            m_cache.clear(); // simple and bounded; the texts a module runs are few
        m_cache.emplace(sql, statements);
        return statements;
    }

    // The values of a statement's parameters as libpq takes them.
    struct Params
    {
        std::vector<ParamValue> values;
        std::vector<unsigned> types;
        std::vector<const char *> data;
        std::vector<int> lengths, formats;
        int count() const { return int(values.size()); }
    };
    static Params params(const RewrittenStatement &statement, const Bindings &bindings)
    {
        Params p;
        const size_t n = statement.binds.size();
        p.values.reserve(n);
        for (const BindSlot &slot : statement.binds) {
            if (slot.param.isEmpty()) {
                p.values.push_back(encode(slot.constant, false));
                continue;
            }
            const auto it = bindings.constFind(slot.param);
            if (it == bindings.constEnd())
                throw Error(QStringLiteral("no value for parameter: %1").arg(slot.param));
            p.values.push_back(encode(*it, slot.comparedWithColumn));
        }
        p.types.resize(n);
        p.data.resize(n);
        p.lengths.resize(n);
        p.formats.resize(n);
        for (size_t k = 0; k < n; ++k) {
            p.types[k] = p.values[k].type;
            p.data[k] = p.values[k].null ? nullptr : p.values[k].bytes.constData();
            p.lengths[k] = int(p.values[k].bytes.size());
            p.formats[k] = p.values[k].binary ? 1 : 0;
        }
        return p;
    }

    ResultPtr execParams(const QString &sql, const Params &p)
    {
        return ResultPtr(PQexecParams(m_conn, sql.toUtf8().constData(), p.count(), p.types.data(),
                                      p.data.data(), p.lengths.data(), p.formats.data(), 0));
    }

    // ---- prepared statements -----------------------------------------------------------------

    // Runs a statement, prepared once per connection for its text and its values' types: the
    // server parses it once, and after a few runs may keep a plan for it. A connection that is
    // lost takes its prepared statements with it; a stale one is told by StalePlan.
    ResultPtr runPrepared(const QString &sql, const Params &p)
    {
        if (!preparable(sql))
            return execParams(sql, p);
        QString key = sql;
        key += QChar(0);
        for (unsigned type : p.types)
            key += QString::number(type) + QLatin1Char(',');
        auto it = m_prepared.find(key);
        if (it == m_prepared.end()) {
            if (m_prepared.size() >= kPreparedLimit) {
                const auto oldest = m_prepared.find(m_preparedOrder.front());
                ResultPtr(PQexec(m_conn, ("DEALLOCATE " + oldest->second).toUtf8().constData()));
                m_prepared.erase(oldest);
                m_preparedOrder.pop_front();
            }
            const QString name = QStringLiteral("dbe_statement_%1").arg(++m_preparedNumber);
            const ResultPtr prepared(PQprepare(m_conn, name.toUtf8().constData(),
                                               sql.toUtf8().constData(), p.count(),
                                               p.types.data()));
            check(prepared.get());
            it = m_prepared.emplace(key, name).first;
            m_preparedOrder.push_back(key);
        }
        return ResultPtr(PQexecPrepared(m_conn, it->second.toUtf8().constData(), p.count(),
                                        p.data.data(), p.lengths.data(), p.formats.data(), 0));
    }

    // The server may still hold some (a plan gone stale): they go, and are prepared anew.
    void forgetPreparedStatements()
    {
        if (PQstatus(m_conn) == CONNECTION_OK && PQtransactionStatus(m_conn) != PQTRANS_INERROR)
            ResultPtr(PQexec(m_conn, "DEALLOCATE ALL"));
        m_prepared.clear();
        m_preparedOrder.clear();
    }

    // The rows of a result, each value in the C++ type of its column's server type.
    static std::vector<std::vector<Value>> rowsOf(PGresult *r)
    {
        const int columnCount = PQnfields(r);
        const int rowCount = PQntuples(r);
        std::vector<std::vector<Value>> rows(static_cast<size_t>(rowCount));
        for (int row = 0; row < rowCount; ++row) {
            std::vector<Value> &values = rows[size_t(row)];
            values.reserve(size_t(columnCount));
            for (int c = 0; c < columnCount; ++c) {
                if (PQgetisnull(r, row, c))
                    values.emplace_back();
                else
                    values.push_back(
                        decode(PQgetvalue(r, row, c), PQgetlength(r, row, c), PQftype(r, c)));
            }
        }
        return rows;
    }

    // The columns of a result, named as the statement wrote them and typed from the server's
    // types (expressions from the values of `rows`, which take their column's type).
    static std::vector<Column> columnsOf(PGresult *r, const RewrittenStatement &statement,
                                         std::vector<std::vector<Value>> &rows)
    {
        std::vector<Column> columns;
        for (int c = 0; c < PQnfields(r); ++c) {
            QString name = QString::fromUtf8(PQfname(r, c));
            for (const auto &[given, written] : statement.renames) {
                if (name.compare(given, Qt::CaseInsensitive) == 0) {
                    name = written;
                    break;
                }
            }
            const FieldType type =
                columnType(PQftype(r, c), PQftable(r, c) != 0, PQfmod(r, c), rows, size_t(c));
            convertColumn(rows, size_t(c), type);
            columns.push_back({name.toUpper(), type});
        }
        return columns;
    }

    void run(const RewrittenStatement &statement, const Bindings &bindings, Result &result)
    {
        const ResultPtr res = runPrepared(statement.sql, params(statement, bindings));
        check(res.get());
        afterStatement(statement);
        PGresult *r = res.get();
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            result.rowsAffected += QByteArray(PQcmdTuples(r)).toLongLong();
            return;
        }
        if (statement.discardRows)
            return;
        std::vector<std::vector<Value>> rows = rowsOf(r);
        result.columns = columnsOf(r, statement, rows);
        result.rows = std::move(rows);
    }

    static constexpr size_t kCacheSize = 64;
    static constexpr size_t kPreparedLimit = 128; // the oldest goes when a new one would pass it
    static constexpr int kFirstBatch = 256;       // rows read when a cursor opens, as on SQLite
    static constexpr int kBatch = 2000;           // rows of each later FETCH
    std::set<ServerCursor *> m_cursors;           // open server cursors
    bool m_cursorTransaction = false; // the driver began the transaction for its cursors
    quint64 m_cursorNumber = 0;
    QString m_url;
    QStringList m_params;
    PGconn *m_conn = nullptr;
    std::unordered_map<QString, std::shared_ptr<const std::vector<RewrittenStatement>>> m_cache;
    QString m_functionSchema = QLatin1String(kFunctionSchema); // where the engine's functions are
    bool m_sessionTablesMade = false;
    std::unordered_map<QString, QString> m_prepared; // text and types -> prepared statement
    std::deque<QString> m_preparedOrder;             // their keys, oldest first
    quint64 m_preparedNumber = 0;
};

CopyLoad::~CopyLoad()
{
    if (!m_open)
        return;
    qint64 line = 0;
    try {
        m_connection->endCopy("the load was abandoned", line);
    } catch (const Error &) {
        // the connection is gone; the server ends the COPY with it
    }
}

void CopyLoad::row(const std::vector<Value> &values)
{
    if (!m_open)
        throw BulkLoadError(Error(QStringLiteral("the load has ended")), 0);
    if (int(values.size()) != m_columns)
        throw BulkLoadError(Error(QStringLiteral("a row of %1 values for %2 columns")
                                      .arg(values.size())
                                      .arg(m_columns)),
                            m_rows + 1);
    ++m_rows;
    for (size_t k = 0; k < values.size(); ++k) {
        if (k)
            m_buffer += '\t';
        try {
            appendCopyText(m_buffer, values[k]);
        } catch (const Error &e) {
            fail(e, m_rows);
        }
    }
    m_buffer += '\n';
    if (m_buffer.size() >= kSendBytes)
        send();
}

void CopyLoad::finish()
{
    if (!m_open)
        throw BulkLoadError(Error(QStringLiteral("the load has ended")), 0);
    send();
    qint64 line = 0;
    m_open = false;
    try {
        m_connection->endCopy(nullptr, line);
    } catch (const Error &e) {
        throw BulkLoadError(e, line);
    }
}

void CopyLoad::send()
{
    if (m_buffer.isEmpty())
        return;
    qint64 line = 0;
    try {
        m_connection->putCopyData(m_buffer, line);
    } catch (const Error &e) {
        m_open = false;
        throw BulkLoadError(e, line);
    }
    m_buffer.clear();
}

// A value the server could not take at all: the COPY ends, naming the row.
void CopyLoad::fail(const Error &error, qint64 row)
{
    m_open = false;
    qint64 line = 0;
    try {
        m_connection->endCopy("a value cannot be sent", line);
    } catch (const Error &) {
    }
    throw BulkLoadError(error, row);
}

ServerCursor::~ServerCursor()
{
    if (m_connection)
        m_connection->close(*this);
}

bool ServerCursor::fetch(int count, std::vector<std::vector<Value>> &rows)
{
    const size_t wanted = m_buffer.take(wantedRows(count), rows);
    if (wanted > 0 && m_connection)
        m_connection->fetch(*this, count < 0 ? -1 : int(wanted), rows);
    else if (wanted > 0 && m_failure)
        throw *m_failure;
    // A failure still to be told counts as rows left: the next read raises it.
    return !m_buffer.empty() || m_connection || m_failure;
}

// A single row-returning statement reads through a cursor of the server, in the caller's
// transaction or in one the driver begins for its cursors (a cursor lives in a transaction),
// which ends with the last cursor or before the next statement outside it. Anything else runs
// whole.
std::unique_ptr<Cursor> PostgresConnection::openCursor(const QString &sql, const Bindings &bindings)
{
    const std::shared_ptr<const std::vector<RewrittenStatement>> statements = rewritten(sql);
    const auto isQuery = [](const RewrittenStatement &statement) {
        if (statement.discardRows)
            return false;
        const Tokens tokens = tokenize(statement.sql);
        const auto first = std::find_if(tokens.begin(), tokens.end(),
                                        [](const Token &t) { return t.isSignificant(); });
        return first != tokens.end() &&
               (first->isWord("SELECT") || first->isWord("WITH") || first->isWord("VALUES"));
    };
    if (statements->size() != 1 || !isQuery(statements->front()))
        return Connection::openCursor(sql, bindings);
    const RewrittenStatement &statement = statements->front();
    const Params values = params(statement, bindings);
    ensureConnected();
    if (statement.sessionTables)
        ensureSessionTables();
    const bool ownTransaction = !openTransaction();
    if (ownTransaction) {
        command("BEGIN");
        m_cursorTransaction = true;
    }
    const QString name = QStringLiteral("dbe_cursor_%1").arg(++m_cursorNumber);
    ResultPtr first;
    try {
        // In a transaction that was there before (the caller's, or the driver's with other
        // cursors), a failure must leave it usable.
        inSavepoint(!ownTransaction, [&] {
            check(execParams(
                      QStringLiteral("DECLARE %1 NO SCROLL CURSOR FOR %2").arg(name, statement.sql),
                      values)
                      .get());
            first.reset(PQexec(m_conn, QStringLiteral("FETCH FORWARD %1 FROM %2")
                                           .arg(kFirstBatch)
                                           .arg(name)
                                           .toUtf8()
                                           .constData()));
            check(first.get());
        });
    } catch (...) {
        if (ownTransaction && m_cursors.empty()) {
            m_cursorTransaction = false;
            if (PQstatus(m_conn) == CONNECTION_OK)
                ResultPtr(PQexec(m_conn, "ROLLBACK"));
        }
        throw;
    }
    std::vector<std::vector<Value>> rows = rowsOf(first.get());
    std::vector<Column> columns = columnsOf(first.get(), statement, rows);
    const bool finished = rows.size() < size_t(kFirstBatch);
    auto cursor = std::make_unique<ServerCursor>(this, name, std::move(columns), std::move(rows));
    m_cursors.insert(cursor.get());
    if (finished)
        close(*cursor);
    return cursor;
}

} // namespace

std::unique_ptr<Connection> openConnection(const QString &url, const QStringList &params)
{
    auto connection = std::make_unique<PostgresConnection>(url, params);
    connection->connect(); // a failure closes the connection with it
    return connection;
}

// Linked into a program or loaded as the driver's module, the driver makes itself known.
[[maybe_unused]] const bool registered = registerPostgresDriver(&openConnection);

} // namespace dbe::postgres
