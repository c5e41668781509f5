#pragma once

// How searches compare texts: ZORVA.SEM_ACENTO(text), the text without its accents, so that a
// search ignores them ("agua" finds "ÁGUA BOA" once both sides are also in capitals). The one
// table below serves the routine on SQLite (C++) and on PostgreSQL (translate() in SQL), so both
// backends give the same text for every input.
#include <QString>

namespace server {

// The accented letters of Latin-1, and at the same place in kPlainLetters the letter each
// becomes (the letter without its accent, in the same case). Latin-1 letters that are no
// accented Latin letter (Æ, æ, Ð, ð, Þ, þ, ß) stay as they are, as does every other character.
extern const char16_t kAccentedLetters[];
extern const char16_t kPlainLetters[];

// Combining accents (U+0300 to U+036F), which a text in decomposed form writes after its
// letter: dropped.
inline constexpr char16_t kFirstCombiningAccent = 0x0300;
inline constexpr char16_t kLastCombiningAccent = 0x036F;

// The text with every accented Latin-1 letter replaced by its plain letter and every combining
// accent dropped; a null text stays null.
QString withoutAccents(const QString &text);

// Whether the text holds anything withoutAccents changes.
bool hasAccents(const QString &text);

} // namespace server
