// Bitmap files read into pictures: every kind a logo may come in gives the pixels Qt's own reader
// gives, and what is no readable bitmap gives no picture.
#include "report/Picture.h"
#include "report/QtConversions.h"

#include <QBuffer>
#include <QImage>
#include <QtEndian>
#include <gtest/gtest.h>
#include <vector>

using report::Picture;

namespace {

// The values are the compression codes of the bitmap header and are written to the file as they
// stand.
enum : uint32_t { Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3 };

// The defaults describe a plain 24-bit file with its rows from the bottom. The cases name just the
// fields they change, and designated initializers must keep the order in which the fields are
// declared.
struct BmpSpec
{
    int infoSize = 40; // 12 (OS/2), 40, 108 (version 4), 124 (version 5)
    int bitsPerPixel = 24;
    uint32_t compression = Rgb;
    bool topDown = false;
    std::vector<uint32_t> masks; // red, green, blue [, alpha] with bit fields
    int colorsUsed = 0;          // 0: as many as the bits allow
};

// Lowest byte first, as bitmap files store numbers: 0x1234 becomes 34 12. Bits above the sixteenth
// are dropped.
void put16(QByteArray &out, uint32_t v)
{
    out.append(char(v & 0xFF)).append(char(v >> 8 & 0xFF));
}
void put32(QByteArray &out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A channel value scaled into the bits of `mask`.
uint32_t intoMask(int value, uint32_t mask)
{
    // For an empty mask the shift would be 32, which is undefined for a 32-bit value.
    if (!mask)
        return 0;
    const int shift = std::countr_zero(mask);
    // The mask moved down to bit 0 is the largest value the channel can hold, provided the bits of
    // the mask are adjacent.
    const uint32_t max = mask >> shift;
    // For 200 and the mask 0x7C00 the shift is 10 and max is 31: 200 * 31 / 255 = 24, moved up to
    // 0x6000. Multiplying first keeps the precision that an integer division would lose.
    return uint32_t(value) * max / 255 << shift;
}

// Runs of equal indexes, and literal spans for the rest, one line at a time.
QByteArray runLengths(const std::vector<std::vector<int>> &lines, bool four)
{
    QByteArray out;
    for (const std::vector<int> &line : lines) {
        size_t i = 0;
        while (i < line.size()) {
            size_t run = 1;
            // The length is stored in one byte, hence the limit of 255.
            while (i + run < line.size() && line[i + run] == line[i] && run < 255)
                ++run;
            // After a zero byte the values 0, 1 and 2 mean end of line, end of picture and a move,
            // so a literal span needs at least three pixels. A rest of one or two is written as
            // runs, if need be of length 1.
            if (run >= 2 || line.size() - i < 3) {
                // With 4 bits the two halves of the byte hold the colours of alternate pixels; in
                // a run both are the same, so index 5 becomes 0x55.
                out.append(char(run)).append(char(four ? line[i] << 4 | line[i] : line[i]));
                i += run;
                continue;
            }
            // The span takes the rest of the line up to 255 pixels, including equal neighbours
            // further on.
            size_t span = std::min<size_t>(line.size() - i, 255);
            span = std::max<size_t>(span, 3);
            out.append(char(0)).append(char(span));
            QByteArray literal;
            // With 4 bits an even pixel opens a new byte in its upper half and the odd one after
            // it fills the lower half: 1, 2, 3 become 12 30.
            for (size_t k = 0; k < span; ++k) {
                if (!four)
                    literal.append(char(line[i + k]));
                else if (k % 2 == 0)
                    literal.append(char(line[i + k] << 4));
                else
                    literal[literal.size() - 1] = char(literal.back() | line[i + k]);
            }
            // Literal data is padded to an even number of bytes. The count in front gives pixels
            // and does not include the padding.
            if (literal.size() % 2)
                literal.append(char(0));
            out.append(literal);
            i += span;
        }
        out.append(char(0)).append(char(0)); // end of line
    }
    out.append(char(0)).append(char(1)); // end of picture
    return out;
}

// `image` written as the spec says, its colours numbered in order of appearance when it has a
// colour table.
QByteArray bmpFile(const BmpSpec &s, const QImage &image)
{
    const int w = image.width(), h = image.height(), bpp = s.bitsPerPixel;
    std::vector<QRgb> palette;
    // Returns the index of a colour and adds it to the table if it is new. Alpha is forced to
    // opaque first, so pixels that differ in nothing else share an entry.
    auto indexOf = [&palette](QRgb c) {
        c |= 0xFF000000u;
        for (size_t i = 0; i < palette.size(); ++i)
            if (palette[i] == c)
                return int(i);
        palette.push_back(c);
        return int(palette.size() - 1);
    };
    std::vector<std::vector<int>> lines; // bottom line first, or top first when top-down
    // This pass comes before any output because it fills the palette. Numbering follows the stored
    // order of the lines, so without topDown the bottom left pixel gets index 0.
    for (int r = 0; r < h; ++r) {
        const int y = s.topDown ? r : h - 1 - r;
        std::vector<int> line;
        for (int x = 0; x < w; ++x)
            line.push_back(bpp <= 8 ? indexOf(image.pixel(x, y)) : 0);
        lines.push_back(line);
    }
    QByteArray pixels;
    if (s.compression == Rle8 || s.compression == Rle4) {
        pixels = runLengths(lines, s.compression == Rle4);
    } else {
        for (int r = 0; r < h; ++r) {
            const int y = s.topDown ? r : h - 1 - r;
            QByteArray row;
            uint32_t bits = 0;
            int used = 0;
            for (int x = 0; x < w; ++x) {
                const QRgb c = image.pixel(x, y);
                if (bpp <= 8) {
                    // The first pixel ends up in the highest bits: with 4 bits, indexes 1 and 2
                    // make 0x12. With 8 bits each pixel completes a byte at once.
                    bits = bits << bpp | uint32_t(lines[size_t(r)][size_t(x)]);
                    used += bpp;
                    if (used == 8) {
                        row.append(char(bits));
                        bits = 0;
                        used = 0;
                    }
                } else if (bpp == 24) {
                    row.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
                } else {
                    // Without masks in the spec the usual layouts apply. The 32-bit one still
                    // stores alpha in the fourth byte although the header does not announce it, so
                    // a reader that should treat such a file as opaque has something to ignore.
                    const std::vector<uint32_t> m =
                        s.masks.empty()
                            ? (bpp == 16
                                   ? std::vector<uint32_t>{0x7C00, 0x3E0, 0x1F}
                                   : std::vector<uint32_t>{0xFF0000, 0xFF00, 0xFF, 0xFF000000})
                            : s.masks;
                    uint32_t v = intoMask(qRed(c), m[0]) | intoMask(qGreen(c), m[1]) |
                                 intoMask(qBlue(c), m[2]);
                    if (m.size() > 3)
                        v |= intoMask(qAlpha(c), m[3]);
                    bpp == 16 ? put16(row, v) : put32(row, v);
                }
            }
            // Moves a last, partly filled byte to the top. Thirteen pixels of 1 bit leave 5 bits
            // over, which are shifted up by 3.
            if (used)
                row.append(char(bits << (8 - used)));
            // Rows are padded to a multiple of four bytes: 13 pixels of 24 bits are 39 bytes,
            // stored as 40.
            while (row.size() % 4)
                row.append(char(0));
            pixels.append(row);
        }
    }
    const int entries = bpp <= 8 ? (s.colorsUsed ? s.colorsUsed : 1 << bpp) : 0;
    // Unused entries are filled with black. The table is not shortened when the picture has more
    // colours than entries, but only the first `entries` colours are written.
    palette.resize(size_t(std::max<int>(entries, int(palette.size()))), 0xFF000000u);
    // With a 40-byte header the masks stand between header and colour table. The longer headers
    // have fields of their own for them.
    const bool maskAfterHeader = s.infoSize == 40 && s.compression == BitFields;
    const int paletteBytes = entries * (s.infoSize == 12 ? 3 : 4);
    // With a 40-byte header and 256 colours the pixels start at 14 + 40 + 1024 = 1078; with 24
    // bits and no table, at 54.
    const int offBits =
        14 + s.infoSize + (maskAfterHeader ? 4 * int(s.masks.size()) : 0) + paletteBytes;

    QByteArray file("BM");
    put32(file, uint32_t(offBits + pixels.size()));
    put32(file, 0);
    put32(file, uint32_t(offBits));
    QByteArray info;
    put32(info, uint32_t(s.infoSize));
    // The 12-byte header has 16-bit sizes and ends after the bits per pixel, so it can express
    // neither compression nor rows from the top.
    if (s.infoSize == 12) {
        put16(info, uint32_t(w));
        put16(info, uint32_t(h));
        put16(info, 1);
        put16(info, uint32_t(bpp));
    } else {
        put32(info, uint32_t(w));
        // A negative height is how the format marks rows stored from the top.
        put32(info, uint32_t(s.topDown ? -h : h));
        put16(info, 1);
        put16(info, uint32_t(bpp));
        put32(info, s.compression);
        put32(info, uint32_t(pixels.size()));
        put32(info, 2835);
        put32(info, 2835);
        put32(info, uint32_t(s.colorsUsed));
        put32(info, 0);
        // Four mask fields, with zero for those the spec does not give.
        if (s.infoSize > 40)
            for (size_t i = 0; i < 4; ++i)
                put32(info, i < s.masks.size() ? s.masks[i] : 0);
        // Fills up the longer headers, for instance from 56 to 108 bytes; the 40-byte header is
        // already complete.
        info.append(QByteArray(s.infoSize - info.size(), '\0'));
    }
    file.append(info);
    if (maskAfterHeader)
        for (uint32_t m : s.masks)
            put32(file, m);
    for (int i = 0; i < entries; ++i) {
        const QRgb c = palette[size_t(i)];
        file.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
        // Entries take four bytes with a zero at the end, except after the 12-byte header, where
        // they take three.
        if (s.infoSize != 12)
            file.append(char(0));
    }
    return file.append(pixels);
}

// A small picture of a few colours, odd in width so rows need padding.
QImage sample(int colours)
{
    // `colours` must be from 1 to 6, the number of entries here.
    const QRgb palette[] = {qRgb(200, 30, 40), qRgb(255, 255, 255), qRgb(10, 90, 250),
                            qRgb(0, 0, 0),     qRgb(90, 200, 90),   qRgb(255, 128, 0)};
    QImage image(13, 5, QImage::Format_ARGB32);
    // Stripes three pixels wide that move on by one colour from row to row. A reader that mixes up
    // the order of rows or shifts a row therefore gives a different picture.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, palette[(x / 3 + y) % colours]);
    return image;
}

QImage translucent()
{
    QImage image = sample(6);
    // Alpha rises from 0 to 240 along the middle row; the others stay opaque.
    for (int x = 0; x < image.width(); ++x)
        image.setPixel(x, 2, qRgba(255, 0, 0, x * 20));
    return image;
}

::testing::AssertionResult samePixels(const Picture &picture, const QImage &expected)
{
    if (picture.isNull())
        return ::testing::AssertionFailure() << "no picture";
    const QImage ours = report::qtImage(picture);
    // The expected image may be indexed or monochrome, so it is converted before its pixels are
    // compared.
    const QImage theirs = expected.convertToFormat(QImage::Format_RGBA8888);
    if (ours.size() != theirs.size())
        return ::testing::AssertionFailure()
               << "size " << ours.width() << "x" << ours.height() << " instead of "
               << theirs.width() << "x" << theirs.height();
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x)
            if (ours.pixel(x, y) != theirs.pixel(x, y))
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << ": " << std::hex << ours.pixel(x, y)
                       << " instead of " << theirs.pixel(x, y);
    return ::testing::AssertionSuccess();
}

struct ReadCase
{
    const char *name;
    BmpSpec spec;
    QImage image;
};

} // namespace

