#pragma once

#include "Field.h"
#include "Value.h"

#include <QObject>
#include <QStringList>
#include <memory>
#include <vector>

namespace dbe {

class Database;

// A parameter of a query statement. Names come from ":name" or ":1" marks outside string
// literals, quoted identifiers and comments; a name used several times is one parameter.
class Param
{
public:
    QString name() const;
    FieldType dataType() const; // Unknown until a value is set
    bool isNull() const;
    Value value() const;

    void setAsString(const QString &v);
    void setAsFloat(double v);
    void setAsInteger(qint64 v);
    void setAsDate(const QDate &v);         // the time of day is dropped
    void setAsDateTime(const QDateTime &v); // to the second, its date and time as they read
    void setAsBlob(const QByteArray &v);
    void clear(); // null

private:
    friend class Query;
    QString m_name;
    FieldType m_type = FieldType::Unknown;
    Value m_value;
    bool m_assigned = false; // a value (null included) was given; unset parameters fail the run
    void assign(FieldType type, const Value &value);
};

// An SQL statement on a database alias: open() for row sets, exec() for other statements and
// anonymous blocks. Rows are fetched to a client copy on open(), or, with fetch on demand, as
// they are asked for.
class Query : public QObject
{
    Q_OBJECT
public:
    explicit Query(QObject *parent = nullptr);
    ~Query() override; // closes; frees every backend resource

    QString databaseName() const;
    void setDatabaseName(const QString &alias); // resolved case-insensitively on open/exec

    QStringList sql() const;
    void setSql(const QStringList &lines); // closes the query and parses the parameters anew
    void setSql(const QString &text);
    void addSql(const QString &line); // appends a line; closes the query
    void clearSql();
    QString sqlText() const; // the lines joined with line breaks

    int paramCount() const;
    Param &param(int index);
    Param &paramByName(const QString &name); // case-insensitive; throws dbe::Error if unknown

    void open(); // throws dbe::Error; a failed open leaves the query closed

    // Fetch on demand (off by default): open() reads the first rows only; the others are read
    // when asked for (navigation, value(), recordCount(), fetchRows()) and, while an event loop
    // runs, a slice at a time in the background until the statement is done, so that the
    // database is not held for long. Takes effect at the next open().
    void setFetchOnDemand(bool onDemand);
    bool fetchOnDemand() const;
    int fetchedCount() const;             // rows in the client copy so far
    bool isFetchedAll() const;            // every row of the open statement is in the client copy
    int fetchRows(int count);             // reads up to `count` more rows; gives how many came
    int recordCountUpTo(int limit) const; // rows, counted no further than `limit`
    void exec();                          // statements and anonymous blocks; throws dbe::Error
    void close();
    bool isOpen() const;

    // Navigation over the open row set.
    void first();
    void next();
    void prior();
    void last();
    bool eof() const;
    bool bof() const;
    bool isEmpty() const;
    int recordCount() const; // with fetch on demand, reads every row first
    int recNo() const;       // 0-based current row
    void moveTo(int row);

    int fieldCount() const;
    Field field(int index);
    Field fieldByName(const QString &name);    // case-insensitive; throws dbe::Error if unknown
    int fieldIndex(const QString &name) const; // -1 when missing

    // Cached edits on the client copy of the rows; never sent to the database.
    void edit();
    void post();
    void cancel();
    bool isEditing() const;

    // Raw access for readers that walk all rows (pipelines, exports).
    Value value(int row, int column) const;

    // Emitted after open() and close(), so that views over the query refresh.
    Q_SIGNAL void opened();
    Q_SIGNAL void closed();
    // Emitted when reading rows in the background (fetch on demand) fails: the rows read before
    // stay, and the next reader that asks for more gets the same failure.
    Q_SIGNAL void readFailed(const QString &message);

private:
    friend class Field;
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace dbe
