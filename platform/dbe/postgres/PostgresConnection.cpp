// The PostgreSQL driver on libpq: statements rewritten by the dialect, values always bound with
// their types (PQexecParams), results typed by column type.
#include "PostgresConnection.h"

#include "../DateText.h"
#include "../Error.h"
#include "../Session.h"
#include "PostgresDialect.h"
#include "PostgresExtension.h"

#include <QCoreApplication>
#include <QLocale>
#include <libpq-fe.h>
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

ParamValue encode(const Value &v)
{
    ParamValue p;
    if (v.isNull())
        return p;
    checkStorableDate(v);
    p.null = false;
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        p.type = Float8;
        p.bytes = QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest).toLatin1();
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        p.type = Int8;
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

class PostgresConnection final : public Connection
{
public:
    PostgresConnection(QString url, QStringList params)
        : m_url(std::move(url)), m_params(std::move(params))
    {}

    ~PostgresConnection() override { PQfinish(m_conn); }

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
        // A block changes all or nothing: a transaction of its own, or a savepoint within the
        // caller's. Within a transaction every statement runs in a savepoint, so that a failure
        // leaves the transaction usable, as on the server the module was written for.
        const bool transaction = inTransaction();
        const bool guarded = transaction || statements->size() > 1;
        if (guarded)
            command(transaction ? "SAVEPOINT dbe_statement" : "BEGIN");
        Result result;
        try {
            for (const RewrittenStatement &statement : *statements)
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

    void begin() override
    {
        ensureConnected();
        command("BEGIN");
    }
    void commit() override { command("COMMIT"); }
    void rollback() override { command("ROLLBACK"); }
    bool inTransaction() const override
    {
        if (!m_conn || PQstatus(m_conn) != CONNECTION_OK)
            return false;
        const PGTransactionStatusType status = PQtransactionStatus(m_conn);
        return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
    }

    void runServerScript(const QString &sql) override
    {
        ensureConnected();
        const ResultPtr result(PQexec(m_conn, sql.toUtf8().constData()));
        check(result.get());
    }

private:
    // The driver's own set-up, then the application's hooks; again after a lost connection.
    void setUp()
    {
        PQsetNoticeProcessor(m_conn, ignoreNotice, nullptr);
        const QString sql = QStringLiteral("SET client_min_messages TO warning;\n"
                                           "SET DateStyle TO ISO, YMD;\n"
                                           "SET IntervalStyle TO postgres;\n"
                                           "SET extra_float_digits TO 1;\n") +
                            supportFunctionsSql() + sessionTablesSql();
        const ResultPtr result(PQexec(m_conn, sql.toUtf8().constData()));
        check(result.get());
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

    // A connection the server dropped (restarted, terminated) is made again on the next use;
    // the new session starts afresh (no transaction, no session state).
    void ensureConnected()
    {
        if (PQstatus(m_conn) == CONNECTION_OK)
            return;
        PQreset(m_conn);
        if (PQstatus(m_conn) != CONNECTION_OK)
            throw Error(
                withState(QStringLiteral("the connection to %1 was lost and cannot be made "
                                         "again: %2")
                              .arg(redactedServerName(m_url), oneLine(PQerrorMessage(m_conn))),
                          kConnectionFailure),
                kConnectionFailure);
        setUp();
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
        if (code.isEmpty() && PQstatus(m_conn) != CONNECTION_OK)
            code = kConnectionFailure;
        const QString text = primary ? QString::fromUtf8(primary) : oneLine(PQerrorMessage(m_conn));
        throw Error(withState(text, code), code);
    }

    std::shared_ptr<const std::vector<RewrittenStatement>> rewritten(const QString &sql)
    {
        const auto it = m_cache.find(sql);
        if (it != m_cache.end())
            return it->second;
        auto statements = std::make_shared<const std::vector<RewrittenStatement>>(rewrite(sql));
        if (m_cache.size() >= kCacheSize)
            m_cache.clear(); // simple and bounded; the texts a module runs are few
        m_cache.emplace(sql, statements);
        return statements;
    }

    void run(const RewrittenStatement &statement, const Bindings &bindings, Result &result)
    {
        const size_t n = statement.binds.size();
        std::vector<ParamValue> params;
        params.reserve(n);
        for (const BindSlot &slot : statement.binds) {
            if (slot.param.isEmpty()) {
                params.push_back(encode(slot.constant));
                continue;
            }
            const auto it = bindings.constFind(slot.param);
            if (it == bindings.constEnd())
                throw Error(QStringLiteral("no value for parameter: %1").arg(slot.param));
            params.push_back(encode(*it));
        }
        std::vector<unsigned> types(n);
        std::vector<const char *> values(n);
        std::vector<int> lengths(n), formats(n);
        for (size_t k = 0; k < n; ++k) {
            types[k] = params[k].type;
            values[k] = params[k].null ? nullptr : params[k].bytes.constData();
            lengths[k] = int(params[k].bytes.size());
            formats[k] = params[k].binary ? 1 : 0;
        }
        const ResultPtr res(PQexecParams(m_conn, statement.sql.toUtf8().constData(), int(n),
                                         types.data(), values.data(), lengths.data(),
                                         formats.data(), 0));
        check(res.get());
        PGresult *r = res.get();
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            result.rowsAffected += QByteArray(PQcmdTuples(r)).toLongLong();
            return;
        }
        if (statement.discardRows)
            return;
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
        result.columns.clear();
        for (int c = 0; c < columnCount; ++c) {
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
            result.columns.push_back({name.toUpper(), type});
        }
        result.rows = std::move(rows);
    }

    static constexpr size_t kCacheSize = 64;
    QString m_url;
    QStringList m_params;
    PGconn *m_conn = nullptr;
    std::unordered_map<QString, std::shared_ptr<const std::vector<RewrittenStatement>>> m_cache;
};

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
