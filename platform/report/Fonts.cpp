// Layout faces mapped onto installed faces, and text measured with their files (FontFace.h).
#include "Fonts.h"

#include "FontFace.h"

#include <QHash>
#include <cmath>
#include <memory>
#include <vector>

namespace report {

namespace {

// Layout faces and the installed faces that keep their widths. Verdana has no metric twin among
// the free fonts; DejaVu Sans descends from the same design (Bitstream Vera) and comes closest.
struct Substitute
{
    const char *layoutFamily;
    const char *candidates[2];
};
constexpr Substitute substitutes[] = {
    {"Arial", {"Liberation Sans", "DejaVu Sans"}},
    {"Helvetica", {"Liberation Sans", "DejaVu Sans"}},
    {"MS Sans Serif", {"Liberation Sans", "DejaVu Sans"}},
    {"Verdana", {"DejaVu Sans", "Liberation Sans"}},
    {"Times New Roman", {"Liberation Serif", "DejaVu Serif"}},
    {"Courier New", {"Liberation Mono", "DejaVu Sans Mono"}},
};

// Measuring resolution: 1200 dpi, the PDF writer's, so widths do not suffer from rounding.
constexpr double measureDpi = 1200;

Mm toMm(int64_t sixtyFourths)
{
    return double(sixtyFourths) / 64.0 * mmPerInch / measureDpi;
}

// The face of a font at its size. A layout uses a handful of fonts, one after the other: the
// last few looked up are compared first.
const ScaledFace &scaled(const FontSpec &font)
{
    struct Entry
    {
        FontSpec font;
        std::shared_ptr<const ScaledFace> face;
    };
    static std::vector<Entry> entries;
    for (const Entry &e : entries) {
        if (e.font.pointSize == font.pointSize && e.font.bold == font.bold &&
            e.font.italic == font.italic && e.font.family == font.family)
            return *e.face;
    }
    // Faces of the same file and size are one, whatever the layout's name or underline.
    static QHash<QString, std::shared_ptr<const ScaledFace>> byFace;
    const std::shared_ptr<const FontFace> face = FontFace::forSpec(font);
    const QString key = face->file() + QLatin1Char('@') + QString::number(font.pointSize);
    std::shared_ptr<const ScaledFace> &shared = byFace[key];
    if (!shared)
        shared = std::make_shared<const ScaledFace>(face, font.pointSize);
    entries.push_back({font, shared});
    return *shared;
}

int64_t advanceOf(const ScaledFace &face, QStringView text)
{
    int64_t sum = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode()))
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        sum += face.advance(c);
    }
    return sum;
}

} // namespace

QString installedFamily(const QString &family)
{
    static QHash<QString, QString> resolved;
    auto it = resolved.constFind(family);
    if (it != resolved.constEnd())
        return *it;
    QString result = family;
    for (const Substitute &s : substitutes) {
        if (family.compare(QLatin1String(s.layoutFamily), Qt::CaseInsensitive) != 0)
            continue;
        for (const char *candidate : s.candidates) {
            if (FontFace::hasFamily(QString::fromLatin1(candidate))) {
                result = QString::fromLatin1(candidate);
                break;
            }
        }
        break;
    }
    resolved.insert(family, result);
    return result;
}

namespace textMetrics {

Mm width(const FontSpec &font, QStringView text)
{
    return toMm(advanceOf(scaled(font), text));
}

Mm lineHeight(const FontSpec &font)
{
    return toMm(scaled(font).lineSpacing());
}

QStringList wrap(const FontSpec &font, const QString &text, Mm maxWidth)
{
    const ScaledFace &face = scaled(font);
    const int64_t limit = int64_t(std::floor(maxWidth * measureDpi / mmPerInch * 64 + 1e-6));
    const auto fits = [&](QStringView s) { return advanceOf(face, s) <= limit; };
    QStringList lines;
    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString &paragraph : normalized.split(QLatin1Char('\n'))) {
        QString line;
        int pos = 0;
        while (pos < paragraph.size()) {
            // Next word with the blanks that precede it.
            int end = pos;
            while (end < paragraph.size() && paragraph[end].isSpace())
                ++end;
            while (end < paragraph.size() && !paragraph[end].isSpace())
                ++end;
            const QString piece = paragraph.mid(pos, end - pos);
            if (line.isEmpty() || fits(QString(line + piece))) {
                line += line.isEmpty() ? piece.trimmed() : piece;
            } else {
                lines << line;
                line = piece.trimmed();
            }
            // A word longer than the whole width is cut between characters.
            while (!fits(line) && line.size() > 1) {
                int fit = line.size() - 1;
                while (fit > 1 && !fits(QStringView(line).left(fit)))
                    --fit;
                lines << line.left(fit);
                line = line.mid(fit);
            }
            pos = end;
        }
        lines << line;
    }
    return lines;
}

} // namespace textMetrics

} // namespace report
