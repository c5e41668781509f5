#pragma once

// A TrueType font file as the layout measures with it and the PDF writer embeds it: its
// character map, advances and the metrics the document needs, read with HarfBuzz. A face never
// changes once loaded, so the PDF writer's thread may read it while the layout goes on.

#include "Fonts.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <memory>
#include <unordered_map>

struct hb_blob_t;
struct hb_face_t;
struct hb_font_t;

namespace report {

class FontFace
{
public:
    // Loads face `index` of a font file; throws std::runtime_error when it cannot be read.
    FontFace(const QString &file, int index);
    ~FontFace();
    FontFace(const FontFace &) = delete;
    FontFace &operator=(const FontFace &) = delete;

    // The face of `font`: the installed family that stands in for the layout's, in its weight
    // and slant. The faces of the families the layouts name are looked for first where the
    // Debian font packages install them (their names checked in the file), so that a run does
    // not scan the system's fonts; any other face, or one not found there, is fontconfig's best
    // match. Faces are shared between specs of the same file. Throws std::runtime_error when no
    // TrueType face is found. Not thread-safe: called where the layout runs.
    static std::shared_ptr<const FontFace> forSpec(const FontSpec &font);
    // Whether a face of `family` (an installed family name) is installed.
    static bool hasFamily(const QString &family);

    // The point size Qt draws `pointSize` at: the engine measures text at 1200 dpi, where the
    // font's pixel size is rounded to a whole pixel (8 pt is drawn at 7.98 pt).
    static double drawnPointSize(double pointSize);

    const QString &file() const { return m_file; }
    const QByteArray &postScriptName() const { return m_postScriptName; }
    hb_face_t *hbFace() const { return m_face; }

    // The glyph of a character, 0 (the missing glyph) when the face has none.
    unsigned glyph(char32_t character) const;
    // Horizontal advance in font units.
    int advance(unsigned glyph) const;

    // Metrics in font units.
    int unitsPerEm() const { return m_unitsPerEm; }
    int ascent() const { return m_ascent; } // top of a text box to its baseline, as Qt places it
    int descent() const { return m_descent; }
    int lineGap() const { return m_lineGap; } // the leading Qt adds between lines
    int capHeight() const { return m_capHeight; }
    int bbox(int i) const { return m_bbox[i]; } // xMin, yMin, xMax, yMax
    double italicAngle() const { return m_italicAngle; }
    int underlinePosition() const { return m_underlinePosition; } // below the baseline: < 0
    int underlineThickness() const { return m_underlineThickness; }
    bool isFixedPitch() const { return m_fixedPitch; }
    bool isSerif() const { return m_serif; }
    bool isBold() const { return m_bold; }
    bool isItalic() const { return m_italic; }
    const QString &familyName() const { return m_familyName; }

private:
    QString m_file;
    QByteArray m_postScriptName;
    QString m_familyName;
    hb_blob_t *m_blob = nullptr;
    hb_face_t *m_face = nullptr;
    hb_font_t *m_font = nullptr;
    int m_unitsPerEm = 1000;
    int m_ascent = 0, m_descent = 0, m_lineGap = 0, m_capHeight = 0;
    int m_bbox[4] = {};
    double m_italicAngle = 0;
    int m_underlinePosition = 0, m_underlineThickness = 0;
    bool m_fixedPitch = false, m_serif = false, m_bold = false, m_italic = false;
};

// A face at one pixel size of the measuring resolution (1200 dpi): advances and line metrics in
// 1/64 pixel, rounded as Qt's font engine rounds them for unhinted text, so the layout measures
// exactly what Qt draws. Advances are looked up once per character.
class ScaledFace
{
public:
    ScaledFace(std::shared_ptr<const FontFace> face, double pointSize);

    const FontFace &face() const { return *m_face; }
    int pixelSize() const { return m_pixelSize; }
    // The advance of a character; control characters advance as a blank, as they are drawn.
    int64_t advance(char32_t character) const;
    int64_t ascent() const { return m_ascent; }
    int64_t descent() const { return m_descent; }
    int64_t leading() const { return m_leading; }
    int64_t lineSpacing() const { return m_ascent + m_descent + m_leading; }

private:
    int64_t advanceOf(char32_t character) const;

    std::shared_ptr<const FontFace> m_face;
    int m_pixelSize;
    int64_t m_scale; // 16.16 pixels per font unit, times 64, as FreeType computes it
    int64_t m_ascent, m_descent, m_leading;
    mutable std::array<int32_t, 0x250> m_latin; // -1: not looked up yet
    mutable std::unordered_map<char32_t, int64_t> m_other;
};

} // namespace report
