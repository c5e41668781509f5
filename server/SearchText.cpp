// The accents searches ignore, and their removal on SQLite (ZORVA.SEM_ACENTO).
#include "SearchText.h"

#include <array>
#include <iterator>

namespace server {

// Written as escapes, letter by letter under each other, so that each letter's plain letter is
// plain to see.
const char16_t kAccentedLetters[] = u"\u00C0\u00C1\u00C2\u00C3\u00C4\u00C5" // ÀÁÂÃÄÅ
                                    u"\u00C7"                               // Ç
                                    u"\u00C8\u00C9\u00CA\u00CB"             // ÈÉÊË
                                    u"\u00CC\u00CD\u00CE\u00CF"             // ÌÍÎÏ
                                    u"\u00D1"                               // Ñ
                                    u"\u00D2\u00D3\u00D4\u00D5\u00D6\u00D8" // ÒÓÔÕÖØ
                                    u"\u00D9\u00DA\u00DB\u00DC"             // ÙÚÛÜ
                                    u"\u00DD"                               // Ý
                                    u"\u00E0\u00E1\u00E2\u00E3\u00E4\u00E5" // àáâãäå
                                    u"\u00E7"                               // ç
                                    u"\u00E8\u00E9\u00EA\u00EB"             // èéêë
                                    u"\u00EC\u00ED\u00EE\u00EF"             // ìíîï
                                    u"\u00F1"                               // ñ
                                    u"\u00F2\u00F3\u00F4\u00F5\u00F6\u00F8" // òóôõöø
                                    u"\u00F9\u00FA\u00FB\u00FC"             // ùúûü
                                    u"\u00FD\u00FF";                        // ýÿ
// The groups follow those of kAccentedLetters, so a letter added there needs its plain letter at
// the same index here.
const char16_t kPlainLetters[] = u"AAAAAA"
                                 u"C"
                                 u"EEEE"
                                 u"IIII"
                                 u"N"
                                 u"OOOOOO"
                                 u"UUUU"
                                 u"Y"
                                 u"aaaaaa"
                                 u"c"
                                 u"eeee"
                                 u"iiii"
                                 u"n"
                                 u"oooooo"
                                 u"uuuu"
                                 u"yy";

// Compares lengths only, both counting the terminating zero. Two letters swapped within one table
// would still compile.
static_assert(std::size(kAccentedLetters) == std::size(kPlainLetters),
              "every accented letter has its plain letter");

namespace {

// The plain letter of a Latin-1 character, or the character itself.
const auto kLatin1Table = [] {
    // Starts as the identity, so characters outside the two lists, such as digits or ß, map to
    // themselves.
    std::array<char16_t, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[size_t(c)] = char16_t(c);
    // Runs to the terminating zero. The accented letter itself is the index, so each must be below
    // 256: at i = 0, entry 0xC0 (À) becomes 'A'.
    for (size_t i = 0; kAccentedLetters[i]; ++i)
        table[kAccentedLetters[i]] = kPlainLetters[i];
    return table;
}();

bool isCombiningAccent(char16_t c)
{
    return c >= kFirstCombiningAccent && c <= kLastCombiningAccent;
}

// Must agree with what withoutAccents replaces or drops, since that function returns early on the
// answer given here.
bool changes(char16_t c)
{
    // The test against 256 comes first because it keeps the table index in range.
    return (c < 256 && kLatin1Table[c] != c) || isCombiningAccent(c);
}

} // namespace

// Stops at the first character that would change; a text without accents is read to its end.
bool hasAccents(const QString &text)
{
    for (const QChar c : text)
        if (changes(c.unicode()))
            return true;
    return false;
}

// Handles both forms of an accent: "ã" as one character becomes "a" through the table, while "a"
// followed by U+0303 keeps its "a" and loses the mark.
QString withoutAccents(const QString &text)
{
    // Hands back the same shared string, which avoids building a copy and keeps a null text null.
    if (!hasAccents(text))
        return text;
    QString plain;
    // The result is never longer than the input, as each code unit gives one unit or none, so one
    // allocation is enough.
    plain.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (isCombiningAccent(code))
            continue;
        // Code units from 256 up pass unchanged, including both halves of a surrogate pair, so
        // characters beyond 16 bits survive being handled one unit at a time.
        plain += QChar(code < 256 ? kLatin1Table[code] : code);
    }
    return plain;
}

} // namespace server
