// Font files found where the font packages put them, or through fontconfig, and read with
// HarfBuzz; the metrics come from the file's own tables, read and rounded the way Qt reads and
// rounds them, so the layout measures and the PDF places text as Qt would draw it.
#include "FontFace.h"

#include <QFileInfo>
#include <QHash>
#include <cmath>
#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb.h>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace report {

namespace {

// The layout engine measures at this resolution (Fonts.cpp); Qt rounds pixel sizes there.
constexpr double measureDpi = 1200;

// A font table with big-endian readers that yield 0 past its end.
class Table
{
public:
    Table(hb_face_t *face, const char tag[4])
        : m_blob(hb_face_reference_table(face, HB_TAG(tag[0], tag[1], tag[2], tag[3])))
    {
        unsigned length = 0;
        m_data = reinterpret_cast<const unsigned char *>(hb_blob_get_data(m_blob, &length));
        m_size = length;
    }
    ~Table() { hb_blob_destroy(m_blob); }
    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;

    bool present() const { return m_size > 0; }
    unsigned u16(unsigned at) const
    {
        return at + 2 <= m_size ? unsigned(m_data[at] << 8 | m_data[at + 1]) : 0;
    }
    int s16(unsigned at) const { return int(int16_t(uint16_t(u16(at)))); }
    uint32_t u32(unsigned at) const { return uint32_t(u16(at)) << 16 | u16(at + 2); }
    QByteArray bytes() const { return QByteArray(reinterpret_cast<const char *>(m_data), m_size); }

private:
    hb_blob_t *m_blob;
    const unsigned char *m_data = nullptr;
    unsigned m_size = 0;
};

QString nameOf(hb_face_t *face, hb_ot_name_id_t id)
{
    char name[256];
    unsigned size = sizeof name;
    if (hb_ot_name_get_utf8(face, id, HB_LANGUAGE_INVALID, &size, name) == 0)
        return {};
    return QString::fromUtf8(name, int(size));
}

QByteArray postScriptNameOf(hb_face_t *face, const QString &file)
{
    char name[128];
    unsigned size = sizeof name;
    hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size, name);
    QByteArray result;
    for (unsigned i = 0; i < size; ++i) {
        const char c = name[i];
        if (c > 0x20 && c < 0x7F && c != '/' && c != '(' && c != ')' && c != '[' && c != ']' &&
            c != '<' && c != '>' && c != '{' && c != '}' && c != '%')
            result.append(c);
    }
    if (result.isEmpty())
        result = file.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0).toLatin1();
    return result;
}

struct Candidate
{
    QString file;
    int index = 0;
    QString family; // as fontconfig names the face
};

// The files fontconfig offers for a family in a weight and slant, best first.
std::vector<Candidate> candidatesFor(const QString &family, bool bold, bool italic)
{
    std::vector<Candidate> result;
    FcPattern *pattern = FcPatternCreate();
    const QByteArray familyUtf8 = family.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(familyUtf8.data()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult outcome = FcResultNoMatch;
    FcFontSet *set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &outcome);
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8 *file = nullptr, *name = nullptr;
            int index = 0;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
                continue;
            FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
            FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &name);
            const QString path = QString::fromUtf8(reinterpret_cast<const char *>(file));
            if (path.endsWith(QLatin1String(".ttf"), Qt::CaseInsensitive) ||
                path.endsWith(QLatin1String(".ttc"), Qt::CaseInsensitive) ||
                path.endsWith(QLatin1String(".otf"), Qt::CaseInsensitive))
                result.push_back(
                    {path, index,
                     name ? QString::fromUtf8(reinterpret_cast<const char *>(name)) : QString()});
        }
        FcFontSetDestroy(set);
    }
    FcPatternDestroy(pattern);
    return result;
}

// Where fonts-liberation and fonts-dejavu-core put the faces of the families the layouts name
// (Fonts.cpp), by style: regular, bold, italic, bold italic.
struct KnownFamily
{
    const char *family;
    const char *folder;
    const char *files[4];
};
constexpr KnownFamily knownFamilies[] = {
    {"Liberation Sans",
     "/usr/share/fonts/truetype/liberation/",
     {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf", "LiberationSans-Italic.ttf",
      "LiberationSans-BoldItalic.ttf"}},
    {"Liberation Serif",
     "/usr/share/fonts/truetype/liberation/",
     {"LiberationSerif-Regular.ttf", "LiberationSerif-Bold.ttf", "LiberationSerif-Italic.ttf",
      "LiberationSerif-BoldItalic.ttf"}},
    {"Liberation Mono",
     "/usr/share/fonts/truetype/liberation/",
     {"LiberationMono-Regular.ttf", "LiberationMono-Bold.ttf", "LiberationMono-Italic.ttf",
      "LiberationMono-BoldItalic.ttf"}},
    {"DejaVu Sans",
     "/usr/share/fonts/truetype/dejavu/",
     {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
      "DejaVuSans-BoldOblique.ttf"}},
    {"DejaVu Serif",
     "/usr/share/fonts/truetype/dejavu/",
     {"DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSerif-Italic.ttf",
      "DejaVuSerif-BoldItalic.ttf"}},
    {"DejaVu Sans Mono",
     "/usr/share/fonts/truetype/dejavu/",
     {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSansMono-Oblique.ttf",
      "DejaVuSansMono-BoldOblique.ttf"}},
};

