// Pages turned into PDF operators. Coordinates are points from the page's bottom-left corner,
// rounded to hundredths of a point (3.5 µm); text positions are written relative to the
// previous text in the same text object, as differences of those rounded values, so no error
// accumulates. Text is placed as Qt places it: the baseline at the box's top plus the face's
// ascent, aligned on the width of the whole text, blanks included.
#include "DocumentWriter.h"

#include "Syntax.h"
#include "report/Units.h"

#include <cmath>
#include <stdexcept>

namespace report::pdf {

namespace {

constexpr double pointsPerMm = pointsPerInch / mmPerInch;

// Whole hundredths make sums and differences exact: the 297 mm of an A4 page are 841.8898 points,
// held as 84189.
long long hundredths(double points)
{
    return std::llround(points * 100.0);
}

// A colour as the key of the graphics state: 0xRRGGBB (the alpha is not written).
int rgbOf(const Color &color)
{
    return int(color.rgb());
}

void appendColor(std::string &out, int rgb, bool stroke)
{
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    // Equal channels need only the one-number grey operator: 0x808080 writes 128 / 255 once
    // instead of three times. Upper-case operators set the stroke colour, lower-case ones the
    // fill.
    if (r == g && g == b) {
        appendNumber(out, r / 255.0, 3);
        out += stroke ? " G\n" : " g\n";
        return;
    }
    appendNumber(out, r / 255.0, 3);
    out += ' ';
    appendNumber(out, g / 255.0, 3);
    out += ' ';
    appendNumber(out, b / 255.0, 3);
    out += stroke ? " RG\n" : " rg\n";
}

} // namespace

// The operators of one page, with the graphics state they have set so far, so that a colour,
// font or line width is written only when it changes.
class PageContent
{
public:
    PageContent(DocumentWriter &writer, const Page &page, std::string &out)
        : m_writer(writer), m_out(out), m_pageHeight(hundredths(page.size.height() * pointsPerMm))
    {
        // Rectangle corners as Qt draws them.
        m_out += "2 j\n";
    }

    // Closes the text object that a final text leaves open; call it after the last item and before
    // the content is written to the file.
    void finish() { endText(); }

    // Successive texts share one text object until something else has to be drawn. Measuring comes
    // first, since both the alignment and the need for a clip depend on the width of the encoded
    // text.
    void operator()(const TextItem &item)
    {
        if (item.text.isEmpty() || item.color.alpha() == 0)
            return;
        const DocumentWriter::FontEntry &font = m_writer.fontFor(item.font);
        m_codes.clear();
        const long long advance = font.font->encode(item.text, m_codes);
        const FontFace &face = font.font->face();
        const double size = FontFace::drawnPointSize(item.font.pointSize);
        const double pointsPerUnit = size / face.unitsPerEm();
        // The advance is in the face's design units: with 1000 units per em and a size of 10
        // points, 5000 units are 50 points.
        const double width = double(advance) * pointsPerUnit;

        const double left = item.box.left() * pointsPerMm;
        const double right = item.box.right() * pointsPerMm;
        double x = left;
        if (item.align == HAlign::Right)
            x = right - width;
        else if (item.align == HAlign::Center)
            x = left + (right - left - width) / 2;
        const double baseline = item.box.top() * pointsPerMm + face.ascent() * pointsPerUnit;

        // A text that fits inside its box needs no clip path.
        constexpr double tolerance = 0.005; // points
        // Both sides count, as aligned text can also overflow on the left: 120 points of text
        // centred in a 100-point box start 10 points before it.
        const bool clip = item.clip && (x < left - tolerance || x + width > right + tolerance);
        State saved;
        if (clip) {
            // PDF allows neither q nor a clip path inside a text object.
            endText();
            // Q will bring back the graphics state that q saves here, so the record of it is saved
            // alongside.
            saved = m_state;
            m_out += "q ";
            appendHundredths(m_out, hundredths(left));
            m_out += " 0 ";
            appendHundredths(m_out, hundredths(right) - hundredths(left));
            m_out += ' ';
            // The clip spans the full height of the page: text is cut at the sides of its box, not
            // at its top or bottom.
            appendHundredths(m_out, m_pageHeight);
            m_out += " re W n\n";
        }

        beginText();
        const long long sizeKey = hundredths(size);
        if (m_state.font != font.font || m_state.fontSize != sizeKey) {
            appendName(m_out, font.name);
            m_out += ' ';
            appendHundredths(m_out, sizeKey);
            m_out += " Tf\n";
            m_state.font = font.font;
            m_state.fontSize = sizeKey;
        }
        setFill(rgbOf(item.color));
        // Item coordinates run down from the top, PDF's run up from the bottom: a baseline 100
        // points down an A4 page lies at 84189 - 10000 = 74189.
        const long long tx = hundredths(x), ty = m_pageHeight - hundredths(baseline);
        appendHundredths(m_out, tx - m_lineX);
        m_out += ' ';
        appendHundredths(m_out, ty - m_lineY);
        m_out += " Td ";
        m_lineX = tx;
        m_lineY = ty;
        appendLiteral(m_out, m_codes);
        m_out += " Tj\n";

        // The underline is a filled rectangle, a path, and so cannot stand inside the text object.
        // It takes the fill colour the text has just set and is drawn before Q, so the text's clip
        // cuts it as well.
        if (item.font.underline) {
            endText();
            const double thickness = face.underlineThickness() * pointsPerUnit;
            // The baseline is still measured downwards here, so subtracting puts a negative
            // underline position below it.
            const double centre = baseline - face.underlinePosition() * pointsPerUnit;
            fillRect(hundredths(x), m_pageHeight - hundredths(centre + thickness / 2),
                     hundredths(width), hundredths(thickness));
        }
        if (clip) {
            endText();
            m_out += "Q\n";
            // Without this, a colour or font set inside the clip would count as still in force,
            // and the next item needing it would not write it.
            m_state = saved;
        }
    }

