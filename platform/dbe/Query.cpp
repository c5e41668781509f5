/*
 * Runs a statement for a named alias and keeps its rows in a client copy, with a current row,
 * begin and end flags and a one-row edit buffer. Setting the text rebuilds the parameters, which
 * need values before the statement runs; running it looks up the alias, logs on if needed and
 * binds them. An ordinary open takes all rows at once, while an on-demand one keeps a cursor, read
 * by whoever asks for a further row and by a timer in between. Fields hold just a query and a
 * column number and read the current row through them.
 */
#include "Query.h"

#include "Connection.h"
#include "Database.h"
#include "DateText.h"
#include "Error.h"
#include "Session.h"
#include "SqlLexer.h"
#include "ValueConvert.h"

#include <QHash>
#include <QPointer>
#include <QTimer>

namespace dbe {

// ---- Param -------------------------------------------------------------------------------------

QString Param::name() const
{
    return m_name;
}
FieldType Param::dataType() const
{
    return m_type;
}
bool Param::isNull() const
{
    return m_value.isNull();
}
Value Param::value() const
{
    return m_value;
}

// The setters below all end here, so m_assigned tells a parameter that was given a null from one
// that was given nothing; target() refuses the latter.
void Param::assign(FieldType type, const Value &value)
{
    m_type = type;
    m_value = value;
    m_assigned = true;
}

void Param::setAsString(const QString &v)
{
    assign(FieldType::String, v);
}
void Param::setAsFloat(double v)
{
    assign(FieldType::Float, v);
}
void Param::setAsInteger(qint64 v)
{
    assign(FieldType::Integer, v);
}
void Param::setAsDate(const QDate &v)
{
    assign(FieldType::Date, v.isValid() ? Value(v) : Value());
}
void Param::setAsDateTime(const QDateTime &v)
{
    // The date and time as they read, whatever zone `v` is in: a wall-clock value.
    const QTime t = v.time();
    // Milliseconds are cut off: 10:15:30.250 is bound as 10:15:30.
    assign(FieldType::DateTime,
           v.isValid() ? Value(wallClock(v.date(), QTime(t.hour(), t.minute(), t.second())))
                       : Value());
}
void Param::setAsBlob(const QByteArray &v)
{
    assign(FieldType::Blob, v);
}
void Param::clear()
{
    // Counts as assigned: the parameter is then bound as a null and keeps the type it had.
    assign(m_type, Value());
}

// ---- Query -------------------------------------------------------------------------------------

namespace {

// Display settings survive a reopen, so a report sets them once.
struct Presentation
{
    QString label;
    QString format;
};

} // namespace

struct Query::Private
{
    QString alias;
    QStringList lines;
    std::vector<Param> params;

    QPointer<Database> database; // set while open
    bool open = false;
    std::vector<Column> columns;
    // Grows while an on-demand query is read: row indexes stay valid, but references to rows do
    // not survive a read.
    std::vector<std::vector<Value>> rows;
    int row = 0;
    bool bof = true;
    bool eof = true;

    bool editing = false;
    // Copy of the current row while editing. The methods that move the row post first, so the
    // buffer belongs to the current row as long as editing is true.
    std::vector<Value> editBuffer;

    bool onDemand = false;
    std::unique_ptr<Cursor> cursor; // while rows are left to read
    QTimer *background = nullptr;   // reads the rest a slice at a time
    QString fetchError;             // a failure of the background reading, for the next reader

    // Reads rows until the client copy holds `count` of them (every row when count < 0) or the
    // statement is done; gives how many it holds. Throws dbe::Error.
    int ensureRows(int count)
    {
        // Rows already held are served even after a failed read; the stored error is thrown only
        // to a caller who needs more.
        if (count >= 0 && rows.size() >= size_t(count))
            return int(rows.size());
        if (!fetchError.isEmpty())
            throw Error(fetchError);
        if (cursor) {
            // Taken out of the member for the length of the read and put back only when the cursor
            // reports more rows, so a finished or failed cursor is dropped.
            std::unique_ptr<Cursor> reading = std::move(cursor);
            bool more = false;
            try {
                // With 1 row held and 2001 wanted, this asks for 2000; -1 asks for all the rest.
                more = reading->fetch(count < 0 ? -1 : count - int(rows.size()), rows);
            } catch (const Error &error) {
                fetchError = error.message();
                stopReading();
                throw;
            }
            if (more)
                cursor = std::move(reading);
            else
                stopReading();
        }
        return int(rows.size());
    }

