/*
 * Turns values into text by format strings. format() sends numbers to formatNumber(), dates to
 * formatDateTime(), and empty formats or other types to plainText(). A number format is split into
 * sections, each parsed into a NumberPattern; the value is rounded to decimal digits first, and
 * those digits decide which section prints it. A date format is walked run by run of equal
 * letters. Parsed formats, locale separators and recent dates are kept in thread-local caches, so
 * threads share none of them and need no locks there.
 */
#include "DisplayFormat.h"

#include "dbe/DateText.h"
#include "dbe/Field.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

namespace report {

namespace {

// Fields of the database engine show their display text with these formats too: one formatter
// for reports, grids and exports. Installed when the platform loads.
[[maybe_unused]] const bool fieldFormatterInstalled = [] {
    // This runs during static initialization, before anything calls the formatter by hand; the
    // bool exists only to trigger it. The field type is ignored because the value's own type picks
    // the formatting.
    dbe::setDisplayFormatter([](const dbe::Value &value, dbe::FieldType, const QString &format) {
        return DisplayFormat::format(value, format);
    });
    return true;
}();

// Types outside this list, bool among them, are treated as text by format() and ignore a number
// format.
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
    // Quotes stay in the pieces, because parseSection() needs them to tell literal text from digit
    // marks. The result has at least one piece, even for an empty format, so callers may read the
    // first without a check. For example, 0.00;(0.00);"a;b" gives three pieces, as the last ';' is
    // quoted.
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
    // In #,##0.0#" kg" the prefix is empty, the suffix is " kg", one integer digit is required,
    // decimals run from one to two and grouping is on.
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
            // A quote that is never closed takes the rest of the section as literal text.
            const int close = section.indexOf(c, i + 1);
            const int end = close < 0 ? section.size() : close;
            (seenDigit ? pendingLiteral : p.prefix) += section.mid(i + 1, end - i - 1);
            i = end;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            seenDigit = true;
            pendingLiteral.clear(); // text between digit marks is not printed
            if (seenPoint) {
                ++p.maxDecimals;
                // A '0' makes every decimal up to its own place mandatory, so .#0 requires two
                // decimals, just as .00 does.
                if (c == QLatin1Char('0'))
                    p.minDecimals = p.maxDecimals;
            } else if (c == QLatin1Char('0')) {
                ++p.minIntegerDigits;
            }
        } else if (c == QLatin1Char(',')) {
            // A comma turns grouping on wherever it stands; its position does not set the group
            // size.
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

// A number format with its sections read: the positive one, and the negative and zero ones
// when the format has them.
struct NumberFormat
{
    NumberPattern positive;
    // Left unset when the section is absent or empty: 0;;"-" has no negative section, so -5 prints
    // with a minus sign, while zero prints as a dash.
    std::optional<NumberPattern> negative, zero;
};

NumberFormat compile(const QString &format)
{
    const QStringList parts = sections(format);
    NumberFormat f{parseSection(parts[0]), {}, {}};
    if (parts.size() >= 2 && !parts[1].isEmpty())
        f.negative = parseSection(parts[1]);
    if (parts.size() >= 3 && !parts[2].isEmpty())
        f.zero = parseSection(parts[2]);
    return f;
}

// A report prints the same few formats over and over: each is read once per thread.
const NumberFormat &compiled(const QString &format)
{
    struct Entry
    {
        QString format;
        NumberFormat compiled;
    };
    // The returned reference is good only until the next call on this thread, since adding an
    // entry may move or clear the others. formatNumber() therefore asks once and uses the result
    // before any further lookup.
    thread_local std::vector<Entry> entries;
    for (const Entry &e : entries) {
        if (e.format == format)
            return e.compiled;
    }
    if (entries.size() >= 32)
        entries.clear(); // bounded; a program has few formats
    entries.push_back({format, compile(format)});
    return entries.back().compiled;
}

// The separators of a locale, asked once per thread and locale.
struct Separators
{
    QString group, decimal, minus;
};

const Separators &separatorsOf(const QLocale &locale)
{
    thread_local QLocale last = QLocale::c();
    thread_local Separators separators{last.groupSeparator(), last.decimalPoint(),
                                       last.negativeSign()};
    // Only the last locale is remembered, so a call with another one overwrites the separators
    // behind a reference returned earlier.
    if (!(locale == last)) {
        last = locale;
        separators = {locale.groupSeparator(), locale.decimalPoint(), locale.negativeSign()};
    }
    return separators;
}

// The decimal digits of |value| rounded half away from zero to `decimals` places. The value is
// first taken to 15 significant digits, the precision a double holds, so that 1.005 counts as
// written rather than as its binary neighbour 1.00499999... The digits come from to_chars,
// which ignores the process's C locale: with LC_NUMERIC=pt_BR.UTF-8 a printf-style conversion
// writes "6,5508e+03" and the digits would be read wrong. Plain characters on the stack: a
// report formats tens of thousands of numbers.
struct Digits
{
    QVarLengthArray<char, 48> integer;  // without leading zeros, may be empty
    QVarLengthArray<char, 16> fraction; // exactly `decimals` digits
};

// `value` must be finite: infinity and NaN have no exponent to find in the text. The sign is
// dropped here and put back by the caller. With two decimals, 1.005 becomes 1.00500000000000e+00,
// so the digits are 1005 and zeros with the point after the first; the fourth digit, 5, rounds 100
// up to 101, giving integer "1" and fraction "01".
Digits roundedDigits(double value, int decimals)
{
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                       std::chars_format::scientific, 14);
    const std::string_view text(buffer, size_t(written.ptr - buffer));
    const size_t ePos = text.find('e');
    int exponent = 0;
    // from_chars accepts a leading minus but not a plus, so the plus is skipped.
    std::from_chars(text.data() + ePos + (text[ePos + 1] == '+' ? 2 : 1), text.data() + text.size(),
                    exponent);
    // All digits with the decimal point after `pointPos` digits.
    QVarLengthArray<char, 64> digits;
    // Scientific text has one digit before the point, so 1234.5, with exponent 3, has its point
    // after four digits.
    int pointPos = exponent + 1;
    // Small values need zeros between the point and their first digit: 0.005 has exponent -3, so
    // pointPos is -2, two zeros are put in front and the point moves to the start.
    if (pointPos < 0) {
        digits.insert(digits.end(), -pointPos, '0');
        pointPos = 0;
    }
    for (size_t i = 0; i < ePos; ++i)
        if (text[i] != '.')
            digits.append(text[i]);
    // Guarantees that the digit deciding the rounding exists. 1e20 with two decimals needs 21 + 2
    // + 1 = 24 digits, but only 15 were produced, so nine zeros follow.
    if (digits.size() < pointPos + decimals + 1)
        digits.insert(digits.end(), pointPos + decimals + 1 - digits.size(), '0');
    const qsizetype kept = pointPos + decimals;
    const bool roundUp = digits[kept] >= '5';
    digits.resize(kept);
    if (roundUp) {
        qsizetype i = kept - 1;
        for (; i >= 0; --i) {
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                break;
            }
        }
        // The carry ran off the front, which adds an integer digit: 9.99 to one decimal goes from
        // 99 to 00 and then 100, with the point after two digits, so 10.0. It also covers 0.6 to
        // no decimals, where no digit is kept and the new 1 is the whole result.
        if (i < 0) {
            digits.insert(digits.cbegin(), '1');
            ++pointPos;
        }
    }
    Digits d;
    qsizetype first = 0;
    // Without leading zeros 0.5 has an empty integer part, and the pattern decides what shows:
    // #.00 prints .50 and 0.00 prints 0.50.
    while (first < pointPos && digits[first] == '0')
        ++first;
    d.integer.append(digits.data() + first, pointPos - first);
    d.fraction.append(digits.data() + pointPos, digits.size() - pointPos);
    return d;
}