TEST(Picture, ReadsEveryKindOfBitmapAsQtDoes)
{
    const ReadCase cases[] = {
        {"24 bits, rows from the bottom", {}, sample(6)},
        {"24 bits, rows from the top", {.topDown = true}, sample(6)},
        {"32 bits without masks: opaque", {.bitsPerPixel = 32}, translucent()},
        {"32 bits with an alpha mask",
         {.infoSize = 124,
          .bitsPerPixel = 32,
          .compression = BitFields,
          .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
         translucent()},
        {"16 bits, 5-5-5", {.bitsPerPixel = 16}, sample(6)},
        {"16 bits, 5-6-5 masks after the header",
         {.bitsPerPixel = 16, .compression = BitFields, .masks = {0xF800, 0x7E0, 0x1F}},
         sample(6)},
        {"8 bits with a colour table", {.bitsPerPixel = 8}, sample(6)},
        {"8 bits with a short colour table", {.bitsPerPixel = 8, .colorsUsed = 6}, sample(6)},
        {"4 bits", {.bitsPerPixel = 4}, sample(6)},
        {"1 bit", {.bitsPerPixel = 1}, sample(2)},
        {"8 bits run-length encoded", {.bitsPerPixel = 8, .compression = Rle8}, sample(6)},
        {"4 bits run-length encoded", {.bitsPerPixel = 4, .compression = Rle4}, sample(6)},
        {"OS/2 header, 24 bits", {.infoSize = 12}, sample(6)},
        {"OS/2 header, 8 bits", {.infoSize = 12, .bitsPerPixel = 8}, sample(6)},
        {"version 4 header, 24 bits", {.infoSize = 108}, sample(6)},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = bmpFile(c.spec, c.image);
        // Qt's reading is the expectation, not the source image, because some formats lose detail:
        // 5 bits cannot hold the red value 200 exactly. It also shows that the generated file is a
        // real bitmap before Picture is judged by it.
        const QImage qt = QImage::fromData(file, "BMP");
        ASSERT_FALSE(qt.isNull()) << "Qt reads the file";
        EXPECT_TRUE(samePixels(Picture::fromBmp(file), qt));
    }
}

TEST(Picture, ReadsTheBitmapsQtWrites)
{
    // Two colours only, so the conversion to one bit per pixel does not have to approximate.
    QImage mono = sample(2).convertToFormat(QImage::Format_Mono);
    const QImage images[] = {sample(6).convertToFormat(QImage::Format_RGB32),
                             sample(6).convertToFormat(QImage::Format_Indexed8), mono};
    for (const QImage &image : images) {
        QByteArray file;
        QBuffer buffer(&file);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, "BMP"));
        EXPECT_TRUE(samePixels(Picture::fromBmp(file), QImage::fromData(file, "BMP")))
            << image.format();
    }
}