struct StyleKey
{
    QString family;
    bool bold, italic;
    bool operator==(const StyleKey &) const = default;
};
struct StyleKeyHash
{
    size_t operator()(const StyleKey &k) const
    {
        return qHash(k.family) ^ (size_t(k.bold) << 1) ^ (size_t(k.italic) << 2);
    }
};

// Faces by file, so two styles that resolve to the same file share it.
std::shared_ptr<const FontFace> load(const QString &file, int index)
{
    static QHash<QString, std::shared_ptr<const FontFace>> byFile;
    const QString key = file + QLatin1Char('#') + QString::number(index);
    std::shared_ptr<const FontFace> face = byFile.value(key);
    if (!face) {
        try {
            face = std::make_shared<const FontFace>(file, index);
        } catch (const std::runtime_error &) {
            return nullptr;
        }
        byFile.insert(key, face);
    }
    return face;
}

// The face where its package installs it, when it is there and is what its name says.
std::shared_ptr<const FontFace> knownFace(const StyleKey &key)
{
    for (const KnownFamily &known : knownFamilies) {
        if (key.family.compare(QLatin1String(known.family), Qt::CaseInsensitive) != 0)
            continue;
        const QString file = QLatin1String(known.folder) +
                             QLatin1String(known.files[(key.bold ? 1 : 0) + (key.italic ? 2 : 0)]);
        if (!QFileInfo::exists(file))
            return nullptr;
        std::shared_ptr<const FontFace> face = load(file, 0);
        if (face && face->familyName().compare(key.family, Qt::CaseInsensitive) == 0 &&
            face->isBold() == key.bold && face->isItalic() == key.italic)
            return face;
        return nullptr;
    }
    return nullptr;
}

// fontconfig's best TrueType face for the style, when its family is the one asked for (or,
// with `anyFamily`, whatever family fontconfig offers instead).
std::shared_ptr<const FontFace> matchedFace(const StyleKey &key, bool anyFamily)
{
    for (const Candidate &candidate : candidatesFor(key.family, key.bold, key.italic)) {
        if (!anyFamily && candidate.family.compare(key.family, Qt::CaseInsensitive) != 0)
            continue;
        if (std::shared_ptr<const FontFace> face = load(candidate.file, candidate.index))
            return face;
    }
    return nullptr;
}

} // namespace

FontFace::FontFace(const QString &file, int index) : m_file(file)
{
    m_blob = hb_blob_create_from_file_or_fail(file.toLocal8Bit().constData());
    if (!m_blob)
        throw std::runtime_error("cannot read the font file " + file.toStdString());
    m_face = hb_face_create(m_blob, unsigned(index));
    m_font = hb_font_create(m_face);
    m_postScriptName = postScriptNameOf(m_face, file);
    m_familyName = nameOf(m_face, HB_OT_NAME_ID_TYPOGRAPHIC_FAMILY);
    if (m_familyName.isEmpty())
        m_familyName = nameOf(m_face, HB_OT_NAME_ID_FONT_FAMILY);

    const Table head(m_face, "head"), hhea(m_face, "hhea"), os2(m_face, "OS/2"),
        post(m_face, "post"), glyf(m_face, "glyf");
    // Embedded as FontFile2: TrueType outlines only (an OpenType font of CFF outlines would
    // need another font type).
    if (!head.present() || !hhea.present() || !glyf.present() ||
        hb_face_get_glyph_count(m_face) == 0)
        throw std::runtime_error("not a TrueType font: " + file.toStdString());
    m_unitsPerEm = int(head.u16(18));
    if (m_unitsPerEm <= 0)
        m_unitsPerEm = 1000;
    for (int i = 0; i < 4; ++i)
        m_bbox[i] = head.s16(36 + 2 * unsigned(i));

    // As Qt: the horizontal header, overridden by the OS/2 table when it has sensible values,
    // its typographic metrics only when the font asks for them.
    m_ascent = hhea.s16(4);
    m_descent = -hhea.s16(6);
    m_lineGap = hhea.s16(8);
    if (os2.present() && !(os2.s16(68) == 0 && os2.s16(70) == 0)) {
        const bool useTypoMetrics = os2.u16(62) & (1u << 7);
        if (useTypoMetrics) {
            m_ascent = os2.s16(68);
            m_descent = -os2.s16(70);
            m_lineGap = os2.s16(72);
        } else if (!(os2.u16(74) == 0 && os2.u16(76) == 0)) {
            m_ascent = int(os2.u16(74));
            m_descent = int(os2.u16(76));
        }
    }
    // The style: the OS/2 selection flags, else the header's.
    if (os2.present()) {
        m_italic = os2.u16(62) & 1u;
        m_bold = os2.u16(62) & (1u << 5);
    } else {
        m_bold = head.u16(44) & 1u;
        m_italic = head.u16(44) & 2u;
    }
    m_capHeight = os2.present() && os2.u16(0) >= 2 ? os2.s16(88) : m_ascent;
    if (m_capHeight <= 0)
        m_capHeight = m_ascent;
    // sFamilyClass 1-5 and 7 are the serif classes.
    const unsigned familyClass = os2.present() ? os2.u16(30) >> 8 : 0;
    m_serif = (familyClass >= 1 && familyClass <= 5) || familyClass == 7;
    if (post.present()) {
        m_italicAngle = int32_t(post.u32(4)) / 65536.0;
        m_underlinePosition = post.s16(8);
        m_underlineThickness = post.s16(10);
        m_fixedPitch = post.u32(12) != 0;
    }
    if (m_underlineThickness <= 0)
        m_underlineThickness = m_unitsPerEm / 20;
}

