#pragma once

#include <QDateTime>
#include <QString>

namespace dbe {

// Dates travel between the engine and its backends as text "yyyy-MM-dd hh:mm:ss" (a plain date
// is that text at midnight); "yyyy-MM-dd" alone and a 'T' between date and time are read too.
// Returns an invalid QDateTime for anything else, including impossible dates.
QDateTime parseDateTimeText(QStringView text);
QString dateTimeText(const QDateTime &dateTime);
QString dateTimeText(const QDate &date);

// The dates the engine keeps on every backend: years 1 to 9999, those the text form holds.
QDate firstStorableDate();
QDate lastStorableDate();
// Throws dbe::Error for a QDate or QDateTime value outside them; other values pass.
void checkStorableDate(const QVariant &value);

} // namespace dbe
