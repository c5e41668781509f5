// Pictures, and the reader of Windows bitmap files that logos are stored as. Every read of the
// file is checked against its size; a header that does not add up gives no picture.
#include "Picture.h"

#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace report {

Picture::Picture(int width, int height, std::vector<uint8_t> rgba)
{
    if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * size_t(height) * 4)
        throw std::invalid_argument("picture: the pixels do not match its size");
    m_data = std::make_shared<const Data>(Data{width, height, std::move(rgba)});
}

bool Picture::operator==(const Picture &other) const
{
    if (m_data == other.m_data)
        return true;
    if (!m_data || !other.m_data)
        return false;
    return m_data->width == other.m_data->width && m_data->height == other.m_data->height &&
           m_data->rgba == other.m_data->rgba;
}

namespace {

// Little-endian reads, each checked by the caller with has().
class Bytes
{
public:
    explicit Bytes(QByteArrayView file)
        : m_data(reinterpret_cast<const uint8_t *>(file.data())), m_size(size_t(file.size()))
    {}
    bool has(uint64_t at, uint64_t count) const { return at <= m_size && count <= m_size - at; }
    uint8_t u8(size_t at) const { return m_data[at]; }
    uint16_t u16(size_t at) const { return uint16_t(m_data[at] | m_data[at + 1] << 8); }
    uint32_t u32(size_t at) const { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; }
    int32_t s32(size_t at) const { return int32_t(u32(at)); }
    const uint8_t *at(size_t offset) const { return m_data + offset; }

private:
    const uint8_t *m_data;
    size_t m_size;
};

enum Compression : uint32_t { Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3, AlphaBitFields = 6 };

// One colour channel of a 16- or 32-bit pixel: its mask, where it starts, how many bits.
struct Channel
{
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0; // the mask shifted down: the channel's largest value

    explicit Channel(uint32_t m = 0) : mask(m)
    {
        if (m) {
            shift = std::countr_zero(m);
            max = m >> shift;
        }
    }
    // The channel's value on 0-255, its bits at the top of the byte (five bits of 31 give 248);
    // `absent` when the pixel has no such channel.
    uint8_t value(uint32_t pixel, uint8_t absent) const
    {
        if (!max)
            return absent;
        const uint32_t v = (pixel & mask) >> shift;
        const int bits = std::bit_width(max);
        return uint8_t(bits <= 8 ? v << (8 - bits) : v >> (bits - 8));
    }
};

struct Header
{
    int64_t width = 0, height = 0; // height < 0: rows stored from the top
    int bitsPerPixel = 0;
    uint32_t compression = Rgb;
    uint32_t colorsUsed = 0;
    uint64_t paletteAt = 0;
    int paletteEntry = 4; // bytes per colour: 3 in the OS/2 header
    Channel red, green, blue, alpha;
};

bool readHeader(const Bytes &file, Header &h)
{
    constexpr size_t fileHeader = 14;
    if (!file.has(0, fileHeader + 4) || file.u8(0) != 'B' || file.u8(1) != 'M')
        return false;
    const uint32_t infoSize = file.u32(fileHeader);
    if (!file.has(fileHeader, infoSize))
        return false;
    const size_t info = fileHeader;
    if (infoSize == 12) { // OS/2 1.x: 16-bit sizes, colours of three bytes
        h.width = file.u16(info + 4);
        h.height = int16_t(file.u16(info + 6));
        h.bitsPerPixel = file.u16(info + 10);
        h.paletteEntry = 3;
        h.paletteAt = info + infoSize;
        return true;
    }
    if (infoSize < 40 || infoSize > 4096)
        return false;
    h.width = file.s32(info + 4);
    h.height = file.s32(info + 8);
    h.bitsPerPixel = file.u16(info + 14);
    h.compression = file.u32(info + 16);
    h.colorsUsed = file.u32(info + 32);
    h.paletteAt = info + infoSize;
    const bool masks = h.compression == BitFields || h.compression == AlphaBitFields;
    if (infoSize == 64 && h.compression > Rle4) // OS/2 2.x: other meanings of these numbers
        return false;
    if (masks) {
        // In the header from version 2 on; after a plain 40-byte header otherwise.
        const size_t at = info + 40;
        const int count = h.compression == AlphaBitFields ? 4 : 3;
        if (infoSize == 40) {
            if (!file.has(at, size_t(count) * 4))
                return false;
            h.paletteAt += uint64_t(count) * 4;
        } else if (infoSize < 52 || (count == 4 && infoSize < 56)) {
            return false;
        }
        h.red = Channel(file.u32(at));
        h.green = Channel(file.u32(at + 4));
        h.blue = Channel(file.u32(at + 8));
        const bool alphaInHeader = infoSize >= 56;
        if (count == 4 || alphaInHeader)
            h.alpha = Channel(file.u32(at + 12));
    }
    return true;
}

using Rgba = std::array<uint8_t, 4>;

} // namespace

