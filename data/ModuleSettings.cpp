#include "data/ModuleSettings.h"

#include "platform/dbe/DateText.h"
#include "platform/report/DisplayFormat.h"

#include <QLocale>

namespace module {

static FormatSettings fromLocale()
{
    const QLocale locale; // read only: the module never changes the process's default locale
    FormatSettings settings;
    settings.decimalSeparator =
        locale.decimalPoint().isEmpty() ? QLatin1Char('.') : locale.decimalPoint().at(0);
    // The first separator of the locale's short date. A locale whose short date is written
    // with blanks or words (the C locale's "d MMM yyyy") keeps the slash.
    for (const QChar c : locale.dateFormat(QLocale::ShortFormat))
        if (!c.isLetter() && c != QLatin1Char('\'')) {
            if (c == QLatin1Char('/') || c == QLatin1Char('.') || c == QLatin1Char('-'))
                settings.dateSeparator = c;
            break;
        }
    return settings;
}

FormatSettings &formatSettings()
{
    static FormatSettings settings = fromLocale();
    return settings;
}

void resetFormatSettings()
{
    formatSettings() = fromLocale();
}

QString qtShortDateFormat()
{
    const FormatSettings &settings = formatSettings();
    QString qt;
    for (const QChar c : settings.shortDateFormat) {
        if (c == QLatin1Char('m'))
            qt += QLatin1Char('M'); // minutes do not occur in a date-only format
        else if (c == QLatin1Char('/'))
            qt += settings.dateSeparator;
        else
            qt += c;
    }
    return qt;
}

QString formatShortDate(const QDate &date)
{
    return date.toString(qtShortDateFormat());
}

void applyShortDateFormat()
{
    report::DisplayFormat::setShortDateFormat(qtShortDateFormat());
}

bool textToFloat(const QString &text, double &value)
{
    QString normalized = text.trimmed();
    normalized.replace(formatSettings().decimalSeparator, QLatin1Char('.'));
    bool ok = false;
    const double parsed = QLocale::c().toDouble(normalized, &ok);
    if (ok)
        value = parsed;
    return ok;
}

static std::function<QDateTime()> &localClock()
{
    static std::function<QDateTime()> clock;
    return clock;
}

QDateTime localNow()
{
    return localClock() ? dbe::wallClock(localClock()()) : dbe::wallClockNow();
}

void setLocalClock(std::function<QDateTime()> clock)
{
    localClock() = std::move(clock);
}

} // namespace module
