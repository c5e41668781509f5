#pragma once

#include <QDateTime>
#include <QString>

namespace dbe {

// Dates and times of the database are wall-clock values: the day and the time of day a clock
// of the place showed, in no time zone. A QDateTime made from a date and a time reads them in
// the process's local zone, which moves a time that a clock change skipped (00:00 on the day
// daylight saving started at midnight becomes 01:00) and refuses or shifts others; a QDateTime
// in UTC is never moved. So every date-time the engine hands out or takes in is a wall-clock
// value: UTC used as "no zone", made by wallClock() alone, compared and shown by its date()
// and time().
QDateTime wallClock(QDate date, QTime time = QTime(0, 0));
// The same date and time as `value` reads them, as a wall-clock value (whatever its spec);
// invalid for an invalid value.
QDateTime wallClock(const QDateTime &value);
// The local clock's date and time now, as a wall-clock value.
QDateTime wallClockNow();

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
