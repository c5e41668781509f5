#pragma once

// A TrueType font file as the PDF writer reads it: the file Qt draws a layout font with, its
// character map, advances and the metrics the document needs. A face never changes once
// loaded, so the writer's thread may read it while the layout goes on.

#include "report/Fonts.h"

#include <QByteArray>
#include <QString>
#include <memory>

struct hb_blob_t;
struct hb_face_t;
struct hb_font_t;

namespace report::pdf {

class FontFace
{
public:
    // Loads face `index` of a font file; throws std::runtime_error when it cannot be read.
    FontFace(const QString &file, int index);
    ~FontFace();
    FontFace(const FontFace &) = delete;
    FontFace &operator=(const FontFace &) = delete;

    // The face Qt draws `font` with: the installed family that stands in for the layout's,
    // in its weight and slant, chosen among the files fontconfig offers as the one whose
    // header table is the one Qt loaded. Faces are shared between specs of the same file.
    // Not thread-safe: called where the layout runs.
    static std::shared_ptr<const FontFace> forSpec(const FontSpec &font);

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
    int capHeight() const { return m_capHeight; }
    int bbox(int i) const { return m_bbox[i]; } // xMin, yMin, xMax, yMax
    double italicAngle() const { return m_italicAngle; }
    int underlinePosition() const { return m_underlinePosition; } // below the baseline: < 0
    int underlineThickness() const { return m_underlineThickness; }
    bool isFixedPitch() const { return m_fixedPitch; }
    bool isSerif() const { return m_serif; }

private:
    QString m_file;
    QByteArray m_postScriptName;
    hb_blob_t *m_blob = nullptr;
    hb_face_t *m_face = nullptr;
    hb_font_t *m_font = nullptr;
    int m_unitsPerEm = 1000;
    int m_ascent = 0, m_descent = 0, m_capHeight = 0;
    int m_bbox[4] = {};
    double m_italicAngle = 0;
    int m_underlinePosition = 0, m_underlineThickness = 0;
    bool m_fixedPitch = false, m_serif = false;
};

} // namespace report::pdf
