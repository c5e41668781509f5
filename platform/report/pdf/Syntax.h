#pragma once

// The lexical pieces of a PDF file, appended to byte strings: numbers with a fixed number of
// decimals (no exponent, no locale), names, literal and text strings, and Flate compression.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

struct libdeflate_compressor;

namespace report::pdf {

void appendInt(std::string &out, long long value);
// A reference to an indirect object: "12 0 R".
void appendReference(std::string &out, int objectId);
// A resource name without its slash: the prefix and a number ("F1", "I12").
std::string resourceName(char prefix, size_t number);
// `value` rounded to `decimals` places, trailing zeros and a bare point dropped ("12.5", "3").
void appendNumber(std::string &out, double value, int decimals = 2);
// A value already scaled to hundredths, written as a number ("12345" → "123.45").
void appendHundredths(std::string &out, long long hundredths);
// A name object ("/Name"), bytes outside the regular characters written as #xx.
void appendName(std::string &out, std::string_view name);
// A literal string of raw bytes: parentheses and backslashes escaped, carriage returns as \r
// (a bare one would be read back as a line feed).
void appendLiteral(std::string &out, std::string_view bytes);
// A text string (document information): a literal string when every character is printable
// ASCII, otherwise UTF-16BE with a byte-order mark, in hexadecimal.
void appendTextString(std::string &out, const QString &text);
// A date string, "D:YYYYMMDDHHmmSS+HH'mm'", in the moment's own offset from UTC.
std::string dateString(const QDateTime &moment);

// Flate compression (the zlib format PDF's FlateDecode reads) by libdeflate, which compresses a
// whole buffer at once: at its fastest level it makes a report's pages smaller than zlib's
// fastest in less than half the time. One compressor is kept for every stream: starting one
// allocates its tables, and giving them back each time can cost more than the compression
// itself. Throws std::runtime_error when libdeflate fails.
class Deflater
{
public:
    explicit Deflater(int level);
    ~Deflater();
    Deflater(const Deflater &) = delete;
    Deflater &operator=(const Deflater &) = delete;

    // The compressed bytes of `data`, valid until the next call.
    std::string_view compress(std::string_view data);

private:
    ::libdeflate_compressor *m_compressor;
    std::string m_out;
};

} // namespace report::pdf
