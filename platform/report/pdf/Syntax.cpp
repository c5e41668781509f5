// PDF tokens written by hand: numbers go through integer arithmetic so no locale or exponent
// can reach the file, and strings are escaped as the syntax requires.
#include "Syntax.h"

#include <charconv>
#include <cmath>
#include <libdeflate.h>
#include <stdexcept>

namespace report::pdf {

void appendInt(std::string &out, long long value)
{
    // The longest long long takes 20 characters with its sign, so to_chars cannot run out of room.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

void appendReference(std::string &out, int objectId)
{
    appendInt(out, objectId);
    out += " 0 R";
}

std::string resourceName(char prefix, size_t number)
{
    std::string name(1, prefix);
    appendInt(name, static_cast<long long>(number));
    return name;
}

namespace {

// Indexed by the number of decimals, which must therefore lie between 0 and 6.
constexpr long long powerOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000};

// Splits the scaled integer into a whole part and a fraction, then drops the fraction's trailing
// zeros. With 2 decimals, 1250 gives 12 and 50, the 50 shrinks to 5 with one place left, and
// "12.5" is written.
void appendScaled(std::string &out, long long scaled, int decimals)
{
    // The sign is written on its own because the whole part can be zero: -5 hundredths divides to
    // 0, yet must read "-0.05".
    if (scaled < 0) {
        out.push_back('-');
        scaled = -scaled;
    }
    const long long unit = powerOfTen[decimals];
    appendInt(out, scaled / unit);
    long long fraction = scaled % unit;
    if (fraction == 0)
        return;
    int places = decimals;
    while (fraction % 10 == 0) {
        fraction /= 10;
        --places;
    }
    char digits[8];
    // Filled from the last place backwards, so that leading zeros of the fraction survive: 5 with
    // two places becomes "05".
    for (int i = places - 1; i >= 0; --i) {
        digits[i] = char('0' + fraction % 10);
        fraction /= 10;
    }
    out.push_back('.');
    out.append(digits, size_t(places));
}

bool isRegularNameChar(unsigned char c)
{
    // Space, control bytes, DEL and all bytes above it are escaped, as are the delimiters below;
    // '#' is too, since it introduces an escape.
    if (c <= 0x20 || c >= 0x7F)
        return false;
    switch (c) {
    case '(':
    case ')':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
    case '/':
    case '%':
    case '#':
        return false;
    default:
        return true;
    }
}

const char hexDigits[] = "0123456789ABCDEF";

} // namespace

void appendNumber(std::string &out, double value, int decimals)
{
    if (!std::isfinite(value))
        throw std::invalid_argument("a PDF number must be finite");
    // Rounding to an integer comes before the sign is looked at, so -0.001 with 2 decimals becomes
    // 0 and is written "0", not "-0". Halves round away from zero.
    appendScaled(out, std::llround(value * double(powerOfTen[decimals])), decimals);
}

void appendHundredths(std::string &out, long long hundredths)
{
    appendScaled(out, hundredths, 2);
}

void appendName(std::string &out, std::string_view name)
{
    out.push_back('/');
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (isRegularNameChar(c)) {
            out.push_back(ch);
        } else {
            out.push_back('#');
            out.push_back(hexDigits[c >> 4]);
            out.push_back(hexDigits[c & 15]);
        }
    }
}

void appendLiteral(std::string &out, std::string_view bytes)
{
    // At most two bytes for each, and the parentheses: written in place, cut to size after.
    const size_t start = out.size();
    // The pointer is taken after this resize, which may move the string's storage; the loop then
    // writes without any further growth.
    out.resize(start + 2 * bytes.size() + 2);
    char *p = out.data() + start;
    *p++ = '(';
    for (const char c : bytes) {
        switch (c) {
        case '(':
        case ')':
        case '\\':
            *p++ = '\\';
            *p++ = c;
            break;
        case '\r':
            *p++ = '\\';
            *p++ = 'r';
            break;
        default:
            *p++ = c;
        }
    }
    *p++ = ')';
    out.resize(size_t(p - out.data()));
}

void appendTextString(std::string &out, const QString &text)
{
    bool plain = true;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) {
            plain = false;
            break;
        }
    }
    if (plain) {
        appendLiteral(out, text.toStdString());
        return;
    }
    // Each UTF-16 unit becomes four hex digits, high digit first, so "é" gives <FEFF00E9>. A
    // character outside the basic plane comes out as its two surrogates, which is what UTF-16BE
    // requires.
    out.append("<FEFF");
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        for (const int shift : {12, 8, 4, 0})
            out.push_back(hexDigits[(u >> shift) & 15]);
    }
    out.push_back('>');
}

std::string dateString(const QDateTime &moment)
{
    const int offset = moment.offsetFromUtc();
    std::string out = "D:";
    out += moment.toString(QStringLiteral("yyyyMMddHHmmss")).toStdString();
    if (offset == 0) {
        out += 'Z';
        return out;
    }
    // The offset is in seconds. The sign is taken off here and written once in front: -12600 gives
    // 210 minutes and so "-03'30'".
    const int minutes = std::abs(offset) / 60;
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02d'%02d'", offset < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    out += zone;
    return out;
}

Deflater::Deflater(int level) : m_compressor(libdeflate_alloc_compressor(level))
{
    if (!m_compressor)
        throw std::runtime_error("libdeflate cannot start compressing");
}

Deflater::~Deflater()
{
    libdeflate_free_compressor(m_compressor);
}

std::string_view Deflater::compress(std::string_view data)
{
    const size_t bound = libdeflate_zlib_compress_bound(m_compressor, data.size());
    // The buffer grows to the largest bound met so far and is never shrunk, so later streams of
    // that size or less need no allocation.
    if (m_out.size() < bound)
        m_out.resize(bound);
    const size_t written =
        libdeflate_zlib_compress(m_compressor, data.data(), data.size(), m_out.data(), bound);
    // libdeflate returns 0 when the output does not fit, which makes 0 a failure and not an empty
    // result; even empty input yields a few bytes of zlib framing.
    if (written == 0)
        throw std::runtime_error("libdeflate could not compress a PDF stream");
    return std::string_view(m_out.data(), written);
}

} // namespace report::pdf