void append(QVarLengthArray<QChar, 96> &out, const QString &text)
{
    out.append(text.constData(), text.size());
}

// `sign` goes ahead of the prefix, so -5 with $0.00 prints -$5.00. The digits must already be
// rounded to the decimals wanted; here they are only padded, grouped and trimmed.
QString applyPattern(const NumberPattern &p, const Digits &digits, const Separators &separators,
                     const QString *sign = nullptr)
{
    QVarLengthArray<QChar, 96> out;
    if (sign)
        append(out, *sign);
    append(out, p.prefix);
    const qsizetype padding = std::max<qsizetype>(0, p.minIntegerDigits - digits.integer.size());
    const qsizetype length = digits.integer.size() + padding;
    for (qsizetype i = 0; i < length; ++i) {
        // length - i is the number of integer digits still to print, so 1234567 gets a separator
        // before the 2 and the 5. Padding zeros count as digits: 12 with 0,000 prints 0,012.
        if (p.grouping && i > 0 && (length - i) % 3 == 0)
            append(out, separators.group);
        out.append(QLatin1Char(i < padding ? '0' : digits.integer[i - padding]));
    }
    qsizetype fraction = digits.fraction.size();
    // Only optional zeros go: 1.50 with 0.0# prints 1.5, and 2.00 with 0.## loses its decimal
    // point as well.
    while (fraction > p.minDecimals && digits.fraction[fraction - 1] == '0')
        --fraction;
    if (fraction > 0) {
        append(out, separators.decimal);
        for (qsizetype i = 0; i < fraction; ++i)
            out.append(QLatin1Char(digits.fraction[i]));
    }
    append(out, p.suffix);
    return QString(out.constData(), out.size());
}

// A date in the short date format. A report prints the same dates again and again (a day's
// heading, the period on every page): the last few are kept, per thread.
QString shortDateText(QDate date)
{
    struct Entry
    {
        QDate date;
        QString format, text;
    };
    thread_local std::array<Entry, 4> recent;
    thread_local size_t next = 0;
    const QString format = DisplayFormat::shortDateFormat();
    // The format is part of the key, so text made under an earlier date setting is not reused
    // after the setting changes. The null check keeps unfilled slots from matching.
    for (const Entry &e : recent)
        if (e.date == date && e.format == format && !e.text.isNull())
            return e.text;
    // The four slots are filled in turn, so the oldest entry is overwritten whether or not it was
    // used lately.
    Entry &e = recent[next++ % recent.size()];
    e = {date, format, date.toString(format)};
    return e.text;
}

