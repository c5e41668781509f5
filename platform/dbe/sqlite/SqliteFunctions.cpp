#include "SqliteFunctions.h"

#include "../DateText.h"
#include "../DecimalSum.h"
#include "../Error.h"
#include "../TextCollator.h"
#include "SqliteExtension.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sqlite3.h>
#include <type_traits>

namespace dbe::sqlite {

namespace {

bool isNumeric(sqlite3_value *v)
{
    const int t = sqlite3_value_type(v);
    return t == SQLITE_INTEGER || t == SQLITE_FLOAT;
}

// A text that reads as a number, for comparisons of mixed types.
bool numberOf(sqlite3_value *v, double *out)
{
    if (isNumeric(v)) {
        *out = sqlite3_value_double(v);
        return true;
    }
    if (sqlite3_value_type(v) != SQLITE_TEXT)
        return false;
    bool ok = false;
    *out = textArgument(v).trimmed().toDouble(&ok);
    return ok;
}

void sysdateFunction(sqlite3_context *ctx, int, sqlite3_value **)
{
    resultText(ctx, dateTimeText(serverNow()));
}

void userFunction(sqlite3_context *ctx, int, sqlite3_value **)
{
    const auto *user = static_cast<const QByteArray *>(sqlite3_user_data(ctx));
    if (user->isEmpty())
        sqlite3_result_null(ctx);
    else
        sqlite3_result_text(ctx, user->constData(), int(user->size()), SQLITE_STATIC);
}

// DECODE(expr, search1, result1, ..., [default]): NULL matches NULL; numbers compare as numbers.
bool decodeMatches(sqlite3_value *a, sqlite3_value *b)
{
    const int ta = sqlite3_value_type(a), tb = sqlite3_value_type(b);
    if (ta == SQLITE_NULL || tb == SQLITE_NULL)
        return ta == tb;
    if (isNumeric(a) || isNumeric(b)) {
        double x = 0, y = 0;
        return numberOf(a, &x) && numberOf(b, &y) && x == y;
    }
    return sqlite3_value_bytes(a) == sqlite3_value_bytes(b) &&
           memcmp(sqlite3_value_blob(a), sqlite3_value_blob(b), size_t(sqlite3_value_bytes(a))) ==
               0;
}

void decodeFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc < 3) {
        resultError(ctx, QStringLiteral("DECODE needs at least three arguments"));
        return;
    }
    int i = 1;
    for (; i + 1 < argc; i += 2) {
        if (decodeMatches(argv[0], argv[i])) {
            sqlite3_result_value(ctx, argv[i + 1]);
            return;
        }
    }
    if (i < argc)
        sqlite3_result_value(ctx, argv[i]);
    else
        sqlite3_result_null(ctx);
}

// The server's date format elements, as Qt date format text.
QString qtDateFormat(const QString &format)
{
    static const std::pair<const char *, const char *> elements[] = {
        {"YYYY", "yyyy"}, {"HH24", "HH"}, {"HH", "hh"}, {"MI", "mm"},
        {"SS", "ss"},     {"MM", "MM"},   {"DD", "dd"}, {"YY", "yy"}};
    QString out;
    qsizetype i = 0;
    while (i < format.size()) {
        bool matched = false;
        for (const auto &[element, qt] : elements) {
            const QLatin1String e(element);
            if (format.mid(i, e.size()).compare(e, Qt::CaseInsensitive) == 0) {
                out += QLatin1String(qt);
                i += e.size();
                matched = true;
                break;
            }
        }
        if (!matched) {
            const QChar c = format[i++];
            out += c.isLetter() ? QStringLiteral("'%1'").arg(c) : QString(c);
        }
    }
    return out;
}

void toCharFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    sqlite3_value *v = argv[0];
    if (sqlite3_value_type(v) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    if (argc == 1 || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        resultText(ctx, isNumeric(v) ? QString::number(sqlite3_value_double(v), 'g',
                                                       QLocale::FloatingPointShortest)
                                     : textArgument(v));
        return;
    }
    const QString format = textArgument(argv[1]);
    if (!isNumeric(v)) {
        const QDateTime date = parseDateTimeText(textArgument(v));
        if (date.isValid()) {
            resultText(ctx, date.toString(qtDateFormat(format)));
            return;
        }
    }
    double number = 0;
    if (!numberOf(v, &number)) {
        resultError(ctx,
                    QStringLiteral("TO_CHAR: '%1' is not a number or a date").arg(textArgument(v)));
        return;
    }
    const QString text = formatNumber(number, format);
    if (text.isNull())
        resultError(ctx, QStringLiteral("TO_CHAR: unsupported number format '%1'").arg(format));
    else
        resultText(ctx, text);
}

// The report queries truncate a date per row: stored dates are canonical text, whose day is
// its first ten characters, so the common case needs no parsing. False when v is not canonical.
bool truncCanonicalDay(sqlite3_context *ctx, sqlite3_value *v)
{
    constexpr int kLength = 19; // "yyyy-MM-dd hh:mm:ss"
    if (sqlite3_value_bytes(v) != kLength)
        return false;
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(v));
    int fields[6] = {};
    const int starts[6] = {0, 5, 8, 11, 14, 17};
    const int widths[6] = {4, 2, 2, 2, 2, 2};
    for (int f = 0; f < 6; ++f) {
        for (int i = starts[f]; i < starts[f] + widths[f]; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            fields[f] = fields[f] * 10 + (text[i] - '0');
        }
    }
    if (text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':' ||
        !QDate::isValid(fields[0], fields[1], fields[2]) ||
        !QTime::isValid(fields[3], fields[4], fields[5]))
        return false;
    char day[kLength + 1];
    std::memcpy(day, text, 10);
    std::memcpy(day + 10, " 00:00:00", 10);
    sqlite3_result_text(ctx, day, kLength, SQLITE_TRANSIENT);
    return true;
}

// TRUNC(date[, 'DD'|'MM'|'YYYY']) -> start of that day, month or year; TRUNC(number[, n]).
void truncFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    sqlite3_value *v = argv[0];
    if (sqlite3_value_type(v) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    if (sqlite3_value_type(v) == SQLITE_TEXT) {
        if (argc == 1 && truncCanonicalDay(ctx, v))
            return;
        const QDateTime date = parseDateTimeText(textArgument(v));
        if (date.isValid()) {
            const QString unit = argc > 1 ? textArgument(argv[1]).toUpper() : QStringLiteral("DD");
            QDate d = date.date();
            if (unit == QLatin1String("MM") || unit == QLatin1String("MON") ||
                unit == QLatin1String("MONTH"))
                d = QDate(d.year(), d.month(), 1);
            else if (unit == QLatin1String("YYYY") || unit == QLatin1String("YEAR"))
                d = QDate(d.year(), 1, 1);
            else if (unit != QLatin1String("DD") && unit != QLatin1String("DDD") &&
                     unit != QLatin1String("J")) {
                resultError(ctx, QStringLiteral("TRUNC: unsupported date unit '%1'").arg(unit));
                return;
            }
            resultText(ctx, dateTimeText(d));
            return;
        }
    }
    double number = 0;
    if (!numberOf(v, &number)) {
        resultError(ctx,
                    QStringLiteral("TRUNC: '%1' is not a number or a date").arg(textArgument(v)));
        return;
    }
    const int places = argc > 1 ? sqlite3_value_int(argv[1]) : 0;
    const double scale = std::pow(10.0, places);
    const double truncated = std::trunc(number * scale) / scale;
    if (places <= 0 && std::fabs(truncated) < 9e18)
        sqlite3_result_int64(ctx, sqlite3_int64(truncated));
    else
        sqlite3_result_double(ctx, truncated);
}

