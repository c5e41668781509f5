// Text measured from the font files themselves is what Qt measures and draws: the screen and the
// printer draw with Qt what the layout measured, and the PDF embeds the face Qt draws with.
#include "report/FontFace.h"
#include "report/Fonts.h"
#include "report/QtConversions.h"

#include <QFontMetricsF>
#include <QImage>
#include <QRawFont>
#include <gtest/gtest.h>
#include <hb.h>

using namespace report;

namespace {

// The layouts' faces and sizes.
const FontSpec kFonts[] = {
    {"Arial", 8},
    {"Arial", 8, true},
    {"Arial", 9},
    {"Arial", 10},
    {"Arial", 10, true},
    {"Verdana", 9},
    {"MS Sans Serif", 7.5},
    {"Times New Roman", 10},
    {"Times New Roman", 10, false, true},
    {"Courier New", 9},
    {"Arial", 8, false, false, true},
};

std::string nameOf(const FontSpec &f)
{
    return QStringLiteral("%1 %2%3%4%5")
        .arg(f.family)
        .arg(f.pointSize)
        .arg(f.bold ? " bold" : "")
        .arg(f.italic ? " italic" : "")
        .arg(f.underline ? " underlined" : "")
        .toStdString();
}

// Qt's measurements at the layout's resolution, 1200 dpi, in millimetres.
struct QtMeasure
{
    explicit QtMeasure(const FontSpec &font) : device(1, 1, QImage::Format_ARGB32)
    {
        device.setDotsPerMeterX(qRound(1200 / 0.0254));
        device.setDotsPerMeterY(qRound(1200 / 0.0254));
        metrics = std::make_unique<QFontMetricsF>(qtFont(font), &device);
    }
    double width(const QString &text) const
    {
        return metrics->horizontalAdvance(text) / 1200 * 25.4;
    }
    double lineHeight() const { return metrics->lineSpacing() / 1200 * 25.4; }

    QImage device;
    std::unique_ptr<QFontMetricsF> metrics;
};

} // namespace

TEST(TextMetrics, WidthsAndLineHeightsAreQts)
{
    const QStringList texts = {
        QStringLiteral("FAZENDA SÃO JOÃO DA BOA VISTA"),
        QStringLiteral("GOIÂNIA - GO"),
        QStringLiteral("1.234.567,8"),
        QStringLiteral("(12,345.6)"),
        QStringLiteral("Nome Proprietário   Procedência"),
        QStringLiteral("Emissão: 31/12/2026 23:59"),
        QStringLiteral("çãõáéíóúâêôàüñ ÇÃÕÁÉÍÓÚÂÊÔÀÜÑ ºª°±×÷"),
        QStringLiteral("Wq|_{}[]@#$%&*"),
    };
    for (const FontSpec &font : kFonts) {
        SCOPED_TRACE(nameOf(font));
        const QtMeasure qt(font);
        EXPECT_NEAR(textMetrics::lineHeight(font), qt.lineHeight(), 1e-9);
        for (const QString &text : texts)
            EXPECT_NEAR(textMetrics::width(font, text), qt.width(text), 1e-9) << text.toStdString();
        // Every character of Latin-1 and Latin Extended-A and -B that the face has, on its own
        // (the soft hyphen, which Qt draws as nothing, aside; Qt takes what the face lacks from
        // another face, the PDF shows the face's missing glyph).
        const auto face = FontFace::forSpec(font);
        int differing = 0, measured = 0;
        for (char16_t c = 0x20; c < 0x250; ++c) {
            if ((c >= 0x7F && c < 0xA0) || c == 0xAD || face->glyph(c) == 0)
                continue;
            ++measured;
            const QString text(QChar{c});
            if (std::abs(textMetrics::width(font, text) - qt.width(text)) > 1e-9)
                ++differing;
        }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(measured, 300);
    }
}

// The face the layout measures and the PDF embeds is the file Qt draws the font with: their
// header tables (creation date, checksum) are the same.
TEST(TextMetrics, TheFaceIsTheOneQtDrawsWith)
{
    for (const FontSpec &font : kFonts) {
        SCOPED_TRACE(nameOf(font));
        QFont qfont = qtFont(font);
        qfont.setUnderline(false);
        const QByteArray qtHead = QRawFont::fromFont(qfont).fontTable("head");
        const auto face = FontFace::forSpec(font);
        hb_blob_t *blob = hb_face_reference_table(face->hbFace(), HB_TAG('h', 'e', 'a', 'd'));
        unsigned length = 0;
        const char *data = hb_blob_get_data(blob, &length);
        const QByteArray ours(data, int(length));
        hb_blob_destroy(blob);
        ASSERT_FALSE(qtHead.isEmpty());
        EXPECT_EQ(ours, qtHead) << face->file().toStdString();
        EXPECT_EQ(installedFamily(font.family), QRawFont::fromFont(qfont).familyName());
    }
}

TEST(TextMetrics, WrapsAtWordsAndBreaksLongWordsToFit)
{
    const FontSpec font{"Arial", 8};
    const Mm width = textMetrics::width(font, u"gamma delta");
    ASSERT_LT(textMetrics::width(font, u"alpha beta"), width);
    const QStringList lines = textMetrics::wrap(
        font, QStringLiteral("alpha beta gamma delta\n\nsupercalifragilistic"), width);
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringLiteral("alpha beta"));
    EXPECT_EQ(lines[1], QStringLiteral("gamma delta"));
    EXPECT_EQ(lines[2], QString());
    for (const QString &line : lines)
        EXPECT_LE(textMetrics::width(font, line), width + 1e-9) << line.toStdString();
    EXPECT_EQ(lines.mid(3).join(QString()), QStringLiteral("supercalifragilistic"));
}
