#include "DisplayFormat.h"

#include "dbe/Field.h"

#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace report {

namespace {

// Fields of the database engine show their display text with these formats too: one formatter
// for reports, grids and exports. Installed when the platform loads.
[[maybe_unused]] const bool fieldFormatterInstalled = [] {
    dbe::setDisplayFormatter([](const dbe::Value &value, dbe::FieldType, const QString &format) {
        return DisplayFormat::format(value, format);
    });
    return true;
}();

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// Splits a number format at the ';' outside quotes.
QStringList sections(const QString &format)
{
    QStringList result;
    QString current;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            result << current;
            current.clear();
            continue;
        }
        current += c;
    }
    result << current;
    return result;
}

// One section of a number format, read once.
struct NumberPattern
{
    QString prefix, suffix; // literal text around the digits
    int minIntegerDigits = 0;
    int minDecimals = 0;
    int maxDecimals = 0;
    bool grouping = false;
};

NumberPattern parseSection(const QString &section)
{
    NumberPattern p;
    bool seenDigit = false, seenPoint = false;
    QString pendingLiteral; // literal text after the last digit so far
    for (int i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const int close = section.indexOf(c, i + 1);
            const int end = close < 0 ? section.size() : close;
            (seenDigit ? pendingLiteral : p.prefix) += section.mid(i + 1, end - i - 1);
            i = end;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            seenDigit = true;
            pendingLiteral.clear(); // text between digit marks is not printed
            if (seenPoint) {
                ++p.maxDecimals;
                if (c == QLatin1Char('0'))
                    p.minDecimals = p.maxDecimals;
            } else if (c == QLatin1Char('0')) {
                ++p.minIntegerDigits;
            }
        } else if (c == QLatin1Char(',')) {
            p.grouping = true;
        } else if (c == QLatin1Char('.') && !seenPoint) {
            seenPoint = true;
        } else {
            (seenDigit ? pendingLiteral : p.prefix) += c;
        }
    }
    p.suffix = pendingLiteral;
    return p;
}

// The decimal digits of |value| rounded half away from zero to `decimals` places. The value is
// first taken to 15 significant digits, the precision a double holds, so that 1.005 counts as
// written rather than as its binary neighbour 1.00499999... The digits come from to_chars,
// which ignores the process's C locale: with LC_NUMERIC=pt_BR.UTF-8 a printf-style conversion
// writes "6,5508e+03" and the digits would be read wrong.
struct Digits
{
    QString integer;  // without leading zeros, may be empty
    QString fraction; // exactly `decimals` digits
};

Digits roundedDigits(double value, int decimals)
{
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                       std::chars_format::scientific, 14);
    const QString text = QString::fromLatin1(buffer, written.ptr - buffer);
    const int ePos = text.indexOf(QLatin1Char('e'));
    QString mantissa = text.left(ePos).remove(QLatin1Char('.'));
    const int exponent = text.mid(ePos + 1).toInt();
    // All digits with the decimal point after `pointPos` digits.
    int pointPos = exponent + 1;
    if (pointPos < 0) {
        mantissa.prepend(QString(-pointPos, QLatin1Char('0')));
        pointPos = 0;
    }
    if (mantissa.size() < pointPos + decimals + 1)
        mantissa.append(QString(pointPos + decimals + 1 - mantissa.size(), QLatin1Char('0')));
    QString kept = mantissa.left(pointPos + decimals);
    if (mantissa[pointPos + decimals] >= QLatin1Char('5')) {
        int i = kept.size() - 1;
        for (; i >= 0; --i) {
            if (kept[i] == QLatin1Char('9')) {
                kept[i] = QLatin1Char('0');
            } else {
                kept[i] = QChar(kept[i].unicode() + 1);
                break;
            }
        }
        if (i < 0) {
            kept.prepend(QLatin1Char('1'));
            ++pointPos;
        }
    }
    Digits d;
    d.integer = kept.left(pointPos);
    d.fraction = kept.mid(pointPos);
    while (d.integer.startsWith(QLatin1Char('0')))
        d.integer.remove(0, 1);
    return d;
}

QString applyPattern(const NumberPattern &p, const Digits &digits, const QLocale &locale)
{
    QString integer = digits.integer;
    if (integer.size() < p.minIntegerDigits)
        integer.prepend(QString(p.minIntegerDigits - integer.size(), QLatin1Char('0')));
    if (p.grouping) {
        for (int i = integer.size() - 3; i > 0; i -= 3)
            integer.insert(i, locale.groupSeparator());
    }
    QString fraction = digits.fraction;
    while (fraction.size() > p.minDecimals && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    QString result = p.prefix + integer;
    if (!fraction.isEmpty())
        result += locale.decimalPoint() + fraction;
    return result + p.suffix;
}

bool isZero(const Digits &d)
{
    // Runs for every number printed: a plain scan, no regular expression.
    return d.integer.isEmpty() &&
           std::all_of(d.fraction.cbegin(), d.fraction.cend(), [](QChar c) { return c == u'0'; });
}

} // namespace