TEST(Picture, RunsThatSkipPixelsLeaveThemBlack)
{
    // 4 × 2, 8 bits: on the bottom line one pixel of colour 1, then a move of two to the right
    // and one up, one pixel of colour 2, end of picture.
    BmpSpec spec{.bitsPerPixel = 8, .compression = Rle8, .colorsUsed = 3};
    QImage image(4, 2, QImage::Format_ARGB32);
    // Colour 0 is not black, so pixels given index 0 can be told from pixels left black.
    image.fill(qRgb(10, 20, 30));
    image.setPixel(1, 0, qRgb(200, 0, 0));
    image.setPixel(2, 0, qRgb(0, 200, 0));
    QByteArray file = bmpFile(spec, image); // colour table: (10,20,30), red, green
    // The header stores the start of the pixel data at byte 10. Cutting there keeps header and
    // colour table, and the hand-written codes take the place of the generated ones.
    const int offBits = qFromLittleEndian<quint32>(file.constData() + 10);
    file.truncate(offBits);
    // 01 01 paints x = 0 of the bottom line; 00 02 02 01 moves from x = 1 to x = 3 on the line
    // above; 01 02 paints that pixel; 00 01 ends the picture. The other six pixels are not
    // mentioned by the data.
    file.append(QByteArray::fromHex("0101"
                                    "00020201"
                                    "0102"
                                    "0001"));
    const QImage qt = QImage::fromData(file, "BMP");
    ASSERT_FALSE(qt.isNull());
    EXPECT_TRUE(samePixels(Picture::fromBmp(file), qt));
}

