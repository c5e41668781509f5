#pragma once

#include "Value.h"

#include <QDateTime>
#include <QString>

namespace dbe {

// Conversions between the engine's values and the types fields offer.

// Plain text: numbers without grouping and with a '.' decimal point, whole floats without a
// fraction; dates "yyyy-MM-dd", date-times "yyyy-MM-dd hh:mm:ss" unless at midnight.
QString valueToString(const Value &value);
double valueToFloat(const Value &value, const QString &what);   // null reads 0
qint64 valueToInteger(const Value &value, const QString &what); // null reads 0; whole only
// A wall-clock value (DateText.h); invalid when null or no date.
QDateTime valueToDateTime(const Value &value);
// The value as the C++ type of `type` (a null stays null); throws dbe::Error when impossible.
Value convertValue(const Value &value, FieldType type);
// What a field shows: "(BLOB)" for binary data (empty when null), the display formatter for a
// non-empty format, else the plain text with dates in the short date format.
QString valueDisplayText(const Value &value, FieldType type, const QString &format);

} // namespace dbe
