// The language's order of texts: the shortcut for texts that first differ in an ASCII character
// agrees with ICU's own comparison, and texts ICU counts as equal are told apart by their bytes.
#include "dbe/TextCollator.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

int sign(int v)
{
    return (v > 0) - (v < 0);
}

TEST(TextCollator, TheShortcutAgreesWithIcuOnEveryPair)
{
    const dbe::TextCollator collator(QStringLiteral("pt-BR"));
    // Letters of both cases, digits, signs, accents precomposed and combining, a contraction of
    // ICU's ("=" and a combining long solidus), characters ICU ignores, other scripts.
    const std::vector<std::string> pieces = {
        "a",    "b", "c", "l", "A",        "B",        "C", "L", "z", "Z", "0", "1",  "4",
        "9",    " ", "-", ".", ",",        "/",        "#", "=", "<", "_", "'", "\"", "\t",
        "\x01", "á", "Á", "à", "ã",        "ç",        "Ç", "é", "ê", "í", "ó", "ô",  "õ",
        "ú",    "ü", "ß", "æ", "\xcc\x81", "\xcc\xb8", "·", "ﬁ", "ñ", "ł", "ø", "ж",  "中"};
    std::mt19937 random(7);
    auto text = [&](int maxPieces) {
        std::string out;
        for (int k = int(random() % unsigned(maxPieces + 1)); k > 0; --k)
            out += pieces[random() % pieces.size()];
        return out;
    };
    int shortcuts = 0;
    for (int pair = 0; pair < 200000; ++pair) {
        const std::string prefix = text(3);
        const std::string a = prefix + text(4), b = prefix + text(4);
        const int fast = collator.compare(a.data(), int(a.size()), b.data(), int(b.size()));
        const int icu = collator.compareByIcu(a.data(), int(a.size()), b.data(), int(b.size()));
        ASSERT_EQ(sign(fast), sign(icu)) << "[" << a << "] [" << b << "]";
        shortcuts += a != b;
    }
    EXPECT_GT(shortcuts, 100000);
}

TEST(TextCollator, EqualOnlyForEqualBytes)
{
    const dbe::TextCollator collator(QStringLiteral("pt-BR"));
    const struct
    {
        const char *why;
        const char *a;
        const char *b;
        int order;
    } cases[] = {
        {"the same text", "SÃO JOSÉ", "SÃO JOSÉ", 0},
        {"composed before decomposed (ICU: equal)", "\xc3\x81", "A\xcc\x81", 1},
        {"an ignorable character (ICU: equal)", "AB",
         "A\x01"
         "B",
         1},
        {"accent after the base letter", "AGUA", "ÁGUA", -1},
        {"case after the letters", "água", "Água", -1},
        {"the letters before the case", "Água", "ágUb", -1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(sign(collator.compare(QByteArray(c.a), QByteArray(c.b))), c.order) << c.why;
        EXPECT_EQ(sign(collator.compare(QByteArray(c.b), QByteArray(c.a))), -c.order) << c.why;
    }
}

} // namespace
