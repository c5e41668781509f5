/*
 * Conversions here pick their path from the type the variant holds at run time, not from the type
 * a column declares. convertValue picks one of the valueTo functions by field type, and those
 * throw Error with the offending text when a number cannot be read. Display is a separate path:
 * valueDisplayText falls back to valueToString only after the blob, custom format, null and date
 * cases. The date format and the formatter it uses are process-wide settings guarded by one mutex.
 */
#include "ValueConvert.h"

#include "DateText.h"
#include "Error.h"
#include "Field.h"

#include <cmath>
#include <mutex>

namespace dbe {

namespace {

struct DisplaySettings
{
    std::mutex mutex;
    QString shortDateFormat = QStringLiteral("dd/MM/yyyy");
    DisplayFormatter formatter;
};

// Built on the first call, which the language makes thread-safe, so a setter run during static
// initialisation already finds it ready.
DisplaySettings &displaySettings()
{
    static DisplaySettings s;
    return s;
}

// Gives the fewest digits that read back as the same double, so 0.1 stays "0.1".
QString numberText(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

bool isMidnight(const QDateTime &dt)
{
    return dt.time() == QTime(0, 0);
}

} // namespace

void setShortDateFormat(const QString &qtFormat)
{
    std::lock_guard lock(displaySettings().mutex);
    displaySettings().shortDateFormat = qtFormat;
}

QString shortDateFormat()
{
    std::lock_guard lock(displaySettings().mutex);
    return displaySettings().shortDateFormat;
}

void setDisplayFormatter(DisplayFormatter formatter)
{
    std::lock_guard lock(displaySettings().mutex);
    displaySettings().formatter = std::move(formatter);
}

QString valueToString(const Value &value)
{
    if (value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
        return numberText(value.toDouble());
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return isMidnight(dt) ? dt.toString(QStringLiteral("yyyy-MM-dd")) : dateTimeText(dt);
    }
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        return value.toString();
    }
}

double valueToFloat(const Value &value, const QString &what)
{
    if (value.isNull())
        return 0;
    bool ok = false;
    // Text may carry spaces around the number, but an empty text is not null: it fails to parse
    // and throws.
    const double v = value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok)
                                                          : value.toDouble(&ok);
    if (!ok)
        throw Error(
            QStringLiteral("%1: '%2' is not a valid number").arg(what, valueToString(value)));
    return v;
}

qint64 valueToInteger(const Value &value, const QString &what)
{
    if (value.isNull())
        return 0;
    // Integers return before the detour through double, which is exact only up to 2^53.
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
        return value.toLongLong();
    const double v = valueToFloat(value, what);
    // "12.0" gives 12 and "12.5" throws. NaN fails the first test, as it equals nothing, and
    // infinity the second; 9.2e18 lies just under 2^63, so the cast below cannot overflow.
    if (v != std::trunc(v) || std::fabs(v) > 9.2e18)
        throw Error(
            QStringLiteral("%1: '%2' is not a valid integer").arg(what, valueToString(value)));
    return qint64(v);
}

QDateTime valueToDateTime(const Value &value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return wallClock(value.toDateTime());
    case QMetaType::QDate:
        return wallClock(value.toDate());
    case QMetaType::QString:
        return parseDateTimeText(value.toString());
    default:
        return {};
    }
}

Value convertValue(const Value &value, FieldType type)
{
    // Must come first: the number conversions read null as 0, which would turn an SQL NULL into a
    // zero.
    if (value.isNull())
        return {};
    switch (type) {
    case FieldType::String:
    case FieldType::Memo:
        return valueToString(value);
    case FieldType::Integer:
        return valueToInteger(value, QStringLiteral("value"));
    case FieldType::Float:
        return valueToFloat(value, QStringLiteral("value"));
    case FieldType::Date:
    case FieldType::DateTime: {
        const QDateTime dt = valueToDateTime(value);
        // valueToDateTime reports failure by an invalid result, not by throwing; a number, for
        // one, ends here.
        if (!dt.isValid())
            throw Error(QStringLiteral("'%1' is not a valid date").arg(valueToString(value)));
        return type == FieldType::Date ? Value(dt.date()) : Value(dt);
    }
    case FieldType::Blob:
        return value.typeId() == QMetaType::QByteArray ? value
                                                       : Value(valueToString(value).toUtf8());
    case FieldType::Unknown:
        break;
    }
    return value;
}

QString valueDisplayText(const Value &value, FieldType type, const QString &format)
{
    // Copied under the lock and used after it is released: the formatter may then call
    // shortDateFormat() without deadlocking on the non-recursive mutex.
    DisplayFormatter formatter;
    QString dateFormat;
    {
        std::lock_guard lock(displaySettings().mutex);
        formatter = displaySettings().formatter;
        dateFormat = displaySettings().shortDateFormat;
    }
    if (type == FieldType::Blob) // bytes are no text: what the field holds, not its bytes
        return value.isNull() ? QString() : QStringLiteral("(BLOB)");
    // Comes before the null test, so the formatter also receives nulls and decides what they show.
    if (!format.isEmpty() && formatter)
        return formatter(value, type, format);
    if (value.isNull())
        return QString();
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(dateFormat);
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        const QString date = dt.date().toString(dateFormat);
        // With the default format, 5 March 2024 at 14:30 shows "05/03/2024 14:30:00", and at
        // midnight just "05/03/2024".
        return isMidnight(dt) ? date : date + dt.toString(QStringLiteral(" hh:mm:ss"));
    }
    return valueToString(value);
}

} // namespace dbe