TEST(Picture, WhatIsNoReadableBitmapGivesNoPicture)
{
    // 54 bytes of headers and five rows of 40 bytes, 254 in all; the cuts and the header size of
    // 256 in the cases are measured against this.
    const QByteArray good = bmpFile({}, sample(6));
    // Overwrites bytes in a copy without changing the length, so one good file serves several
    // cases. The offsets used are 14 for the header size, 18 width, 22 height, 28 bits per pixel
    // and 30 compression.
    auto patched = [](QByteArray file, int at, QByteArray bytes) {
        file.replace(at, bytes.size(), bytes);
        return file;
    };
    // Run-length data can be far shorter than the picture it claims to describe, so a huge size in
    // the header cannot be refused merely because the file is small.
    const QByteArray runs = bmpFile({.bitsPerPixel = 8, .compression = Rle8}, sample(3));
    struct Bad
    {
        const char *name;
        QByteArray file;
    } const cases[] = {
        {"empty", {}},
        {"not a bitmap", QByteArray("\x89PNG\r\n\x1a\n not a bitmap at all")},
        {"header cut short", good.left(30)},
        {"pixels cut short", good.left(good.size() - 40)},
        {"no width", patched(good, 18, QByteArray(4, '\0'))},
        {"no height", patched(good, 22, QByteArray(4, '\0'))},
        {"unknown compression", patched(good, 30, QByteArray::fromHex("04000000"))},
        {"bits per pixel that do not exist", patched(good, 28, QByteArray::fromHex("0700"))},
        {"size beyond the limit: 10,000 × 10,000 pixels in a few runs",
         patched(patched(runs, 18, QByteArray::fromHex("10270000")), 22,
                 QByteArray::fromHex("10270000"))},
        {"header size beyond the file", patched(good, 14, QByteArray::fromHex("00010000"))},
        {"run-length encoding from the top",
         bmpFile({.bitsPerPixel = 8, .compression = Rle8, .topDown = true}, sample(3))},
    };
    for (const Bad &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Picture::fromBmp(c.file).isNull());
    }
}

TEST(Picture, CopiesShareTheirPixelsAndCompareByThem)
{
    // Four bytes for each pixel, so 2 × 1 pixels take eight values.
    const Picture a(2, 1, {1, 2, 3, 255, 4, 5, 6, 255});
    const Picture b = a;
    // The same values given separately: equal to the first picture, but with pixels of its own.
    const Picture c(2, 1, {1, 2, 3, 255, 4, 5, 6, 255});
    const Picture d(1, 2, {1, 2, 3, 255, 4, 5, 6, 255});
    EXPECT_TRUE(a.sharesPixelsWith(b));
    EXPECT_FALSE(a.sharesPixelsWith(c));
    EXPECT_EQ(a, c);
    EXPECT_FALSE(a == d) << "same pixels, other size";
    EXPECT_FALSE(a == Picture());
    // 2 × 2 pixels need 16 bytes; a size that does not match the data is refused in the
    // constructor.
    EXPECT_THROW(Picture(2, 2, {1, 2, 3}), std::invalid_argument);
}
