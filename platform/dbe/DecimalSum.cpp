/*
 * Adds doubles as decimals, so that binary rounding errors do not build up. Each term is split
 * into a whole mantissa and a decimal scale, brought to one scale with the running 128-bit total,
 * and added there. A floating-point sum with an error term is fed the same terms in parallel. Once
 * a term or the total no longer fits, a flag switches the result to that second sum for good.
 */
#include "DecimalSum.h"

#include <charconv>
#include <cmath>
#include <iterator>

namespace dbe {

namespace {

constexpr int kSignificantDigits = 15;
// Beyond this many decimal places a term leaves the exact sum (10^38 is about what 128 bits
// hold).
constexpr int kMaxScale = 38;
constexpr double kPowersOfTen[] = {1, 10, 100, 1000};

bool timesPowerOfTen(__int128 &value, int exponent)
{
    for (int i = 0; i < exponent; ++i)
        if (__builtin_mul_overflow(value, 10, &value))
            return false;
    return true;
}

// The decimal a finite double stands for, mantissa x 10^-scale: its nearest number of at most
// 15 significant digits.
void decompose(double value, qint64 &mantissa, int &scale)
{
    mantissa = 0;
    scale = 0;
    if (value == 0)
        return;
    // Most terms have a few decimals and are the double nearest to them: no text needed.
    for (int places = 0; places < int(std::size(kPowersOfTen)); ++places) {
        const double scaled = value * kPowersOfTen[places];
        if (std::fabs(scaled) >= 1e15)
            break;
        const double whole = std::nearbyint(scaled);
        // Dividing back must give the very same double: 123.4 fails as 123 and passes as 1234 /
        // 10, giving mantissa 1234 and scale 1.
        if (whole / kPowersOfTen[places] == value) {
            mantissa = qint64(whole);
            scale = places;
            return;
        }
    }
    // "-d.ddddddddddddddde+XX"
    char text[40];
    const auto written = std::to_chars(text, text + sizeof text, value,
                                       std::chars_format::scientific, kSignificantDigits - 1);
    const char *p = text;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    for (; p < written.ptr && *p != 'e'; ++p)
        if (*p != '.')
            mantissa = mantissa * 10 + (*p - '0');
    int exponent = 0;
    if (p < written.ptr) {
        const char *digits = p + 1;
        // std::from_chars does not accept a leading plus sign.
        if (digits < written.ptr && *digits == '+')
            ++digits;
        std::from_chars(digits, written.ptr, exponent);
    }
    // 0.1 + 0.2 prints as 3.00000000000000e-01: the scale is 14 + 1 = 15, and dropping 14 zeros
    // leaves 3 at scale 1. Large values end with a negative scale: 1e20 becomes 1 at scale -20.
    scale = kSignificantDigits - 1 - exponent;
    while (mantissa != 0 && mantissa % 10 == 0) {
        mantissa /= 10;
        --scale;
    }
    if (negative)
        mantissa = -mantissa;
}

} // namespace

void DecimalSum::addTerm(double value, bool negate)
{
    // Comes before any return, so the fallback sum already holds the earlier terms when the exact
    // one is given up.
    addCompensated(negate ? -value : value);
    if (m_inexact)
        return;
    if (!std::isfinite(value)) {
        m_inexact = true;
        return;
    }
    qint64 mantissa = 0;
    int scale = 0;
    decompose(value, mantissa, scale);
    addDecimal(mantissa, scale, negate);
}

void DecimalSum::addInteger(qint64 value, bool negate)
{
    addCompensated(negate ? -double(value) : double(value));
    if (!m_inexact)
        addDecimal(value, 0, negate);
}

void DecimalSum::addDecimal(qint64 mantissa, int scale, bool negate)
{
    __int128 term = mantissa;
    if (negate)
        term = -term;
    if (scale > m_scale) {
        // With 5 held and 12.25 added, the total becomes 500 at scale 2, then 1725. Zero units
        // multiply without overflow, so the limit needs its own test: a first term of 1e-300 would
        // otherwise set the scale to 300.
        if (scale > kMaxScale || !timesPowerOfTen(m_units, scale - m_scale)) {
            m_inexact = true;
            return;
        }
        m_scale = scale;
    } else if (scale < m_scale && !timesPowerOfTen(term, m_scale - scale)) {
        m_inexact = true;
        return;
    }
    if (__builtin_add_overflow(m_units, term, &m_units))
        m_inexact = true;
}

void DecimalSum::addCompensated(double value)
{
    const double sum = m_sum + value;
    if (!std::isfinite(sum)) {
        m_sum = sum; // infinity or NaN, as double arithmetic gives
        return;
    }
    // Subtracting from the larger operand recovers what the smaller one lost: 1e16 + 1 gives 1e16
    // and adds 1 to the compensation.
    if (std::fabs(m_sum) >= std::fabs(value))
        m_compensation += (m_sum - sum) + value;
    else
        m_compensation += (value - sum) + m_sum;
    m_sum = sum;
}

double DecimalSum::value() const
{
    if (m_inexact)
        return std::isfinite(m_sum) ? m_sum + m_compensation : m_sum;
    if (m_units == 0)
        return 0;
    // "[-]DIGITS e-SCALE", read back by the correctly rounding parser.
    char digits[48];
    int count = 0;
    // Negated as unsigned because the lowest __int128 has no positive counterpart. With scale 1, a
    // magnitude of 1234 is written as 1234e-1 and read back as 123.4.
    unsigned __int128 magnitude = m_units < 0 ? -static_cast<unsigned __int128>(m_units)
                                              : static_cast<unsigned __int128>(m_units);
    while (magnitude != 0) {
        digits[count++] = char('0' + int(magnitude % 10));
        magnitude /= 10;
    }
    char text[64];
    char *p = text;
    if (m_units < 0)
        *p++ = '-';
    while (count > 0)
        *p++ = digits[--count];
    *p++ = 'e';
    p = std::to_chars(p, text + sizeof text, -m_scale).ptr;
    double result = 0;
    std::from_chars(text, p, result);
    return result;
}

} // namespace dbe
