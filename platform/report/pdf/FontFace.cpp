// Font files found through fontconfig and read with HarfBuzz; the metrics come from the file's
// own tables, read the way Qt reads them, so the PDF places text where the engine measured it.
#include "FontFace.h"

#include <QHash>
#include <QRawFont>
#include <cmath>
#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb.h>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace report::pdf {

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

// The head table identifies a font file (creation date, checksum adjustment).
QByteArray headTableOf(hb_face_t *face)
{
    return Table(face, "head").bytes();
}

struct Candidate
{
    QString file;
    int index = 0;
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
            FcChar8 *file = nullptr;
            int index = 0;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
                continue;
            FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
            const QString path = QString::fromUtf8(reinterpret_cast<const char *>(file));
            if (path.endsWith(QLatin1String(".ttf"), Qt::CaseInsensitive) ||
                path.endsWith(QLatin1String(".ttc"), Qt::CaseInsensitive) ||
                path.endsWith(QLatin1String(".otf"), Qt::CaseInsensitive))
                result.push_back({path, index});
        }
        FcFontSetDestroy(set);
    }
    FcPatternDestroy(pattern);
    return result;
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
    if (os2.present() && !(os2.s16(68) == 0 && os2.s16(70) == 0)) {
        const bool useTypoMetrics = os2.u16(62) & (1u << 7);
        if (useTypoMetrics) {
            m_ascent = os2.s16(68);
            m_descent = -os2.s16(70);
        } else if (!(os2.u16(74) == 0 && os2.u16(76) == 0)) {
            m_ascent = int(os2.u16(74));
            m_descent = int(os2.u16(76));
        }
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
    struct Key
    {
        QString family;
        bool bold, italic;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash
    {
        size_t operator()(const Key &k) const
        {
            return qHash(k.family) ^ (size_t(k.bold) << 1) ^ (size_t(k.italic) << 2);
        }
    };
    static std::unordered_map<Key, std::shared_ptr<const FontFace>, KeyHash> byStyle;
    static QHash<QString, std::shared_ptr<const FontFace>> byFile;

    const Key key{installedFamily(font.family), font.bold, font.italic};
    if (auto it = byStyle.find(key); it != byStyle.end())
        return it->second;

    // The header table of the face Qt loaded for the font tells its file among the candidates.
    QFont qfont = font.qFont();
    qfont.setUnderline(false);
    const QByteArray qtHead = QRawFont::fromFont(qfont).fontTable("head");
    const std::vector<Candidate> candidates = candidatesFor(key.family, font.bold, font.italic);
    std::shared_ptr<const FontFace> chosen;
    for (const Candidate &candidate : candidates) {
        const QString fileKey =
            candidate.file + QLatin1Char('#') + QString::number(candidate.index);
        std::shared_ptr<const FontFace> face = byFile.value(fileKey);
        if (!face) {
            try {
                face = std::make_shared<const FontFace>(candidate.file, candidate.index);
            } catch (const std::runtime_error &) {
                continue;
            }
            byFile.insert(fileKey, face);
        }
        if (!chosen)
            chosen = face; // fontconfig's best TrueType face, should Qt's not be among them
        if (!qtHead.isEmpty() && headTableOf(face->hbFace()) == qtHead) {
            chosen = face;
            break;
        }
    }
    if (!chosen)
        throw std::runtime_error("no TrueType font file for " + key.family.toStdString());
    byStyle.emplace(key, chosen);
    return chosen;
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

} // namespace report::pdf
