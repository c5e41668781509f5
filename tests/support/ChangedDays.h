#pragma once

// Days on which a clock change skipped or repeated an hour, with their time zone, for the tests
// that dates and times stay wall-clock values under any time zone of the process or the server.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <ostream>

namespace testsupport {

struct ChangedDay
{
    const char *zone;
    QDate day;
    QTime time;         // a time of the hour the change skipped or repeated
    const char *change; // what the clock did
};

inline const ChangedDay kChangedDays[] = {
    {"America/Sao_Paulo", QDate(2018, 11, 4), QTime(0, 30), "00:00 became 01:00"},
    {"America/Sao_Paulo", QDate(2019, 2, 16), QTime(23, 30), "23:00 to 23:59 twice"},
    {"America/Asuncion", QDate(2023, 10, 1), QTime(0, 30), "00:00 became 01:00"},
    {"America/Santiago", QDate(2024, 9, 8), QTime(0, 30), "00:00 became 01:00"},
    {"America/Santiago", QDate(2024, 4, 6), QTime(23, 30), "23:00 to 23:59 twice"},
    {"Europe/Lisbon", QDate(2024, 3, 31), QTime(1, 30), "01:00 became 02:00"},
    {"Europe/Lisbon", QDate(2024, 10, 27), QTime(1, 30), "01:00 to 01:59 twice"},
    {"UTC", QDate(2018, 11, 4), QTime(0, 30), "no change"},
};

inline void PrintTo(const ChangedDay &c, std::ostream *os)
{
    *os << c.zone << ' ' << c.day.toString(Qt::ISODate).toStdString() << " (" << c.change << ')';
}

// The zones of the table, each once, UTC last.
inline QStringList changedDayZones()
{
    QStringList zones;
    for (const ChangedDay &c : kChangedDays)
        if (!zones.contains(QLatin1String(c.zone)))
            zones << QLatin1String(c.zone);
    return zones;
}

// The name a parameterised test gets for a case: "America_Sao_Paulo_20181104".
inline std::string changedDayName(const ChangedDay &c)
{
    std::string name = c.zone;
    for (char &ch : name)
        if (ch == '/')
            ch = '_';
    return name + '_' + c.day.toString(QStringLiteral("yyyyMMdd")).toStdString();
}

} // namespace testsupport