    void operator()(const LineItem &item)
    {
        if (item.color.alpha() == 0)
            return;
        endText();
        // The stroke settings come before the path, because PDF accepts no colour or line width
        // operator between a path's first point and its painting.
        setStroke(rgbOf(item.color), hundredths(item.weightPoints));
        appendPoint(item.from);
        m_out += " m ";
        appendPoint(item.to);
        m_out += " l S\n";
    }

    void operator()(const RectItem &item)
    {
        const bool fill = item.fill.isValid() && item.fill.alpha() > 0;
        const bool outline =
            item.outline.isValid() && item.outline.alpha() > 0 && item.outlinePoints > 0;
        if (!fill && !outline)
            return;
        endText();
        if (fill)
            setFill(rgbOf(item.fill));
        if (outline)
            setStroke(rgbOf(item.outline), hundredths(item.outlinePoints));
        appendBox(item.box);
        // One path serves for both: B fills it and then strokes it, so the outline lies over the
        // fill.
        m_out += fill && outline ? " re B\n" : fill ? " re f\n" : " re S\n";
    }

    void operator()(const ImageItem &item)
    {
        if (item.image.isNull() || item.box.width() <= 0 || item.box.height() <= 0)
            return;
        // An image occupies the unit square, so the matrix scales it to the box's width and height
        // and moves it to the bottom-left corner. Only the matrix changes between q and Q, so the
        // recorded state needs no saving.
        endText();
        const ImageStore::Entry &image = m_writer.m_images.objectFor(item.image, m_writer.m_file);
        m_out += "q ";
        appendHundredths(m_out, hundredths(item.box.width() * pointsPerMm));
        m_out += " 0 0 ";
        appendHundredths(m_out, hundredths(item.box.height() * pointsPerMm));
        m_out += ' ';
        appendHundredths(m_out, hundredths(item.box.left() * pointsPerMm));
        m_out += ' ';
        appendHundredths(m_out, m_pageHeight - hundredths(item.box.bottom() * pointsPerMm));
        m_out += " cm ";
        appendName(m_out, image.name);
        m_out += " Do Q\n";
    }

private:
    // The defaults match the state in which PDF starts each page, a line width of 1 point
    // included, so a PageContent serves one page only. No font is set at the start, hence the null
    // pointer, which makes the first text write its font.
    struct State
    {
        int fill = 0;   // black, the initial colour
        int stroke = 0; // black
        long long lineWidth = 100;
        const EmbeddedFont *font = nullptr;
        long long fontSize = 0;
    };

