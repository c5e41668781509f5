/*
 * Converts between the database's date text and zoneless date-times carried as UTC, and bounds the
 * dates that may be stored. Text is checked by length, separators and digits, and an unreadable
 * one yields an invalid date-time, not an exception; the range check is the part that throws.
 * Parsing goes through a small per-thread cache, so repeated texts skip the checks.
 */
#include "DateText.h"

#include "Error.h"

#include <QVariant>
#include <array>

namespace dbe {

namespace {

// Reads `count` digits at `pos`; -1 when any is not a digit.
int digits(QStringView s, qsizetype pos, int count)
{
    // There is no bounds check here: parse() settles the length first, so pos + count stays inside
    // the text.
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = s[pos + i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

QDateTime parse(QStringView s)
{
    if (s.size() != 10 && s.size() != 19)
        return {};
    if (s[4] != QLatin1Char('-') || s[7] != QLatin1Char('-'))
        return {};
    const QDate date(digits(s, 0, 4), digits(s, 5, 2), digits(s, 8, 2));
    // A non-digit month or day gives -1, which QDate rejects, but -1 is a valid QDate year, so the
    // year needs its own test.
    if (digits(s, 0, 4) < 0 || !date.isValid())
        return {};
    if (s.size() == 10)
        return wallClock(date);
    if ((s[10] != QLatin1Char(' ') && s[10] != QLatin1Char('T')) || s[13] != QLatin1Char(':') ||
        s[16] != QLatin1Char(':'))
        return {};
    const int h = digits(s, 11, 2), m = digits(s, 14, 2), sec = digits(s, 17, 2);
    if (h < 0 || m < 0 || sec < 0 || !QTime::isValid(h, m, sec))
        return {};
    return wallClock(date, QTime(h, m, sec));
}

} // namespace

QDateTime wallClock(QDate date, QTime time)
{
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

QDateTime wallClock(const QDateTime &value)
{
    if (!value.isValid())
        return {};
    if (value.timeSpec() == Qt::UTC)
        return value;
    // The reading is copied without conversion: 14:30 at UTC+2 becomes 14:30 UTC, not 12:30.
    return wallClock(value.date(), value.time());
}

QDateTime wallClockNow()
{
    return wallClock(QDateTime::currentDateTime());
}

QDateTime parseDateTimeText(QStringView s)
{
    // A query's rows repeat the same few texts (the day of a line, the period): the texts read
    // last are kept with their values, per thread.
    struct Entry
    {
        QString text;
        QDateTime value;
    };
    thread_local std::array<Entry, 8> recent;
    thread_local size_t next = 0;
    // Unused slots hold a null text, which compares equal to an empty one; the null test keeps
    // them from answering for it.
    for (const Entry &e : recent)
        if (!e.text.isNull() && e.text == s)
            return e.value;
    // Slots are reused in turn, so the ninth new text replaces the first. Failed parses are kept
    // too.
    Entry &e = recent[next++ % recent.size()];
    e = {s.toString(), parse(s)};
    return e.value;
}

QString dateTimeText(const QDateTime &dateTime)
{
    return dateTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString dateTimeText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
}

QDate firstStorableDate()
{
    return QDate(1, 1, 1);
}

QDate lastStorableDate()
{
    return QDate(9999, 12, 31);
}

void checkStorableDate(const QVariant &value)
{
    QDate date;
    if (value.typeId() == QMetaType::QDate)
        date = value.toDate();
    else if (value.typeId() == QMetaType::QDateTime)
        date = value.toDateTime().date();
    else
        return;
    if (date.isValid() && (date < firstStorableDate() || date > lastStorableDate()))
        throw Error(QStringLiteral("the date %1 lies outside the dates a database keeps "
                                   "(0001-01-01 to 9999-12-31)")
                        .arg(date.toString(Qt::ISODate)));
}

} // namespace dbe
