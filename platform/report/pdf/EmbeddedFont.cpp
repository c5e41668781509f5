// Codes given out on first use, and the font objects written from them: a composite font with
// Identity-H encoding over a CIDFontType2 whose CIDToGIDMap maps the codes onto the glyphs of
// the subset, and a ToUnicode map from each code to its one character.
#include "EmbeddedFont.h"

#include "Syntax.h"

#include <hb-subset.h>
#include <hb.h>
#include <stdexcept>

namespace report::pdf {

namespace {

constexpr char32_t space = 0x20;

// Drawn as blanks, as a single line of text shows them.
bool drawnAsBlank(char32_t c)
{
    // Covers tabs, line breaks, DEL and the Unicode line and paragraph separators. The swap to a
    // space happens before a code is given out, so none of these ever takes a code or enters the
    // ToUnicode map, and copied text has a space there.
    return c < 0x20 || c == 0x7F || c == 0x2028 || c == 0x2029;
}

// Appends exactly four digits, highest first. Bits above the low 16 are lost, so a character
// beyond U+FFFF must be split into surrogates first.
void appendHex16(std::string &out, unsigned value)
{
    static const char digits[] = "0123456789ABCDEF";
    for (const int shift : {12, 8, 4, 0})
        out.push_back(digits[(value >> shift) & 15]);
}

// Six capital letters naming a subset, the same for the same characters of the same face.
std::string subsetTag(const QByteArray &name, const std::vector<char32_t> &characters)
{
    // FNV-1a constants, with whole values mixed in instead of single bytes; the multiplication
    // wraps at 64 bits by design. The characters arrive in code order, so the order of first use
    // also shapes the tag.
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](uint64_t value) {
        hash ^= value;
        hash *= 1099511628211ull;
    };
    for (const char c : name)
        mix(uint8_t(c));
    for (const char32_t c : characters)
        mix(c);
    std::string tag;
    for (int i = 0; i < 6; ++i) {
        // Base-26 digits, lowest first: a hash of 27 would give "BBAAAA".
        tag.push_back(char('A' + hash % 26));
        hash /= 26;
    }
    return tag;
}

std::string toUnicodeMap(const std::vector<char32_t> &characters)
{
    std::string map = "/CIDInit /ProcSet findresource begin\n"
                      "12 dict begin\n"
                      "begincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                      "/CMapName /Adobe-Identity-UCS def\n"
                      "/CMapType 2 def\n"
                      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    constexpr size_t perBlock = 100; // the most one bfchar block may hold
    // With 250 characters this writes blocks of 100, 100 and 50; with none it writes no block at
    // all.
    for (size_t from = 0; from < characters.size(); from += perBlock) {
        const size_t count = std::min(perBlock, characters.size() - from);
        appendInt(map, static_cast<long long>(count));
        map += " beginbfchar\n";
        for (size_t i = from; i < from + count; ++i) {
            map += '<';
            appendHex16(map, unsigned(i + 1));
            map += "> <";
            const char32_t c = characters[i];
            // The map's values are UTF-16, so characters beyond the basic plane become a surrogate
            // pair: for U+1F600, v is 0xF600 and the entry reads <D83DDE00>.
            if (c > 0xFFFF) {
                const char32_t v = c - 0x10000;
                appendHex16(map, 0xD800 + (v >> 10));
                appendHex16(map, 0xDC00 + (v & 0x3FF));
            } else {
                appendHex16(map, unsigned(c));
            }
            map += ">\n";
        }
        map += "endbfchar\n";
    }
    map += "endcmap\n"
           "CMapName currentdict /CMapResource defineresource pop\n"
           "end\n"
           "end\n";
    return map;
}

// The face cut down to `glyphs` (and the missing glyph); `newGlyphs` receives, for each of
// them, its number in the subset.
std::string subsetOf(const FontFace &face, const std::vector<unsigned> &glyphs,
                     std::vector<unsigned> &newGlyphs)
{
    hb_subset_input_t *input = hb_subset_input_create_or_fail();
    if (!input)
        throw std::runtime_error("out of memory subsetting a font");
    // The set belongs to the input, as does the table set below, so neither is destroyed here.
    hb_set_t *keep = hb_subset_input_glyph_set(input);
    // Characters the face lacks are recorded as glyph 0, so it must be in the subset even when
    // nobody asks for it.
    hb_set_add(keep, 0);
    for (const unsigned glyph : glyphs)
        hb_set_add(keep, glyph);
    // A PDF draws glyphs by number: the layout tables serve no purpose there, and viewers do
    // not run hinting programs.
    hb_set_t *drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char *tag :
         {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "kern", "gasp", "hdmx", "LTSH", "VDMX"})
        hb_set_add(drop, HB_TAG(tag[0], tag[1], tag[2], tag[3]));
    // Without the notdef flag the subset would keep glyph 0 but empty its outline, and missing
    // characters would show nothing.
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_NO_HINTING | HB_SUBSET_FLAGS_NOTDEF_OUTLINE);

    hb_subset_plan_t *plan = hb_subset_plan_create_or_fail(face.hbFace(), input);
    // The plan no longer needs the input; releasing it before the check covers the failure path
    // too.
    hb_subset_input_destroy(input);
    if (!plan)
        throw std::runtime_error("cannot subset the font " + face.file().toStdString());
    // Owned by the plan, so it has to be read before the plan is destroyed.
    const hb_map_t *oldToNew = hb_subset_plan_old_to_new_glyph_mapping(plan);
    newGlyphs.clear();
    // One result per requested glyph, in the same order and with repeats kept: two characters
    // sharing a glyph get the same new number, and the positions still match the codes.
    for (const unsigned glyph : glyphs) {
        const hb_codepoint_t mapped = hb_map_get(oldToNew, glyph);
        newGlyphs.push_back(mapped == HB_MAP_VALUE_INVALID ? 0 : mapped);
    }
    hb_face_t *subset = hb_subset_plan_execute_or_fail(plan);
    hb_subset_plan_destroy(plan);
    if (!subset)
        throw std::runtime_error("cannot subset the font " + face.file().toStdString());
    hb_blob_t *blob = hb_face_reference_blob(subset);
    unsigned length = 0;
    const char *data = hb_blob_get_data(blob, &length);
    // Copied, because the data lives only as long as the blob.
    std::string bytes(data, length);
    hb_blob_destroy(blob);
    hb_face_destroy(subset);
    if (bytes.empty())
        throw std::runtime_error("cannot subset the font " + face.file().toStdString());
    return bytes;
}

} // namespace

