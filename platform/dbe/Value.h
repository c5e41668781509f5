#pragma once

#include <QVariant>

namespace dbe {

// Values travel as QVariant: invalid/null = SQL NULL, QString, qint64, double, QDate (a date
// without time of day), QDateTime (date and time to the second, a wall-clock value in no time
// zone: see DateText.h), QByteArray (blob).
using Value = QVariant;

enum class FieldType {
    Unknown,
    String,   // short text
    Memo,     // long text (CLOB / TEXT without length)
    Integer,  // 64-bit integer
    Float,    // double
    Date,     // calendar date (time of day is midnight)
    DateTime, // date and time of day
    Blob      // binary large object
};

} // namespace dbe