// The bounds that the rule for a truncated date puts on the bare column (SqliteDialect.cpp):
// every stored date whose day TRUNC makes at least `v` (at most `v`) compares, as text, at least
// dbe_day_floor(v) (below dbe_day_ceiling(v)), so the range only narrows what the TRUNC
// condition keeps. A date text starts with its day, "yyyy-MM-dd", which TRUNC keeps: the floor is
// the first ten characters of `v` (a prefix is never greater than its text), the ceiling those
// followed by the highest character there is (the rest of a date text, " hh:mm:ss" or "T...",
// lies below it). A value that is no text bounds nothing: the floor is -infinity (below every
// number and text), the ceiling an empty blob (above them); NULL stays NULL, as TRUNC's
// comparison with it does.
QByteArray firstCharacters(sqlite3_value *v, int count)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(v));
    const int bytes = sqlite3_value_bytes(v);
    int end = 0;
    for (int seen = 0; end < bytes && seen < count; ++seen) {
        ++end; // a character: its lead byte and the continuation bytes after it
        while (end < bytes && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
    }
    return QByteArray(text, end);
}

constexpr int kDayCharacters = 10; // "yyyy-MM-dd"

void dayFloorFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
        sqlite3_result_null(ctx);
        return;
    case SQLITE_TEXT: {
        const QByteArray day = firstCharacters(argv[0], kDayCharacters);
        sqlite3_result_text(ctx, day.constData(), int(day.size()), SQLITE_TRANSIENT);
        return;
    }
    default:
        sqlite3_result_double(ctx, -std::numeric_limits<double>::infinity());
    }
}

void dayCeilingFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
        sqlite3_result_null(ctx);
        return;
    case SQLITE_TEXT: {
        const QByteArray bound = firstCharacters(argv[0], kDayCharacters) + "\xF4\x8F\xBF\xBF";
        sqlite3_result_text(ctx, bound.constData(), int(bound.size()), SQLITE_TRANSIENT);
        return;
    }
    default:
        sqlite3_result_zeroblob(ctx, 0);
    }
}

// SUBSTR(text, position[, length]) counting characters: position 0 counts as 1, a negative
// position counts from the end; an empty result is NULL.
void substrFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    }
    const QList<uint> chars = textArgument(argv[0]).toUcs4();
    const qint64 size = chars.size();
    qint64 position = sqlite3_value_int64(argv[1]);
    if (position == 0)
        position = 1;
    const qint64 start = position > 0 ? position - 1 : size + position;
    const qint64 length = argc > 2 ? sqlite3_value_int64(argv[2]) : size;
    if (start < 0 || start >= size || length < 1) {
        sqlite3_result_null(ctx);
        return;
    }
    const qint64 count = std::min(length, size - start);
    resultText(ctx, QString::fromUcs4(reinterpret_cast<const char32_t *>(chars.constData() + start),
                                      count));
}

void nvlFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sqlite3_result_value(ctx, sqlite3_value_type(argv[0]) == SQLITE_NULL ? argv[1] : argv[0]);
}

// SUM as a server that adds decimals sums: numbers with decimals are added as the decimals they
// stand for (DecimalSum), so a year of weights in tenths of a kilogram sums to the figure
// PostgreSQL's NUMERIC gives, to the last digit. Everything else is SQLite's own sum: NULLs are
// skipped and no value gives NULL; integers alone give an integer, their overflow an error; a
// text counts as the number it starts with. Also a window function (with the inverse step).
struct SumState
{
    DecimalSum decimal;
    sqlite3_int64 integer = 0;
    sqlite3_int64 count = 0;
    bool approximate = false; // a value was not an integer: the result is a REAL
    bool overflow = false;
};
static_assert(std::is_trivially_copyable_v<SumState>, "lives in SQLite's zeroed memory");

