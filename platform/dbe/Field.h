#pragma once

#include "Value.h"

#include <QDateTime>
#include <QString>
#include <functional>

namespace dbe {

// One column of an open query's current row. Values are read from the client copy of the rows,
// which cached edits (Query::edit / Field::setValue / Query::post) may change.
class Field
{
public:
    QString fieldName() const; // upper case, as every backend reports it
    FieldType dataType() const;
    int index() const;

    bool isNull() const;
    Value value() const;      // QVariant of the FieldType's C++ type, invalid when null
    QString asString() const; // plain text: numbers without grouping, dates "yyyy-MM-dd[ hh:mm:ss]"
    double asFloat() const;   // null reads 0
    qint64 asInteger() const; // null reads 0; throws dbe::Error when not integral
    QDateTime asDateTime() const; // null reads an invalid QDateTime
    QByteArray asBlob() const;

    // Presentation, kept for grids, exports and reports.
    QString displayLabel() const; // defaults to fieldName()
    void setDisplayLabel(const QString &label);
    QString displayName() const;   // displayLabel() when set, else fieldName()
    QString displayFormat() const; // e.g. "#,0.0;-#,0.0"; empty = none
    void setDisplayFormat(const QString &format);
    // The text the field shows: the display format applied when set, else asString() with dates
    // in the process's short date format (dbe::setShortDateFormat); binary data (a Blob field)
    // shows "(BLOB)", never its bytes.
    QString displayText() const;

    // Cached edit on the client copy; only between Query::edit() and Query::post().
    void setValue(const Value &value);

private:
    friend class Query;
    Field(class Query *query, int index);
    Query *m_query;
    int m_index;
};

// Formats a value with a display format ("#,0.0;-#,0.0", "dd/mm/yyyy hh:mm"). The report and
// interface layers install the full formatter; the engine's own default ignores the format and
// shows the plain text.
using DisplayFormatter = std::function<QString(const Value &, FieldType, const QString &format)>;
void setDisplayFormatter(DisplayFormatter formatter); // nullptr restores the default

// Short date format used by Field::displayText for dates (default "dd/MM/yyyy", Qt syntax).
void setShortDateFormat(const QString &qtFormat);
QString shortDateFormat();

} // namespace dbe
