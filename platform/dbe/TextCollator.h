#pragma once

// The order of texts in a language, as ICU's collation for a locale gives it ("pt-BR": accented
// letters and the cedilla beside their base letters, case after letters, digits before letters).
// Two texts the language counts as equal are then ordered by their bytes, so that the order is
// total and two different texts never compare equal: it is the order of PostgreSQL's
// deterministic ICU collations of the same locale, text for text.

#include <QByteArray>
#include <QString>
#include <memory>

namespace dbe {

class TextCollator
{
public:
    // Throws dbe::Error when ICU cannot open a collator for the locale.
    explicit TextCollator(const QString &locale);
    ~TextCollator();
    TextCollator(const TextCollator &) = delete;
    TextCollator &operator=(const TextCollator &) = delete;

    // Negative, zero or positive as the UTF-8 text a sorts before, equal to or after b. Zero only
    // for equal bytes.
    int compare(const char *a, int aLength, const char *b, int bLength) const;
    int compare(const QByteArray &a, const QByteArray &b) const
    {
        return compare(a.constData(), int(a.size()), b.constData(), int(b.size()));
    }

    // ICU's comparison alone, without the shortcut that decides most comparisons of plain ASCII
    // texts from their first differing character (for the tests that check the two agree).
    int compareByIcu(const char *a, int aLength, const char *b, int bLength) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace dbe
