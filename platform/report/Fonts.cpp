#include "Fonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <memory>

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

const QImage &measureDevice()
{
    static const QImage image = [] {
        QImage img(1, 1, QImage::Format_ARGB32);
        const int dotsPerMeter = qRound(measureDpi / 0.0254);
        img.setDotsPerMeterX(dotsPerMeter);
        img.setDotsPerMeterY(dotsPerMeter);
        return img;
    }();
    return image;
}

const QFontMetricsF &metrics(const FontSpec &font)
{
    static QHash<QString, std::shared_ptr<QFontMetricsF>> cache;
    const QString key = QStringLiteral("%1|%2|%3%4%5")
                            .arg(font.family)
                            .arg(font.pointSize)
                            .arg(font.bold)
                            .arg(font.italic)
                            .arg(font.underline);
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, std::make_shared<QFontMetricsF>(font.qFont(), &measureDevice()));
    return **it;
}

Mm pixelsToMm(double pixels)
{
    return pixels * mmPerInch / measureDpi;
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
            if (QFontDatabase::hasFamily(QString::fromLatin1(candidate))) {
                result = QString::fromLatin1(candidate);
                break;
            }
        }
        break;
    }
    resolved.insert(family, result);
    return result;
}

QFont FontSpec::qFont(double scale) const
{
    QFont f(installedFamily(family));
    f.setPointSizeF(pointSize * scale);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    // Unhinted glyphs keep the same advance at every resolution, so measured widths hold on the
    // screen, the printer and in the PDF.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    return f;
}

namespace textMetrics {

Mm width(const FontSpec &font, const QString &text)
{
    return pixelsToMm(metrics(font).horizontalAdvance(text));
}

Mm lineHeight(const FontSpec &font)
{
    return pixelsToMm(metrics(font).lineSpacing());
}

QStringList wrap(const FontSpec &font, const QString &text, Mm maxWidth)
{
    const QFontMetricsF &fm = metrics(font);
    const double limit = maxWidth * measureDpi / mmPerInch;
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
            if (line.isEmpty() || fm.horizontalAdvance(line + piece) <= limit) {
                line += line.isEmpty() ? piece.trimmed() : piece;
            } else {
                lines << line;
                line = piece.trimmed();
            }
            // A word longer than the whole width is cut between characters.
            while (fm.horizontalAdvance(line) > limit && line.size() > 1) {
                int fit = line.size() - 1;
                while (fit > 1 && fm.horizontalAdvance(line.left(fit)) > limit)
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