QString DisplayFormat::formatNumber(double value, const QString &format, const QLocale &locale)
{
    if (!std::isfinite(value))
        return locale.toString(value);
    const QStringList parts = sections(format);
    const NumberPattern positive = parseSection(parts[0]);
    Digits digits = roundedDigits(value, positive.maxDecimals);
    if (isZero(digits)) {
        if (parts.size() >= 3 && !parts[2].isEmpty()) {
            const NumberPattern zero = parseSection(parts[2]);
            return applyPattern(zero, roundedDigits(0, zero.maxDecimals), locale);
        }
        return applyPattern(positive, digits, locale);
    }
    if (value >= 0)
        return applyPattern(positive, digits, locale);
    if (parts.size() >= 2 && !parts[1].isEmpty()) {
        const NumberPattern negative = parseSection(parts[1]);
        digits = roundedDigits(value, negative.maxDecimals);
        if (!isZero(digits))
            return applyPattern(negative, digits, locale);
        return applyPattern(positive, digits, locale);
    }
    return locale.negativeSign() + applyPattern(positive, digits, locale);
}

QString DisplayFormat::formatDateTime(const QDateTime &value, const QString &format,
                                      const QLocale &locale)
{
    const QDate date = value.date();
    const QTime time = value.time();
    QString out;
    bool afterHour = false; // an m right after an hour stands for minutes
    auto run = [&](int i) {
        int n = 1;
        while (i + n < format.size() && format[i + n].toLower() == format[i].toLower())
            ++n;
        return n;
    };
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    for (int i = 0; i < format.size();) {
        const QChar c = format[i];
        const QChar lower = c.toLower();
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const int close = format.indexOf(c, i + 1);
            const int end = close < 0 ? format.size() : close;
            out += format.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        if (format.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
            out += time.hour() < 12 ? locale.amText() : locale.pmText();
            i += 5;
            continue;
        }
        const int n = run(i);
        if (lower == QLatin1Char('d')) {
            if (n == 1)
                out += QString::number(date.day());
            else if (n == 2)
                out += two(date.day());
            else if (n == 3)
                out += locale.dayName(date.dayOfWeek(), QLocale::ShortFormat);
            else
                out += locale.dayName(date.dayOfWeek(), QLocale::LongFormat);
        } else if (lower == QLatin1Char('m') && afterHour && n <= 2) {
            out += n == 1 ? QString::number(time.minute()) : two(time.minute());
        } else if (lower == QLatin1Char('m')) {
            if (n == 1)
                out += QString::number(date.month());
            else if (n == 2)
                out += two(date.month());
            else if (n == 3)
                out += locale.monthName(date.month(), QLocale::ShortFormat);
            else
                out += locale.monthName(date.month(), QLocale::LongFormat);
        } else if (lower == QLatin1Char('y')) {
            out += n <= 2 ? two(date.year() % 100) : QString::number(date.year());
        } else if (lower == QLatin1Char('h')) {
            const bool twelve = format.indexOf(QLatin1String("am/pm"), i, Qt::CaseInsensitive) >= 0;
            int hour = time.hour();
            if (twelve)
                hour = hour % 12 == 0 ? 12 : hour % 12;
            out += n == 1 ? QString::number(hour) : two(hour);
        } else if (lower == QLatin1Char('n')) {
            out += n == 1 ? QString::number(time.minute()) : two(time.minute());
        } else if (lower == QLatin1Char('s')) {
            out += n == 1 ? QString::number(time.second()) : two(time.second());
        } else if (lower == QLatin1Char('z')) {
            out += n >= 3 ? QStringLiteral("%1").arg(time.msec(), 3, 10, QLatin1Char('0'))
                          : QString::number(time.msec());
        } else {
            out += format.mid(i, n);
        }
        if (lower.isLetter())
            afterHour = lower == QLatin1Char('h');
        i += n;
    }
    return out;
}

QString DisplayFormat::plainText(const QVariant &value, const QLocale &locale)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        QString text = QString::number(value.toDouble(), 'g', 15);
        if (text.contains(QLatin1Char('e')))
            text = QString::number(value.toDouble(), 'f', 15)
                       .remove(QRegularExpression(QStringLiteral("\\.?0+$")));
        return text.replace(QLatin1Char('.'), locale.decimalPoint());
    }
    case QMetaType::QDate:
        return value.toDate().toString(shortDateFormat());
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        QString text = dt.date().toString(shortDateFormat());
        if (dt.time() != QTime(0, 0))
            text += dt.time().toString(QStringLiteral(" hh:mm:ss"));
        return text;
    }
    default:
        return value.toString();
    }
}

QString DisplayFormat::format(const QVariant &value, const QString &format, const QLocale &locale)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (format.isEmpty())
        return plainText(value, locale);
    if (isNumber(value))
        return formatNumber(value.toDouble(), format, locale);
    if (value.typeId() == QMetaType::QDate)
        return formatDateTime(value.toDate().startOfDay(), format, locale);
    if (value.typeId() == QMetaType::QDateTime)
        return formatDateTime(value.toDateTime(), format, locale);
    return plainText(value, locale); // text ignores number and date formats
}

void DisplayFormat::setShortDateFormat(const QString &qtFormat)
{
    dbe::setShortDateFormat(qtFormat); // one setting, shared with the engine's fields
}

QString DisplayFormat::shortDateFormat()
{
    return dbe::shortDateFormat();
}

} // namespace report