// The call's state in the memory SQLite keeps for it, zeroed at first and aligned here: SQLite
// aligns it for 8 bytes, the state needs 16. nullptr when no memory was given.
SumState *sumState(sqlite3_context *ctx, bool allocate)
{
    constexpr size_t align = alignof(SumState);
    void *memory = sqlite3_aggregate_context(ctx, allocate ? int(sizeof(SumState) + align) : 0);
    if (!memory)
        return nullptr;
    const auto at = reinterpret_cast<std::uintptr_t>(memory);
    return reinterpret_cast<SumState *>((at + align - 1) & ~(align - 1));
}

void sumAdd(sqlite3_context *ctx, sqlite3_value *value, bool inverse)
{
    const int type = sqlite3_value_numeric_type(value);
    if (type == SQLITE_NULL)
        return;
    SumState *state = sumState(ctx, true);
    if (!state) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    state->count += inverse ? -1 : 1;
    if (type == SQLITE_INTEGER) {
        const sqlite3_int64 integer = sqlite3_value_int64(value);
        inverse ? state->decimal.subtract(qint64(integer)) : state->decimal.add(qint64(integer));
        if (!state->approximate && !state->overflow &&
            (inverse ? __builtin_sub_overflow(state->integer, integer, &state->integer)
                     : __builtin_add_overflow(state->integer, integer, &state->integer)))
            state->approximate = state->overflow = true;
    } else {
        const double real = sqlite3_value_double(value);
        inverse ? state->decimal.subtract(real) : state->decimal.add(real);
        state->approximate = true;
    }
}

void sumStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sumAdd(ctx, argv[0], false);
}

void sumInverse(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sumAdd(ctx, argv[0], true);
}

void sumValue(sqlite3_context *ctx)
{
    const SumState *state = sumState(ctx, false);
    if (!state || state->count <= 0)
        sqlite3_result_null(ctx);
    else if (state->overflow)
        sqlite3_result_error(ctx, "integer overflow", -1);
    else if (state->approximate)
        sqlite3_result_double(ctx, state->decimal.value());
    else
        sqlite3_result_int64(ctx, state->integer);
}

void deleteUser(void *p)
{
    delete static_cast<QByteArray *>(p);
}

void define(sqlite3 *db, const char *name, int nArgs, bool deterministic,
            void (*fn)(sqlite3_context *, int, sqlite3_value **), void *data = nullptr,
            void (*destroy)(void *) = nullptr)
{
    const int flags = SQLITE_UTF8 | (deterministic ? SQLITE_DETERMINISTIC : 0);
    if (sqlite3_create_function_v2(db, name, nArgs, flags, data, fn, nullptr, nullptr, destroy) !=
        SQLITE_OK)
        throw Error(QStringLiteral("cannot register function %1: %2")
                        .arg(QLatin1String(name), QString::fromUtf8(sqlite3_errmsg(db))));
}

void defineSum(sqlite3 *db)
{
    if (sqlite3_create_window_function(db, "sum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                       sumStep, sumValue, sumValue, sumInverse,
                                       nullptr) != SQLITE_OK)
        throw Error(QStringLiteral("cannot register function sum: %1")
                        .arg(QString::fromUtf8(sqlite3_errmsg(db))));
}

} // namespace

