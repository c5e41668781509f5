#pragma once

// The module's own settings: formatting and the local clock. Nothing here touches the host's
// locale or any other process-wide setting.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>

namespace module {

struct FormatSettings
{
    // Day, month and year in this order; '/' stands for the locale's date separator.
    QString shortDateFormat = QStringLiteral("dd/mm/yyyy");
    QChar dateSeparator = QLatin1Char('/');
    QChar decimalSeparator = QLatin1Char('.');
};

// Filled from the user's locale at start-up (separators) with the module's short date format.
FormatSettings &formatSettings();
void resetFormatSettings();

// The short date format in Qt's syntax ("dd/MM/yyyy" with the locale's separator).
QString qtShortDateFormat();
QString formatShortDate(const QDate &date);

// Hands the short date format to the engines that print dates without a format of their own:
// the report engine (a report's date fields) and the database engine (the text of a date field,
// as grids show it). Called whenever the format settings change.
void applyShortDateFormat();

// Text to number with the module's decimal separator (a '.' is accepted too); false when the
// text is empty or not a number.
bool textToFloat(const QString &text, double &value);

// The local clock as a wall-clock value (platform/dbe/DateText.h), to compare with the server's
// SYSDATE, which is one too; tests replace it. An empty function restores the system clock.
QDateTime localNow();
void setLocalClock(std::function<QDateTime()> clock);

} // namespace module
