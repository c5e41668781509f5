#pragma once

// Rows as CSV (RFC 4180 quoting, one line per row): the one place that decides how database
// values are written as text for files and the command line.
#include "platform/dbe/Connection.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Query.h"

#include <QTextStream>

namespace host {

// A value as CSV text: NULL empty; dates "yyyy-MM-dd", or "yyyy-MM-dd hh:mm:ss" when the time
// is not midnight; numbers with a '.' decimal point, no grouping, whole values without a
// fraction; blobs as hex after "\x"; quoted when it holds a comma, quote or line break.
QString csvValue(const dbe::Value &value);
QString csvField(const dbe::Field &field);
// Quotes a text when CSV needs it.
QString csvText(const QString &text);
// The server's numbers are decimal: sums of weights carry binary noise past the 15th
// significant digit (331459.80000000005). This is the decimal number meant (331459.8).
double decimalValue(double value);

// The header (field names, upper case) and every row of an open query.
void writeCsv(dbe::Query &query, QTextStream &out);
// The header and rows of a statement's result.
void writeCsv(const dbe::Result &result, QTextStream &out);

} // namespace host