QString formatNumber(double value, const QString &rawFormat)
{
    QString format = rawFormat.toUpper();
    const bool fillMode = !format.startsWith(QLatin1String("FM"));
    if (!fillMode)
        format = format.mid(2);
    const qsizetype point =
        std::max(format.indexOf(QLatin1Char('.')), format.indexOf(QLatin1Char('D')));
    const QString intPart = point < 0 ? format : format.left(point);
    const QString fracPart = point < 0 ? QString() : format.mid(point + 1);
    for (QChar c : intPart) {
        if (!QStringLiteral("09,G").contains(c))
            return QString();
    }
    for (QChar c : fracPart) {
        if (c != QLatin1Char('0') && c != QLatin1Char('9'))
            return QString();
    }
    const int width = int(format.size()) + 1; // one position for the sign
    const QString rounded = QString::number(std::fabs(value), 'f', int(fracPart.size()));
    QString digits = rounded.section(QLatin1Char('.'), 0, 0);
    const QString fraction = rounded.section(QLatin1Char('.'), 1, 1);
    const qsizetype firstZero = intPart.indexOf(QLatin1Char('0'));
    if (digits == QLatin1String("0") && (firstZero >= 0 || !fracPart.isEmpty()))
        digits.clear(); // the '0' positions or the fraction show the value
    int digitSlots = 0;
    for (QChar c : intPart)
        digitSlots += (c == QLatin1Char('0') || c == QLatin1Char('9'));
    if (digits.size() > digitSlots)
        return QString(width, QLatin1Char('#'));

    // Fill the integer positions from the right.
    QString text;
    qsizetype d = digits.size() - 1;
    for (qsizetype i = intPart.size() - 1; i >= 0; --i) {
        const QChar c = intPart[i];
        const bool keep = firstZero >= 0 && i >= firstZero;
        if (c == QLatin1Char(',') || c == QLatin1Char('G')) {
            text.prepend(d >= 0 || keep ? QLatin1Char(',') : QLatin1Char(' '));
        } else if (d >= 0) {
            text.prepend(digits[d--]);
        } else {
            text.prepend(keep ? QLatin1Char('0') : QLatin1Char(' '));
        }
    }
    if (!fracPart.isEmpty())
        text += QLatin1Char('.') + fraction;
    const bool negative = value < 0 && std::any_of(rounded.cbegin(), rounded.cend(),
                                                   [](QChar c) { return c >= u'1' && c <= u'9'; });
    qsizetype firstShown = 0;
    while (firstShown < text.size() && text.at(firstShown).isSpace())
        ++firstShown;
    if (firstShown == text.size())
        firstShown = 0;
    text.insert(firstShown, negative ? QLatin1Char('-') : QLatin1Char(' '));
    if (!fillMode)
        return text.trimmed();
    return text.rightJustified(width, QLatin1Char(' '));
}

namespace {

// The collation of texts in the language's order (setTextOrder).
int compareTexts(void *collator, int aLength, const void *a, int bLength, const void *b)
{
    return static_cast<const TextCollator *>(collator)->compare(
        static_cast<const char *>(a), aLength, static_cast<const char *>(b), bLength);
}

void deleteCollator(void *collator)
{
    delete static_cast<TextCollator *>(collator);
}

} // namespace

void registerDriverFunctions(sqlite3 *db, const QString &userName)
{
    define(db, "dbe_sysdate", 0, false, sysdateFunction);
    define(db, "dbe_user", 0, false, userFunction, new QByteArray(userName.toUpper().toUtf8()),
           deleteUser);
    define(db, "decode", -1, true, decodeFunction);
    define(db, "to_char", 1, true, toCharFunction);
    define(db, "to_char", 2, true, toCharFunction);
    define(db, "trunc", 1, true, truncFunction);
    define(db, "trunc", 2, true, truncFunction);
    define(db, "dbe_day_floor", 1, true, dayFloorFunction);
    define(db, "dbe_day_ceiling", 1, true, dayCeilingFunction);
    define(db, "substr", 2, true, substrFunction);
    define(db, "substr", 3, true, substrFunction);
    define(db, "nvl", 2, true, nvlFunction);
    defineSum(db);
    const QString order = textOrder();
    if (!order.isEmpty()) {
        auto collator = std::make_unique<TextCollator>(order);
        // On failure SQLite calls the destructor itself.
        if (sqlite3_create_collation_v2(db, kTextOrderCollation, SQLITE_UTF8, collator.release(),
                                        compareTexts, deleteCollator) != SQLITE_OK)
            throw Error(QString::fromUtf8(sqlite3_errmsg(db)));
    }
}

} // namespace dbe::sqlite
