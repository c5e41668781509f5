#pragma once

#include <QLocale>
#include <QString>
#include <QVariant>

namespace report {

// Display formats as the layouts write them.
//
// Numbers: up to three sections "positive;negative;zero"; '0' a digit always shown, '#' a digit
// shown when significant, ',' anywhere turns on thousands grouping, '.' the decimal point, text
// in single or double quotes and any other character printed as it stands ("#,0.0;(#,0.0)",
// "Total:,0"). A lone section prints negatives with a leading minus. Rounding is half away from
// zero; a value that rounds to zero prints with the zero section. Separators are the locale's.
//
// Dates and times: d dd ddd dddd, m mm mmm mmmm, yy yyyy, h hh, n nn (minutes), s ss, z zzz,
// am/pm; m or mm right after an hour is minutes ("dd/mm/yyyy hh:mm"); quoted text is literal.
//
// No format: the plain text of the value, numbers without grouping and with the locale's
// decimal point, dates in the short date format, with the time when the value has one.
class DisplayFormat
{
public:
    static QString format(const QVariant &value, const QString &format,
                          const QLocale &locale = QLocale());
    static QString formatNumber(double value, const QString &format, const QLocale &locale);
    static QString formatDateTime(const QDateTime &value, const QString &format,
                                  const QLocale &locale);
    static QString plainText(const QVariant &value, const QLocale &locale);

    // Short date format for values without a format, Qt syntax (default "dd/MM/yyyy").
    static void setShortDateFormat(const QString &qtFormat);
    static QString shortDateFormat();
};

} // namespace report
