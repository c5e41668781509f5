/*
 * Turns query results into comma-separated text: one header line of column names, then one line
 * per row, each ended by a newline. Both writeCsv forms send values through csvValue, which picks
 * a plain text form by the value's type and then quotes it where needed; column names go straight
 * to the quoting. A null and an empty string both come out as an empty field, so a reader cannot
 * tell them apart.
 */
#include "Csv.h"

#include <QDateTime>
#include <QLocale>
#include <charconv>

namespace host {

QString csvText(const QString &text)
{
    // A field is quoted only if it holds a comma, a quote or a line break, and quotes inside are
    // doubled: a"b becomes "a""b".
    static const QString special = QStringLiteral(",\"\r\n");
    for (QChar c : text)
        if (special.contains(c))
            return QLatin1Char('"') +
                   QString(text).replace(QLatin1String("\""), QLatin1String("\"\"")) +
                   QLatin1Char('"');
    return text;
}

double decimalValue(double value)
{
    // 15 significant digits and back, without allocating: this runs once per number written.
    char text[32];
    // For 0.1 + 0.2, stored as 0.30000000000000004, this writes 0.3. The longest result, with
    // sign, point and exponent, fits well within 32 characters.
    const auto written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
    // Keeps the original when reading back fails: the largest double rounds up at 15 digits to a
    // number out of range, and from_chars then leaves this variable untouched.
    double decimal = value;
    if (written.ec == std::errc())
        std::from_chars(text, written.ptr, decimal);
    return decimal;
}

static QString plainValue(const dbe::Value &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return {};
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime: {
        // A moment at exactly midnight is written as a date alone, so one column can mix both
        // forms. Fractions of a second are dropped.
        const QDateTime moment = value.toDateTime();
        return moment.time() == QTime(0, 0)
                   ? moment.date().toString(Qt::ISODate)
                   : moment.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        // Binary noise dropped first (decimalValue), then fixed notation with the fewest
        // digits that read back the same value; 12.0 gives "12".
        const double decimal = decimalValue(value.toDouble());
        // Fixed notation avoids exponents: 1e20 is written as 1 followed by twenty zeros.
        return QString::number(decimal, 'f', QLocale::FloatingPointShortest);
    }
    case QMetaType::QByteArray:
        // The bytes 01 FF become \x01ff.
        return QStringLiteral("\\x") + QString::fromLatin1(value.toByteArray().toHex());
    default:
        return value.toString();
    }
}

QString csvValue(const dbe::Value &value)
{
    // Tested first, because a typed null would otherwise be formatted as a value of its type, such
    // as a number 0.
    if (value.isNull())
        return {};
    return csvText(plainValue(value));
}

QString csvField(const dbe::Field &field)
{
    return csvValue(field.value());
}

static void writeLine(const QStringList &fields, QTextStream &out)
{
    out << fields.join(QLatin1Char(',')) << '\n';
}

void writeCsv(dbe::Query &query, QTextStream &out)
{
    QStringList fields;
    for (int column = 0; column < query.fieldCount(); ++column)
        fields << csvText(query.field(column).fieldName());
    // Written before any row is looked at, so an empty result still gives the header line.
    writeLine(fields, out);
    for (int row = 0; row < query.recordCount(); ++row) {
        fields.clear();
        for (int column = 0; column < query.fieldCount(); ++column)
            fields << csvValue(query.value(row, column));
        writeLine(fields, out);
    }
}

void writeCsv(const dbe::Result &result, QTextStream &out)
{
    QStringList fields;
    // Names are put in upper case here, while the query form above writes its field names as they
    // are.
    for (const dbe::Column &column : result.columns)
        fields << csvText(column.name.toUpper());
    writeLine(fields, out);
    for (const auto &row : result.rows) {
        fields.clear();
        for (const dbe::Value &value : row)
            fields << csvValue(value);
        writeLine(fields, out);
    }
}

} // namespace host
