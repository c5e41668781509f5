/*
 * Checks the text DisplayFormat::format returns for a value, a format string and a locale. Most of
 * the work is one table of cases that a single test walks, so a new rule needs just a new row. A
 * second test covers the short date format, a setting shared through static calls, which the
 * table's rows without a format also depend on.
 */
#include "report/DisplayFormat.h"

#include <QDateTime>
#include <gtest/gtest.h>

using report::DisplayFormat;

namespace {

// Brazil groups with a point and writes a decimal comma, English the reverse, so one format string
// must give 1.234,5 in one and 1,234.5 in the other.
const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
const QLocale english(QLocale::English, QLocale::UnitedStates);

struct FormatCase
{
    const char *name;
    // A QVariant lets one table hold doubles, integers, dates, text and null.
    QVariant value;
    const char *format;
    QLocale locale;
    const char *expected;
};

// Day, month, minute and second are below ten, so d and dd differ. Month 3 and minute 7 differ, so
// an mm read the wrong way shows, and hour 14 shows a 12-hour clock.
const QDateTime afternoon(QDate(2024, 3, 5), QTime(14, 7, 9));

// Must stay below the locales and the date-time: globals of one file are initialised in order, and
// the rows copy them. Sections run positive;negative;zero. With "#,0.0;(#,0.0)", -1234.5 takes the
// second, whose parentheses replace the minus. 1.005 is stored slightly below its written value,
// so rounding the stored number would give 1.00, not 1.01.
const FormatCase cases[] = {
    // Numbers
    {"grouping and one decimal in Brazil", 1234.5, "#,0.0;-#,0.0", brazil, "1.234,5"},
    {"grouping and one decimal in English", 1234.5, "#,0.0;-#,0.0", english, "1,234.5"},
    {"negative section with minus sign", -1234.56, "#,0.0;-#,0.0", brazil, "-1.234,6"},
    {"negative section in parentheses", -1234.5, "#,0.0;(#,0.0)", brazil, "(1.234,5)"},
    {"positive value ignores the negative section", 1234.5, "#,0.0;(#,0.0)", brazil, "1.234,5"},
    {"lone section puts a minus before negatives", -5.0, "0.0", english, "-5.0"},
    {"half rounds away from zero", 0.25, "0.0", english, "0.3"},
    {"negative half rounds away from zero", -0.25, "0.0", english, "-0.3"},
    {"a decimal rounds as written, not as its binary neighbour", 1.005, "0.00", english, "1.01"},
    {"rounding carries into a new digit and group", 999.96, "#,0.0", english, "1,000.0"},
    {"value rounding to zero prints no minus", -0.04, "#,0.0;-#,0.0", english, "0.0"},
    {"zero section", 0.0, "#,0;-#,0;'none'", english, "none"},
    {"grouping of millions without decimals", qint64(1234567), "#,0;-#,0", brazil, "1.234.567"},
    {"literal text before the digits", 1234, "Total:,0", brazil, "Total:1.234"},
    {"quoted literal after the digits", 5, "0 'kg'", english, "5 kg"},
    {"optional decimals are dropped when zero", 2.5, "0.##", english, "2.5"},
    {"optional integer digit", 0.5, "#.0", english, ".5"},
    {"leading zeros", 7, "000", english, "007"},
    // Dates and times
    {"date", QDate(2024, 3, 5), "dd/mm/yyyy", brazil, "05/03/2024"},
    {"minutes after an hour", afternoon, "dd/mm/yyyy hh:mm", brazil, "05/03/2024 14:07"},
    {"month again after a day", afternoon, "hh:mm dd/mm", brazil, "14:07 05/03"},
    {"n for minutes, seconds", afternoon, "hh:nn:ss", brazil, "14:07:09"},
    {"short forms and two-digit year", afternoon, "d/m/yy", brazil, "5/3/24"},
    // No format
    {"plain number has no grouping and the locale's point", 1234.5, "", brazil, "1234,5"},
    {"plain number in English", 1234.5, "", english, "1234.5"},
    {"plain integer", qint64(1234567), "", brazil, "1234567"},
    {"plain date in the short date format", QDate(2024, 3, 5), "", brazil, "05/03/2024"},
    {"plain date and time", afternoon, "", brazil, "05/03/2024 14:07:09"},
    {"plain date-time at midnight shows the date only", QDateTime(QDate(2024, 3, 5), QTime(0, 0)),
     "", brazil, "05/03/2024"},
    {"null prints nothing", QVariant(), "#,0.0", brazil, ""},
    {"text ignores a number format", QStringLiteral("abc"), "#,0.0", brazil, "abc"},
};

} // namespace

TEST(DisplayFormat, FormatsEveryCaseOfTheTable)
{
    for (const FormatCase &c : cases) {
        EXPECT_EQ(DisplayFormat::format(c.value, QString::fromUtf8(c.format), c.locale),
                  QString::fromUtf8(c.expected))
            << c.name;
    }
}

TEST(DisplayFormat, ShortDateFormatIsASetting)
{
    // The setting writes the month as MM, whereas the format strings of the table use mm.
    DisplayFormat::setShortDateFormat(QStringLiteral("yyyy-MM-dd"));
    const QString text = DisplayFormat::format(QDate(2024, 3, 5), QString(), brazil);
    // Put back at once, because the setting outlives this test and the table's plain dates expect
    // day/month/year.
    DisplayFormat::setShortDateFormat(QStringLiteral("dd/MM/yyyy"));
    EXPECT_EQ(text, QStringLiteral("2024-03-05"));
}
