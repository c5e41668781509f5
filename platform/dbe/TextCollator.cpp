// A language's order of texts on ICU, with a shortcut for the common case of texts whose first
// difference is between two ASCII characters of different base letters, digits or signs.
#include "TextCollator.h"

#include "Error.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <unicode/ucol.h>
#include <unicode/uset.h>

namespace dbe {

namespace {

using Ranks = std::array<quint8, 128>;

struct CollatorDeleter
{
    void operator()(UCollator *c) const { ucol_close(c); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorDeleter>;

struct SetDeleter
{
    void operator()(USet *s) const { uset_close(s); }
};
using SetPtr = std::unique_ptr<USet, SetDeleter>;

CollatorPtr openCollator(const QString &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    CollatorPtr collator(ucol_open(locale.toUtf8().constData(), &status));
    if (U_FAILURE(status) || !collator)
        throw Error(QStringLiteral("cannot order texts as in '%1': %2")
                        .arg(locale, QString::fromLatin1(u_errorName(status))));
    return collator;
}

// The primary weight of each ASCII character as a rank from 1 (letters of one base share a rank,
// "a" and "A"), 0 where the shortcut must not decide: characters that ICU ignores at the first
// level, that stand for more than one weight, or that take part in a contraction of the locale
// ("=" followed by a combining long solidus is the one weight of "≠"), since their weight then
// depends on their neighbours.
Ranks primaryRanks(const QString &locale)
{
    Ranks ranks{};
    CollatorPtr primary = openCollator(locale);
    ucol_setStrength(primary.get(), UCOL_PRIMARY);
    UErrorCode status = U_ZERO_ERROR;
    SetPtr contractions(uset_openEmpty()), expansions(uset_openEmpty());
    ucol_getContractionsAndExpansions(primary.get(), contractions.get(), expansions.get(), true,
                                      &status);
    if (U_FAILURE(status))
        return ranks;
    std::array<bool, 128> inContraction{};
    const int contractionCount = uset_getItemCount(contractions.get());
    for (int item = 0; item < contractionCount; ++item) {
        UChar32 start = 0, end = 0;
        std::array<UChar, 64> text{};
        status = U_ZERO_ERROR;
        const int32_t length = uset_getItem(contractions.get(), item, &start, &end, text.data(),
                                            int32_t(text.size()), &status);
        if (U_FAILURE(status))
            return ranks; // no shortcut at all
        if (length == 0) {
            for (UChar32 c = start; c <= std::min(end, UChar32(127)); ++c)
                inContraction[size_t(c)] = true;
        }
        for (int32_t k = 0; k < length; ++k) {
            if (text[size_t(k)] < 128)
                inContraction[text[size_t(k)]] = true;
        }
    }
    auto compare = [&](char x, char y) {
        status = U_ZERO_ERROR;
        return ucol_strcollUTF8(primary.get(), &x, 1, &y, 1, &status);
    };
    std::vector<char> weighed;
    for (int c = 0; c < 128; ++c) {
        status = U_ZERO_ERROR;
        const char ch = char(c);
        const bool ignorable =
            ucol_strcollUTF8(primary.get(), &ch, 1, "", 0, &status) == UCOL_EQUAL;
        if (!ignorable && !inContraction[size_t(c)] && !uset_contains(expansions.get(), c))
            weighed.push_back(ch);
    }
    std::sort(weighed.begin(), weighed.end(),
              [&](char x, char y) { return compare(x, y) == UCOL_LESS; });
    int rank = 0;
    for (size_t k = 0; k < weighed.size(); ++k) {
        if (k == 0 || compare(weighed[k - 1], weighed[k]) != UCOL_EQUAL)
            ++rank;
        if (rank > 255)
            return Ranks{};
        ranks[size_t(quint8(weighed[k]))] = quint8(rank);
    }
    return ranks;
}

// The ranks of a locale, worked out once per process. Without them (ICU failing now) every
// comparison goes to ICU.
const Ranks &ranksOf(const QString &locale)
{
    static std::mutex mutex;
    static QHash<QString, Ranks> known;
    std::lock_guard lock(mutex);
    auto it = known.find(locale);
    if (it == known.end()) {
        Ranks ranks{};
        try {
            ranks = primaryRanks(locale);
        } catch (const std::exception &) {
        }
        it = known.insert(locale, ranks);
    }
    return *it;
}

int byteOrder(const char *a, int aLength, const char *b, int bLength)
{
    const int common = std::memcmp(a, b, size_t(std::min(aLength, bLength)));
    if (common != 0)
        return common;
    return aLength < bLength ? -1 : (aLength > bLength ? 1 : 0);
}

} // namespace

struct TextCollator::Private
{
    CollatorPtr collator;
    QString locale;
    // The ranks cost about 10 ms to work out (ICU lists every contraction of the locale), as
    // much as 50,000 comparisons by ICU alone: a connection takes them only once it has compared
    // that many texts, so a short report or a lookup of a few hundred rows never pays for them.
    static constexpr int kComparisonsBeforeRanks = 50000;
    int comparisons = 0;
    const Ranks *ranks = nullptr;
};

TextCollator::TextCollator(const QString &locale) : d(std::make_unique<Private>())
{
    d->collator = openCollator(locale);
    d->locale = locale;
}

TextCollator::~TextCollator() = default;

int TextCollator::compareByIcu(const char *a, int aLength, const char *b, int bLength) const
{
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult order =
        ucol_strcollUTF8(d->collator.get(), a, aLength, b, bLength, &status);
    if (U_FAILURE(status) || order == UCOL_EQUAL)
        return byteOrder(a, aLength, b, bLength);
    return order == UCOL_LESS ? -1 : 1;
}

int TextCollator::compare(const char *a, int aLength, const char *b, int bLength) const
{
    const int common = std::min(aLength, bLength);
    int i = 0;
    while (i < common && a[i] == b[i])
        ++i;
    if (i == common && aLength == bLength)
        return 0;
    // The texts agree up to two ASCII characters of different primary weights: the same
    // characters before them weigh the same, so those two decide the first level, and with it
    // the order.
    if (i < common) {
        const auto x = quint8(a[i]), y = quint8(b[i]);
        if (x < 128 && y < 128) {
            if (!d->ranks && ++d->comparisons > Private::kComparisonsBeforeRanks)
                d->ranks = &ranksOf(d->locale);
            if (d->ranks) {
                const quint8 rx = (*d->ranks)[x], ry = (*d->ranks)[y];
                if (rx && ry && rx != ry)
                    return rx < ry ? -1 : 1;
            }
        }
    }
    return compareByIcu(a, aLength, b, bLength);
}

} // namespace dbe