FontFace::~FontFace()
{
    hb_font_destroy(m_font);
    hb_face_destroy(m_face);
    hb_blob_destroy(m_blob);
}

std::shared_ptr<const FontFace> FontFace::forSpec(const FontSpec &font)
{
    static std::unordered_map<StyleKey, std::shared_ptr<const FontFace>, StyleKeyHash> byStyle;
    const StyleKey key{installedFamily(font.family), font.bold, font.italic};
    if (auto it = byStyle.find(key); it != byStyle.end())
        return it->second;
    std::shared_ptr<const FontFace> face = knownFace(key);
    if (!face)
        face = matchedFace(key, /*anyFamily=*/true);
    if (!face)
        throw std::runtime_error("no TrueType font file for " + key.family.toStdString());
    byStyle.emplace(key, face);
    return face;
}

bool FontFace::hasFamily(const QString &family)
{
    static QHash<QString, bool> installed;
    if (const auto it = installed.constFind(family); it != installed.constEnd())
        return *it;
    const StyleKey regular{family, false, false};
    const bool found = knownFace(regular) || matchedFace(regular, /*anyFamily=*/false);
    installed.insert(family, found);
    return found;
}

double FontFace::drawnPointSize(double pointSize)
{
    return std::round(pointSize * measureDpi / 72.0) * 72.0 / measureDpi;
}

unsigned FontFace::glyph(char32_t character) const
{
    hb_codepoint_t glyph = 0;
    if (!hb_font_get_nominal_glyph(m_font, character, &glyph))
        return 0;
    return glyph;
}

int FontFace::advance(unsigned glyph) const
{
    return int(hb_font_get_glyph_h_advance(m_font, glyph));
}

// --- ScaledFace ------------------------------------------------------------------------------

ScaledFace::ScaledFace(std::shared_ptr<const FontFace> face, double pointSize)
    : m_face(std::move(face)), m_pixelSize(int(std::lround(pointSize * measureDpi / 72.0)))
{
    // Qt sets the face's size in whole pixels; FreeType scales by the 16.16 ratio of that size
    // (in 1/64 pixel) to the units per em, rounded.
    const int64_t units = m_face->unitsPerEm();
    m_scale = (int64_t(m_pixelSize) * 64 * 65536 + units / 2) / units;
    // Qt rounds the line metrics of the file's tables to 1/64 pixel.
    const auto scaled = [&](int value) {
        return int64_t(std::llround(double(value) * m_pixelSize * 64 / double(units)));
    };
    m_ascent = scaled(m_face->ascent());
    m_descent = scaled(m_face->descent());
    m_leading = std::max<int64_t>(0, scaled(m_face->lineGap()));
    m_latin.fill(-1);
}

int64_t ScaledFace::advance(char32_t character) const
{
    if (character < 0x20 || character == 0x7F || character == 0x2028 || character == 0x2029)
        character = 0x20; // drawn as blanks
    if (character < m_latin.size()) {
        int32_t &cached = m_latin[character];
        if (cached < 0)
            cached = int32_t(advanceOf(character));
        return cached;
    }
    const auto it = m_other.find(character);
    if (it != m_other.end())
        return it->second;
    return m_other.emplace(character, advanceOf(character)).first->second;
}

int64_t ScaledFace::advanceOf(char32_t character) const
{
    // FreeType's linear advance of the unhinted glyph (16.16 pixels, rounded), which Qt cuts
    // down to 1/64 pixel.
    const int64_t units = m_face->advance(m_face->glyph(character));
    const int64_t linear = (units * m_scale + 32) / 64;
    return linear >> 10;
}

} // namespace report