    void beginText()
    {
        if (m_inText)
            return;
        m_out += "BT\n";
        m_inText = true;
        // BT returns the text position to the origin, so the first Td after it carries full
        // coordinates.
        m_lineX = 0;
        m_lineY = 0;
    }
    // Does nothing when no text object is open, so it can precede each path or image without a
    // check.
    void endText()
    {
        if (!m_inText)
            return;
        m_out += "ET\n";
        m_inText = false;
    }
    void setFill(int rgb)
    {
        if (m_state.fill == rgb)
            return;
        appendColor(m_out, rgb, false);
        m_state.fill = rgb;
    }
    void setStroke(int rgb, long long width)
    {
        if (m_state.stroke != rgb) {
            appendColor(m_out, rgb, true);
            m_state.stroke = rgb;
        }
        if (m_state.lineWidth != width) {
            appendHundredths(m_out, width);
            m_out += " w\n";
            m_state.lineWidth = width;
        }
    }
    void appendPoint(const QPointF &mm)
    {
        appendHundredths(m_out, hundredths(mm.x() * pointsPerMm));
        m_out += ' ';
        appendHundredths(m_out, m_pageHeight - hundredths(mm.y() * pointsPerMm));
    }
    // x y width height of a box, y at its bottom; the corners are rounded, not the sizes.
    void appendBox(const QRectF &mm)
    {
        const long long left = hundredths(mm.left() * pointsPerMm);
        const long long right = hundredths(mm.right() * pointsPerMm);
        const long long top = m_pageHeight - hundredths(mm.top() * pointsPerMm);
        const long long bottom = m_pageHeight - hundredths(mm.bottom() * pointsPerMm);
        appendHundredths(m_out, left);
        m_out += ' ';
        appendHundredths(m_out, bottom);
        m_out += ' ';
        // Sizes taken from rounded corners keep touching boxes touching: edges at 0, 10.004 and
        // 20.008 points become 0, 1000 and 2001 hundredths, so the second box is 1001 wide.
        appendHundredths(m_out, right - left);
        m_out += ' ';
        appendHundredths(m_out, top - bottom);
    }
    // Takes hundredths already measured from the bottom of the page, y being the lower edge, and
    // paints with the fill colour in force.
    void fillRect(long long x, long long y, long long width, long long height)
    {
        appendHundredths(m_out, x);
        m_out += ' ';
        appendHundredths(m_out, y);
        m_out += ' ';
        appendHundredths(m_out, width);
        m_out += ' ';
        appendHundredths(m_out, height);
        m_out += " re f\n";
    }

