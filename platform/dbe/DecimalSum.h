#pragma once

// Sums of decimal numbers that travel as doubles, added as the decimals they stand for.

#include <QtGlobal>

namespace dbe {

// A running sum of numbers such as weights in tenths of a kilogram (123.4). A double holds such
// a number only approximately, and adding doubles adds their binary errors: 15,000 weights sum
// to 38443985.4999998 where the decimals sum to 38443985.5, the figure a server that adds
// decimals (NUMERIC) gives. Here each term is taken as the decimal number it stands for, its
// nearest of at most 15 significant digits (the same rule that drops binary noise from the
// numbers written to files), and the terms are added exactly in integer arithmetic; value() is
// the double nearest to the exact sum, so equal sets of terms give equal sums in any order.
//
// A sum beyond about 10^38, or of terms of very different magnitudes (more than 38 digits
// between the largest and the smallest), leaves exact arithmetic and goes on as a compensated
// sum of doubles; infinities and NaN give what double arithmetic gives.
//
// The empty sum is all zero bytes, so zeroed memory (an SQLite aggregate context) holds one.
class DecimalSum
{
public:
    void add(double value) { addTerm(value, false); }
    void subtract(double value) { addTerm(value, true); }
    void add(qint64 value) { addInteger(value, false); }
    void subtract(qint64 value) { addInteger(value, true); }

    // The double nearest to the sum; 0 for the empty sum.
    double value() const;

private:
    void addTerm(double value, bool negate);
    void addInteger(qint64 value, bool negate);
    void addDecimal(qint64 mantissa, int scale, bool negate);
    void addCompensated(double value);

    __int128 m_units = 0; // the exact sum, in units of 10^-m_scale
    int m_scale = 0;
    bool m_inexact = false; // the exact sum was given up; the compensated one counts
    double m_sum = 0;       // the compensated (Neumaier) sum of doubles, kept all along
    double m_compensation = 0;
};

} // namespace dbe
