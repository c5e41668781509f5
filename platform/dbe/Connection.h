#pragma once

#include "Value.h"

#include <QHash>
#include <QString>
#include <QStringList>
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

// Parameter values by upper-case name.
using Bindings = QHash<QString, Value>;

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

    virtual void begin() = 0;
    // Starts a transaction that is going to write: takes the write lock now, waiting for it as
    // long as the backend's busy timeout allows, so that a second writer waits for the first
    // instead of failing at its first change.
    virtual void beginWrite() { begin(); }
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;
};

} // namespace dbe