    void stopReading()
    {
        cursor.reset();
        if (background)
            background->stop();
    }

    QHash<QString, Presentation> presentation; // by upper-case field name

    // The parameter names of a statement. A program runs the same few statements again and
    // again, each by a query made for it (a report asks for its logo on every page): the names
    // of the texts read last are kept, per thread.
    static QStringList parameterNames(const QString &text)
    {
        struct Entry
        {
            QString text;
            QStringList names;
        };
        thread_local std::vector<Entry> known;
        for (const Entry &e : known)
            if (e.text == text)
                return e.names;
        // The whole list is dropped at 32 texts, which bounds the memory without tracking use.
        if (known.size() >= 32)
            known.clear();
        known.push_back({text, bindVariableNames(text)});
        return known.back().names;
    }

    void parseParams()
    {
        std::vector<Param> previous = std::move(params);
        params.clear();
        for (const QString &name : parameterNames(lines.join(QLatin1Char('\n')))) {
            Param param;
            param.m_name = name;
            // A parameter that keeps its name keeps its value.
            for (const Param &old : previous) {
                // Copying the old parameter carries its type and assigned flag too; the name is
                // then put back to the new text's spelling.
                if (old.m_name.compare(name, Qt::CaseInsensitive) == 0)
                    param = old, param.m_name = name;
            }
            params.push_back(param);
        }
    }

    // Runs the statement on the alias's connection (logging it on first) with every parameter
    // bound; gives the database it ran on.
    Result run(const QString &sql, Database **usedDatabase) const
    {
        Bindings bindings;
        Database *database = target(&bindings);
        *usedDatabase = database;
        return database->connection().execute(sql, bindings);
    }

    // The database of the alias, with the bindings of every parameter.
    Database *target(Bindings *bindingsOut) const
    {
        Bindings bindings;
        for (const Param &p : params) {
            if (!p.m_assigned)
                throw Error(QStringLiteral("no value for parameter: %1").arg(p.m_name));
            bindings.insert(p.m_name.toUpper(), p.m_value);
        }
        Database *database = Session::defaultSession().findDatabase(alias);
        if (!database)
            throw Error(QStringLiteral("unknown database alias: %1").arg(alias));
        *bindingsOut = std::move(bindings);
        return database;
    }