EmbeddedFont::EmbeddedFont(std::shared_ptr<const FontFace> face, int objectId)
    : m_face(std::move(face)), m_objectId(objectId)
{}

EmbeddedFont::Code EmbeddedFont::codeFor(char32_t character)
{
    // For a character outside the direct table this inserts an entry with code 0, which the test
    // below takes as not given out yet.
    Code &slot = character < m_latin.size() ? m_latin[character] : m_other[character];
    if (slot.code == 0) {
        // Codes are two bytes and 0 is reserved, which leaves 1 to 0xFFFF.
        if (m_characters.size() >= 0xFFFF)
            throw std::runtime_error("more than 65,535 different characters in one font");
        const unsigned glyph = m_face->glyph(character);
        // The three lists grow together, so index code - 1 describes the same character in each.
        // The size after the push is the new code: the first character gets 1.
        m_characters.push_back(character);
        m_glyphs.push_back(glyph);
        m_advances.push_back(m_face->advance(glyph));
        slot.code = uint16_t(m_characters.size());
        slot.advance = m_advances.back();
    }
    return slot;
}

long long EmbeddedFont::encode(QStringView text, std::string &codes)
{
    long long advance = 0;
    const qsizetype n = text.size();
    // Two bytes a character at most (a surrogate pair is two characters of the text): written
    // in place, the string cut to what was written at the end.
    const size_t start = codes.size();
    codes.resize(start + 2 * size_t(n));
    char *out = codes.data() + start;
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        if (drawnAsBlank(c))
            c = space;
        // Codes go out high byte first, as Identity-H reads them: "AB" as the first text of a font
        // becomes 00 01 00 02.
        const Code code =
            c < m_latin.size() && m_latin[c].code != 0 ? m_latin[c] : codeFor(c); // seen before
        *out++ = char(code.code >> 8);
        *out++ = char(code.code & 0xFF);
        advance += code.advance;
    }
    // A surrogate pair reserved four bytes but filled two; the surplus is dropped here.
    codes.resize(size_t(out - codes.data()));
    return advance;
}