    DocumentWriter &m_writer;
    std::string &m_out;
    long long m_pageHeight;
    State m_state;
    bool m_inText = false;
    long long m_lineX = 0, m_lineY = 0; // start of the current text line, inside BT
    // Kept between texts only to reuse its memory; each text clears it first.
    std::string m_codes;
};

size_t DocumentWriter::FontKeyHash::operator()(const FontKey &key) const
{
    // The flags land on different bits, so the four styles of a family get different hashes.
    return qHash(key.family) ^ (size_t(key.bold) << 1) ^ (size_t(key.italic) << 2);
}

DocumentWriter::DocumentWriter(Sink sink, const DocumentInfo &info) : m_file(std::move(sink))
{
    // These numbers are reserved first because objects refer to one another before they exist:
    // each page names its parent and the resources, which finish() writes last.
    m_catalogId = m_file.reserve();
    m_pagesId = m_file.reserve();
    m_resourcesId = m_file.reserve();
    m_infoId = m_file.reserve();

    std::string catalog = "<< /Type /Catalog /Pages ";
    appendReference(catalog, m_pagesId);
    catalog += " >>";
    m_file.writeObject(m_catalogId, catalog);

    std::string dictionary = "<<";
    const std::pair<const char *, const QString *> texts[] = {
        {"Title", &info.title}, {"Author", &info.author}, {"Creator", &info.creator}};
    for (const auto &[key, value] : texts) {
        if (value->isEmpty())
            continue;
        dictionary += " /";
        dictionary += key;
        dictionary += ' ';
        appendTextString(dictionary, *value);
    }
    if (info.created.isValid())
        dictionary += " /CreationDate (" + dateString(info.created) + ")";
    dictionary += " >>";
    m_file.writeObject(m_infoId, dictionary);
}

DocumentWriter::~DocumentWriter() = default;

void DocumentWriter::addFont(const FontSpec &font, std::shared_ptr<const FontFace> face)
{
    // The size is not part of the key, so one face serves all sizes. A second face for the same
    // key is ignored, as emplace() keeps the first.
    m_faces.emplace(FontKey{font.family, font.bold, font.italic}, std::move(face));
}

bool DocumentWriter::knowsFont(const FontSpec &font) const
{
    return m_faces.count(FontKey{font.family, font.bold, font.italic}) > 0;
}

const DocumentWriter::FontEntry &DocumentWriter::fontFor(const FontSpec &font)
{
    const auto face = m_faces.find(FontKey{font.family, font.bold, font.italic});
    if (face == m_faces.end())
        throw std::logic_error("a page uses a font the PDF writer was not given");
    // Looked up by face, not by key, so that two specifications sharing a face share one embedded
    // font.
    auto it = m_fontsByFace.find(face->second.get());
    if (it == m_fontsByFace.end()) {
        m_fonts.push_back(std::make_unique<EmbeddedFont>(face->second, m_file.reserve()));
        // The font is already in the list, so the first is named F1. finish() rebuilds the names
        // from the positions, so the list must keep its order.
        it = m_fontsByFace
                 .emplace(face->second.get(),
                          FontEntry{m_fonts.back().get(), resourceName('F', m_fonts.size())})
                 .first;
    }
    return it->second;
}

void DocumentWriter::writePage(const Page &page)
{
    // The operators gather in memory because the file is in use meanwhile: a font seen for the
    // first time reserves an object number there.
    m_content.clear();
    PageContent content(*this, page, m_content);
    for (const Primitive &item : page.items)
        std::visit(content, item);
    content.finish();

    const int contentId = m_file.reserve();
    m_file.writeFlateStream(contentId, {}, m_content);

    const int pageId = m_file.reserve();
    std::string dictionary = "<< /Type /Page /Parent ";
    appendReference(dictionary, m_pagesId);
    dictionary += " /MediaBox [0 0 ";
    appendHundredths(dictionary, hundredths(page.size.width() * pointsPerMm));
    dictionary += ' ';
    // Rounded exactly as PageContent rounds the page height, so that 0 mm falls on the top edge of
    // the paper.
    appendHundredths(dictionary, hundredths(page.size.height() * pointsPerMm));
    dictionary += "] /Resources ";
    appendReference(dictionary, m_resourcesId);
    dictionary += " /Contents ";
    appendReference(dictionary, contentId);
    dictionary += " >>";
    m_file.writeObject(pageId, dictionary);
    // The order of this list is the order of the pages in the document.
    m_pageIds.push_back(pageId);
}

void DocumentWriter::finish(const QSizeF &blankPaper)
{
    // A report that gave no pages still yields a document with one empty page. This comes before
    // the page list is written, so the blank page is counted.
    if (m_pageIds.empty()) {
        Page blank;
        blank.size = blankPaper;
        writePage(blank);
    }
    // Fonts wait until no page can encode text with them any more; the pages so far refer to them
    // only by resource name.
    for (const auto &font : m_fonts)
        font->write(m_file);

    std::string resources = "<<";
    if (!m_fonts.empty()) {
        resources += " /Font <<";
        for (size_t i = 0; i < m_fonts.size(); ++i) {
            resources += ' ';
            appendName(resources, resourceName('F', i + 1));
            resources += ' ';
            appendReference(resources, m_fonts[i]->objectId());
        }
        resources += " >>";
    }
    if (!m_images.entries().empty()) {
        resources += " /XObject <<";
        for (const ImageStore::Entry &image : m_images.entries()) {
            resources += ' ';
            appendName(resources, image.name);
            resources += ' ';
            appendReference(resources, image.objectId);
        }
        resources += " >>";
    }
    resources += " >>";
    // One dictionary serves all pages, so it can be written only when the fonts and images of the
    // whole document are known.
    m_file.writeObject(m_resourcesId, resources);

    std::string pages = "<< /Type /Pages /Kids [";
    for (const int id : m_pageIds) {
        pages += ' ';
        appendReference(pages, id);
    }
    pages += " ] /Count ";
    appendInt(pages, static_cast<long long>(m_pageIds.size()));
    pages += " >>";
    m_file.writeObject(m_pagesId, pages);

    m_file.finish(m_catalogId, m_infoId);
}

} // namespace report::pdf
