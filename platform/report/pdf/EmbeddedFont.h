#pragma once

// One font of a PDF document: the characters its texts use, numbered in order of first use
// (the character codes of the content streams), and at the end of the document the font
// objects: the subset of the face with those glyphs (HarfBuzz), the widths, the map from codes
// to glyphs and the map from codes back to characters for copy and search.

#include "ObjectFile.h"
#include "report/FontFace.h"

#include <QStringView>
#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace report::pdf {

class EmbeddedFont
{
public:
    // `objectId`: the reserved number of the font's dictionary, which pages refer to.
    EmbeddedFont(std::shared_ptr<const FontFace> face, int objectId);

    const FontFace &face() const { return *m_face; }
    int objectId() const { return m_objectId; }

    // Appends the two-byte codes of `text` to `codes` and returns its advance in font units.
    // Line breaks and other control characters are drawn as blanks.
    long long encode(QStringView text, std::string &codes);

    // Writes the font's objects; the codes given out so far are all it holds.
    void write(ObjectFile &file) const;

private:
    struct Code
    {
        uint16_t code = 0; // 0: not given out yet
        int32_t advance = 0;
    };
    Code codeFor(char32_t character);

    std::shared_ptr<const FontFace> m_face;
    int m_objectId;
    std::array<Code, 0x250> m_latin{}; // Latin-1 and Latin Extended, looked up directly
    std::unordered_map<char32_t, Code> m_other;
    // By code (index 0 is code 1).
    std::vector<char32_t> m_characters;
    std::vector<unsigned> m_glyphs;
    std::vector<int32_t> m_advances;
};

} // namespace report::pdf