    void requireOpen() const
    {
        if (!open)
            throw Error(QStringLiteral("the query is not open"));
    }
};

Query::Query(QObject *parent) : QObject(parent), d(std::make_unique<Private>()) {}

Query::~Query()
{
    close();
}

QString Query::databaseName() const
{
    return d->alias;
}
void Query::setDatabaseName(const QString &alias)
{
    d->alias = alias;
}
QStringList Query::sql() const
{
    return d->lines;
}
QString Query::sqlText() const
{
    return d->lines.join(QLatin1Char('\n'));
}

void Query::setSql(const QStringList &lines)
{
    // Closing first keeps rows of the old statement from being read under the new text.
    close();
    d->lines = lines;
    d->parseParams();
}

void Query::setSql(const QString &text)
{
    setSql(text.split(QLatin1Char('\n')));
}

void Query::addSql(const QString &line)
{
    QStringList lines = d->lines;
    lines << line;
    // Goes through setSql(), so adding a line closes the query and parses all the lines again;
    // parameters that are still named keep their values.
    setSql(lines);
}

void Query::clearSql()
{
    setSql(QStringList());
}

int Query::paramCount() const
{
    return int(d->params.size());
}

Param &Query::param(int index)
{
    if (index < 0 || index >= paramCount())
        throw Error(QStringLiteral("parameter index %1 out of range").arg(index));
    // The reference points into the vector that parseParams() rebuilds, so it must not be kept
    // across a change of the SQL.
    return d->params[size_t(index)];
}

Param &Query::paramByName(const QString &name)
{
    for (Param &p : d->params) {
        if (p.m_name.compare(name, Qt::CaseInsensitive) == 0)
            return p;
    }
    throw Error(QStringLiteral("parameter not found: %1").arg(name));
}

void Query::open()
{
    close();
    Database *database = nullptr;
    if (d->onDemand) {
        Bindings bindings;
        database = d->target(&bindings);
        std::unique_ptr<Cursor> cursor = database->connection().openCursor(sqlText(), bindings);
        if (cursor->columns().empty())
            throw Error(QStringLiteral("the statement returns no rows"));
        d->columns = cursor->columns();
        // close() returns early for a query that is not open, so what a failed open left behind is
        // cleared here.
        d->rows.clear();
        d->fetchError.clear();
        d->cursor = std::move(cursor);
        // One row is enough to settle eof. If the cursor reports no more after it, the cursor is
        // already gone and no timer is started.
        d->ensureRows(1);
        if (d->cursor) {
            if (!d->background) {
                d->background = new QTimer(this);
                // A zero interval fires whenever the event loop comes round, so the rest arrives
                // in slices between other events.
                d->background->setInterval(0);
                connect(d->background, &QTimer::timeout, this, [this] {
                    constexpr int kSlice = 2000; // rows per pass of the event loop
                    // An exception must not leave a slot called by the event loop, so a failure
                    // becomes a signal. ensureRows() has stopped the timer by then.
                    try {
                        d->ensureRows(int(d->rows.size()) + kSlice);
                    } catch (const Error &error) {
                        emit readFailed(error.message()); // kept in fetchError for the next reader
                    }
                });
            }
            d->background->start();
        }
    } else {
        Result result = d->run(sqlText(), &database);
        if (result.columns.empty())
            throw Error(QStringLiteral("the statement returns no rows"));
        d->columns = std::move(result.columns);
        d->rows = std::move(result.rows);
    }
    d->database = database;
    // Lets Database::close() close this query before its connection goes.
    database->attach(this);
    d->open = true;
    d->row = 0;
    d->bof = true;
    d->eof = d->rows.empty();
    // Emitted last, so a handler finds the query open and fully set up.
    emit opened();
}

void Query::exec()
{
    // Running exec() on an open query drops its rows, and rows the statement returns are
    // discarded.
    close();
    Database *database = nullptr;
    d->run(sqlText(), &database);
}

void Query::close()
{
    if (!d->open)
        return;
    // The pointer is null when the Database object has been destroyed; there is then no list to
    // leave.
    if (d->database)
        d->database->detach(this);
    d->database = nullptr;
    d->open = false;
    d->editing = false;
    d->editBuffer.clear();
    d->stopReading();
    d->fetchError.clear();
    d->columns.clear();
    d->rows.clear();
    d->row = 0;
    d->bof = d->eof = true;
    emit closed();
}

bool Query::isOpen() const
{
    return d->open;
}

void Query::first()
{
    d->requireOpen();
    post();
    d->row = 0;
    d->bof = true;
    d->eof = d->ensureRows(1) == 0;
}

void Query::next()
{
    d->requireOpen();
    post();
    // Looks just one row ahead. On row 0 of a one-row result this compares 1 < 1, so eof is set
    // while the row stays at 0 and its values remain readable.
    if (d->row + 1 < d->ensureRows(d->row + 2)) {
        ++d->row;
        d->bof = false;
    } else {
        d->eof = true;
    }
}

void Query::prior()
{
    d->requireOpen();
    post();
    if (d->row > 0) {
        --d->row;
        d->eof = false;
    } else {
        d->bof = true;
    }
}

void Query::last()
{
    d->requireOpen();
    post();
    d->row = std::max(0, recordCount() - 1);
    d->eof = true;
    d->bof = d->rows.empty();
}

bool Query::eof() const
{
    return d->eof;
}
bool Query::bof() const
{
    return d->bof;
}
bool Query::isEmpty() const
{
    return d->ensureRows(1) == 0;
}
int Query::recordCount() const
{
    return d->ensureRows(-1);
}

void Query::setFetchOnDemand(bool onDemand)
{
    // Consulted by open(), so a change takes effect at the next one.
    d->onDemand = onDemand;
}
bool Query::fetchOnDemand() const
{
    return d->onDemand;
}
int Query::fetchedCount() const
{
    return int(d->rows.size());
}
bool Query::isFetchedAll() const
{
    // A query opened without fetch on demand has no cursor and so answers true, as does a closed
    // one.
    return !d->cursor;
}
int Query::fetchRows(int count)
{
    const int before = int(d->rows.size());
    // A negative count is taken as 0, because ensureRows() reads everything when given a negative
    // total.
    return d->ensureRows(before + std::max(0, count)) - before;
}
int Query::recordCountUpTo(int limit) const
{
    // More rows than the limit may be held already: with 2001 held, a limit of 100 gives 100.
    return std::min(d->ensureRows(std::max(0, limit)), std::max(0, limit));
}
int Query::recNo() const
{
    return d->row;
}

void Query::moveTo(int row)
{
    d->requireOpen();
    post();
    // Reads only as far as the wanted row; a negative row is refused before any reading.
    if (row < 0 || row >= d->ensureRows(row + 1))
        throw Error(QStringLiteral("row %1 out of range").arg(row));
    d->row = row;
    d->bof = row == 0;
    d->eof = false;
}

int Query::fieldCount() const
{
    return int(d->columns.size());
}

Field Query::field(int index)
{
    if (index < 0 || index >= fieldCount())
        throw Error(QStringLiteral("field index %1 out of range").arg(index));
    return Field(this, index);
}

Field Query::fieldByName(const QString &name)
{
    const int index = fieldIndex(name);
    if (index < 0)
        throw Error(QStringLiteral("field not found: %1").arg(name));
    return Field(this, index);
}

int Query::fieldIndex(const QString &name) const
{
    for (size_t i = 0; i < d->columns.size(); ++i) {
        if (d->columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

void Query::edit()
{
    d->requireOpen();
    if (d->editing)
        return;
    if (d->rows.empty())
        throw Error(QStringLiteral("there is no row to edit"));
    // Edits change this copy, so cancel() has nothing to undo in the rows.
    d->editBuffer = d->rows[size_t(d->row)];
    d->editing = true;
}

void Query::post()
{
    if (!d->editing)
        return;
    d->rows[size_t(d->row)] = std::move(d->editBuffer);
    d->editBuffer.clear();
    d->editing = false;
}

void Query::cancel()
{
    d->editing = false;
    d->editBuffer.clear();
}

bool Query::isEditing() const
{
    return d->editing;
}

Value Query::value(int row, int column) const
{
    // ensureRows() stands last in the test, so a bad column does not cause a read.
    if (row < 0 || column < 0 || column >= fieldCount() || row >= d->ensureRows(row + 1))
        return {};
    if (d->editing && row == d->row)
        return d->editBuffer[size_t(column)];
    return d->rows[size_t(row)][size_t(column)];
}

// ---- Field -------------------------------------------------------------------------------------

Field::Field(Query *query, int index) : m_query(query), m_index(index) {}

QString Field::fieldName() const
{
    // The index was checked when the Field was made, not here. It is a bare column position, so
    // get the field again after the query is reopened with other columns.
    return m_query->d->columns[size_t(m_index)].name;
}
FieldType Field::dataType() const
{
    return m_query->d->columns[size_t(m_index)].type;
}
int Field::index() const
{
    return m_index;
}

Value Field::value() const
{
    const Query::Private &q = *m_query->d;
    if (!q.open || q.rows.empty())
        return {};
    return m_query->value(q.row, m_index);
}

bool Field::isNull() const
{
    return value().isNull();
}
QString Field::asString() const
{
    return valueToString(value());
}
double Field::asFloat() const
{
    return valueToFloat(value(), fieldName());
}
qint64 Field::asInteger() const
{
    return valueToInteger(value(), fieldName());
}
QDateTime Field::asDateTime() const
{
    return valueToDateTime(value());
}
QByteArray Field::asBlob() const
{
    return value().toByteArray();
}

QString Field::displayLabel() const
{
    const QString label = m_query->d->presentation.value(fieldName()).label;
    return label.isEmpty() ? fieldName() : label;
}

void Field::setDisplayLabel(const QString &label)
{
    m_query->d->presentation[fieldName()].label = label;
}

QString Field::displayName() const
{
    return displayLabel();
}
QString Field::displayFormat() const
{
    return m_query->d->presentation.value(fieldName()).format;
}

void Field::setDisplayFormat(const QString &format)
{
    m_query->d->presentation[fieldName()].format = format;
}

QString Field::displayText() const
{
    return valueDisplayText(value(), dataType(), displayFormat());
}

void Field::setValue(const Value &value)
{
    Query::Private &q = *m_query->d;
    if (!q.editing)
        throw Error(QStringLiteral("field %1 can only change while the query is in edit mode")
                        .arg(fieldName()));
    // Converted to the column's type, so that later reads of the edited row find what dataType()
    // announces.
    q.editBuffer[size_t(m_index)] = convertValue(value, dataType());
}

} // namespace dbe