bool isZero(const Digits &d)
{
    return d.integer.isEmpty() &&
           std::all_of(d.fraction.cbegin(), d.fraction.cend(), [](char c) { return c == '0'; });
}

} // namespace

// The section is chosen after rounding, so a value that rounds away is not shown as negative:
// -0.004 with 0.00;(0.00) prints 0.00, while -0.006 prints (0.01).
QString DisplayFormat::formatNumber(double value, const QString &format, const QLocale &locale)
{
    // roundedDigits() cannot take infinity or NaN, so the locale writes these and the format is
    // ignored.
    if (!std::isfinite(value))
        return locale.toString(value);
    const NumberFormat &f = compiled(format);
    const Separators &separators = separatorsOf(locale);
    Digits digits = roundedDigits(value, f.positive.maxDecimals);
    if (isZero(digits)) {
        // The zero section may want a different number of decimals than the positive one, so its
        // digits are made anew.
        if (f.zero)
            return applyPattern(*f.zero, roundedDigits(0, f.zero->maxDecimals), separators);
        return applyPattern(f.positive, digits, separators);
    }
    if (value >= 0)
        return applyPattern(f.positive, digits, separators);
    if (f.negative) {
        // The negative section rounds to its own decimals too: -1.25 with 0.00;(0.0) prints (1.3).
        digits = roundedDigits(value, f.negative->maxDecimals);
        if (!isZero(digits))
            return applyPattern(*f.negative, digits, separators);
        return applyPattern(f.positive, digits, separators);
    }
    return applyPattern(f.positive, digits, separators, &separators.minus);
}

// Reads the format from left to right, taking each run of one letter as a field whose length sets
// its form. For 5 March 2024, 09:07, dd/mm/yyyy hh:mm gives 05/03/2024 09:07: the first mm is the
// month, the second follows an hour and is the minutes.
QString DisplayFormat::formatDateTime(const QDateTime &value, const QString &format,
                                      const QLocale &locale)
{
    const QDate date = value.date();
    const QTime time = value.time();
    QString out;
    bool afterHour = false; // an m right after an hour stands for minutes
    // Length of the run starting at i, ignoring case, so "Mm" counts as one run of two.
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
        // Tested before the runs are read; otherwise the a would be copied as text and the m after
        // it taken for a month.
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
            // A marker later in the format switches this hour to the 12-hour clock: 0 and 12 print
            // as 12, and 15 as 3.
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
            // Anything else, such as '/' or ':', is copied as it stands, not replaced by the
            // locale's separators.
            out += format.mid(i, n);
        }
        // Punctuation leaves the flag alone, which is what lets the m in hh:mm still count as
        // following the hour; any other letter clears it.
        if (lower.isLetter())
            afterHour = lower == QLatin1Char('h');
        i += n;
    }
    return out;
}

QString DisplayFormat::plainText(const QVariant &value, const QLocale &locale)
{
    // A null prints as nothing, not as the 0 or empty date it would convert to.
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        // Whole numbers (head counts, lot numbers) need no floating-point text.
        const double number = value.toDouble();
        // Below 1e15 the cast to long long is exact. Negative zero is left out because the cast
        // would lose its sign.
        if (number == std::trunc(number) && std::fabs(number) < 1e15 &&
            !(number == 0 && std::signbit(number))) {
            char digits[24];
            const auto written =
                std::to_chars(digits, digits + sizeof digits, static_cast<long long>(number));
            return QString::fromLatin1(digits, written.ptr - digits);
        }
        // Fifteen significant digits hide binary noise: 0.1 + 0.2 prints 0.3, not
        // 0.30000000000000004.
        QString text = QString::number(number, 'g', 15);
        // The 'g' form turns to an exponent for very small or large values. These are written out
        // in full and their trailing zeros removed: 1.5e-07 becomes 0.000000150000000 and then
        // 0.00000015.
        if (text.contains(QLatin1Char('e')))
            text = QString::number(value.toDouble(), 'f', 15)
                       .remove(QRegularExpression(QStringLiteral("\\.?0+$")));
        return text.replace(QLatin1Char('.'), locale.decimalPoint());
    }
    case QMetaType::Int:
    case QMetaType::LongLong: {
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof digits, value.toLongLong());
        return QString::fromLatin1(digits, written.ptr - digits);
    }
    case QMetaType::QDate:
        return shortDateText(value.toDate());
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        QString text = shortDateText(dt.date());
        // Midnight counts as no time of day, so such a value prints as a plain date.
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
    // Integers are converted to double here as well, so under a format they carry at most 15
    // significant digits; plainText() prints them exactly.
    if (isNumber(value))
        return formatNumber(value.toDouble(), format, locale);
    // A date is turned into a date and time first, so one routine serves both types.
    if (value.typeId() == QMetaType::QDate)
        return formatDateTime(dbe::wallClock(value.toDate()), format, locale);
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