// Each object's number is reserved before another object refers to it. Run this after the last
// encode, since a code given out later would have no width, glyph or character in the file.
void EmbeddedFont::write(ObjectFile &file) const
{
    const FontFace &face = *m_face;
    std::vector<unsigned> newGlyphs;
    const std::string program = subsetOf(face, m_glyphs, newGlyphs);
    const std::string baseFont =
        subsetTag(face.postScriptName(), m_characters) + '+' + face.postScriptName().toStdString();
    // PDF font metrics are in thousandths of an em: at 2048 units per em, an advance of 1139
    // becomes 556.15.
    const double toThousandths = 1000.0 / face.unitsPerEm();

    const int programId = file.reserve();
    // The length of the font program before compression.
    std::string entries = "/Length1 ";
    appendInt(entries, static_cast<long long>(program.size()));
    file.writeFlateStream(programId, entries, program);

    // Code 0 is never drawn; code n is glyph newGlyphs[n - 1].
    std::string codeToGlyph(2 * (newGlyphs.size() + 1), '\0');
    // Two bytes per code, high byte first: if code 3 draws glyph 0x0105, bytes 6 and 7 are 01 05.
    for (size_t i = 0; i < newGlyphs.size(); ++i) {
        codeToGlyph[2 * (i + 1)] = char(newGlyphs[i] >> 8);
        codeToGlyph[2 * (i + 1) + 1] = char(newGlyphs[i] & 0xFF);
    }
    const int mapId = file.reserve();
    file.writeFlateStream(mapId, {}, codeToGlyph);

    const int toUnicodeId = file.reserve();
    file.writeFlateStream(toUnicodeId, {}, toUnicodeMap(m_characters));

    int flags = 4; // symbolic: the glyphs are reached by number, not by a standard encoding
    if (face.isFixedPitch())
        flags |= 1;
    if (face.isSerif())
        flags |= 2;
    if (face.italicAngle() != 0)
        flags |= 64;
    std::string descriptor = "<< /Type /FontDescriptor /FontName ";
    appendName(descriptor, baseFont);
    descriptor += " /Flags ";
    appendInt(descriptor, flags);
    descriptor += " /FontBBox [";
    for (int i = 0; i < 4; ++i) {
        descriptor += ' ';
        appendNumber(descriptor, face.bbox(i) * toThousandths, 0);
    }
    descriptor += " ] /ItalicAngle ";
    appendNumber(descriptor, face.italicAngle(), 2);
    descriptor += " /Ascent ";
    appendNumber(descriptor, face.ascent() * toThousandths, 0);
    descriptor += " /Descent ";
    // The face keeps the descent as a distance below the baseline, while the descriptor wants a
    // coordinate, hence the sign change.
    appendNumber(descriptor, -face.descent() * toThousandths, 0);
    descriptor += " /CapHeight ";
    appendNumber(descriptor, face.capHeight() * toThousandths, 0);
    descriptor += " /StemV 80 /FontFile2 ";
    appendReference(descriptor, programId);
    descriptor += " >>";
    const int descriptorId = file.reserve();
    file.writeObject(descriptorId, descriptor);

    std::string cidFont = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont ";
    appendName(cidFont, baseFont);
    cidFont += " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
               " /FontDescriptor ";
    appendReference(cidFont, descriptorId);
    // The list starts at code 1 and runs on without gaps, which works because the advances are
    // stored in code order.
    cidFont += " /W [1 [";
    for (const int32_t advance : m_advances) {
        cidFont += ' ';
        appendNumber(cidFont, advance * toThousandths, 2);
    }
    cidFont += " ]] /CIDToGIDMap ";
    appendReference(cidFont, mapId);
    cidFont += " >>";
    const int cidFontId = file.reserve();
    file.writeObject(cidFontId, cidFont);

    std::string type0 = "<< /Type /Font /Subtype /Type0 /BaseFont ";
    appendName(type0, baseFont);
    // Identity-H uses the two-byte code itself as the CID, so one number selects the width, the
    // glyph and the ToUnicode entry.
    type0 += " /Encoding /Identity-H /DescendantFonts [";
    appendReference(type0, cidFontId);
    type0 += "] /ToUnicode ";
    appendReference(type0, toUnicodeId);
    type0 += " >>";
    // Written under the number given to the constructor, which pages may already refer to.
    file.writeObject(m_objectId, type0);
}

} // namespace report::pdf