Picture Picture::fromBmp(QByteArrayView bytes)
{
    const Bytes file(bytes);
    Header h;
    if (!readHeader(file, h))
        return {};
    const bool topDown = h.height < 0;
    const int64_t width = h.width, height = topDown ? -h.height : h.height;
    if (width <= 0 || height <= 0 || width * height > kMaxPixels)
        return {};
    const int bpp = h.bitsPerPixel;
    switch (h.compression) {
    case Rgb:
        if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
            return {};
        break;
    case Rle8:
    case Rle4:
        if (bpp != (h.compression == Rle8 ? 8 : 4) || topDown)
            return {};
        break;
    case BitFields:
    case AlphaBitFields:
        if (bpp != 16 && bpp != 32)
            return {};
        break;
    default:
        return {};
    }
    if (h.compression == Rgb && bpp == 16) {
        h.red = Channel(0x7C00);
        h.green = Channel(0x03E0);
        h.blue = Channel(0x001F);
    } else if (h.compression == Rgb && bpp == 32) {
        h.red = Channel(0xFF0000);
        h.green = Channel(0xFF00);
        h.blue = Channel(0xFF);
    }

    // The colour table of 1-, 4- and 8-bit pictures.
    std::vector<Rgba> palette;
    if (bpp <= 8) {
        const uint32_t full = 1u << bpp;
        const uint32_t count = h.colorsUsed && h.colorsUsed < full ? h.colorsUsed : full;
        if (!file.has(h.paletteAt, uint64_t(count) * uint64_t(h.paletteEntry)))
            return {};
        palette.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            const size_t at = size_t(h.paletteAt) + size_t(i) * size_t(h.paletteEntry);
            palette[i] = {file.u8(at + 2), file.u8(at + 1), file.u8(at), 255};
        }
    }
    const auto colour = [&palette](uint32_t index) -> Rgba {
        return index < palette.size() ? palette[index] : Rgba{0, 0, 0, 255};
    };

    const uint32_t dataAt = file.u32(10);
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    const auto put = [&](int64_t x, int64_t rowFromTop, const Rgba &c) {
        std::memcpy(&rgba[(size_t(rowFromTop) * size_t(width) + size_t(x)) * 4], c.data(), 4);
    };

    if (h.compression == Rle8 || h.compression == Rle4) {
        // Runs and literal spans of colour indexes, line by line from the bottom; what the runs
        // skip stays black. The end of the data ends the picture.
        for (int64_t i = 0; i < width * height; ++i)
            rgba[size_t(i) * 4 + 3] = 255;
        const bool four = h.compression == Rle4;
        int64_t x = 0, y = 0; // y counts lines from the bottom
        uint64_t at = dataAt;
        const auto set = [&](uint32_t index) {
            if (x < width && y < height)
                put(x, height - 1 - y, colour(index));
            ++x;
        };
        while (y < height && file.has(at, 2)) {
            const uint32_t count = file.u8(size_t(at)), value = file.u8(size_t(at) + 1);
            at += 2;
            if (count > 0) {
                for (uint32_t i = 0; i < count && x < width; ++i)
                    set(four ? (i % 2 ? value & 0xF : value >> 4) : value);
            } else if (value == 0) { // end of line
                x = 0;
                ++y;
            } else if (value == 1) { // end of picture
                break;
            } else if (value == 2) { // move right and up
                if (!file.has(at, 2))
                    break;
                x += file.u8(size_t(at));
                y += file.u8(size_t(at) + 1);
                at += 2;
            } else { // `value` indexes as they stand, padded to a whole 16-bit word
                const uint64_t bytesUsed = four ? (value + 1) / 2 : value;
                if (!file.has(at, bytesUsed))
                    break;
                for (uint32_t i = 0; i < value; ++i) {
                    const uint32_t byte = file.u8(size_t(at + (four ? i / 2 : i)));
                    set(four ? (i % 2 ? byte & 0xF : byte >> 4) : byte);
                }
                at += bytesUsed + (bytesUsed & 1);
            }
        }
        return Picture(int(width), int(height), std::move(rgba));
    }

    // Rows padded to four bytes; the padding of the last row may be missing.
    const uint64_t rowBytes = (uint64_t(width) * uint64_t(bpp) + 7) / 8;
    const uint64_t stride = (rowBytes + 3) / 4 * 4;
    if (!file.has(dataAt, stride * uint64_t(height - 1) + rowBytes))
        return {};
    for (int64_t row = 0; row < height; ++row) {
        const int64_t stored = topDown ? row : height - 1 - row;
        const uint8_t *p = file.at(size_t(dataAt + stride * uint64_t(stored)));
        for (int64_t x = 0; x < width; ++x) {
            switch (bpp) {
            case 1:
                put(x, row, colour(p[x / 8] >> (7 - x % 8) & 1));
                break;
            case 4:
                put(x, row, colour(x % 2 ? p[x / 2] & 0xF : p[x / 2] >> 4));
                break;
            case 8:
                put(x, row, colour(p[x]));
                break;
            case 24:
                put(x, row, {p[3 * x + 2], p[3 * x + 1], p[3 * x], 255});
                break;
            default: { // 16 and 32 bits through their masks
                const uint8_t *q = p + x * (bpp / 8);
                const uint32_t pixel =
                    bpp == 16 ? uint32_t(q[0] | q[1] << 8)
                              : uint32_t(q[0] | q[1] << 8 | q[2] << 16 | uint32_t(q[3]) << 24);
                put(x, row,
                    {h.red.value(pixel, 0), h.green.value(pixel, 0), h.blue.value(pixel, 0),
                     h.alpha.value(pixel, 255)});
            }
            }
        }
    }
    return Picture(int(width), int(height), std::move(rgba));
}

} // namespace report
