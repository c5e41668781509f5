#pragma once

// A PDF document written page by page from laid-out pages: each page's content stream (text
// through the embedded fonts, lines and rectangles as paths, pictures as shared image objects)
// is compressed and written as soon as the page arrives; the fonts, the resources and the page
// tree follow at the end. What is kept between pages: object offsets, the characters each font
// has used, a digest per picture and the page object numbers.

#include "EmbeddedFont.h"
#include "ImageStore.h"
#include "ObjectFile.h"
#include "report/PageModel.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <unordered_map>
#include <vector>

namespace report::pdf {

struct DocumentInfo
{
    QString title;
    QString author;
    QString creator;
    QDateTime created;
};

class DocumentWriter
{
public:
    DocumentWriter(Sink sink, const DocumentInfo &info);
    ~DocumentWriter();
    DocumentWriter(const DocumentWriter &) = delete;
    DocumentWriter &operator=(const DocumentWriter &) = delete;

    // The face that draws `font`; every font of a page must be known before the page is
    // written.
    void addFont(const FontSpec &font, std::shared_ptr<const FontFace> face);
    bool knowsFont(const FontSpec &font) const;

    void writePage(const Page &page);
    // Writes the fonts, the page tree and the cross-reference table. A document without pages
    // gets one blank page of `blankPaper` (mm), so that it opens.
    void finish(const QSizeF &blankPaper = QSizeF(210, 297));

    int pageCount() const { return int(m_pageIds.size()); }

private:
    friend class PageContent;
    struct FontKey
    {
        QString family;
        bool bold, italic;
        bool operator==(const FontKey &) const = default;
    };
    struct FontKeyHash
    {
        size_t operator()(const FontKey &key) const;
    };
    struct FontEntry
    {
        EmbeddedFont *font; // owned by m_fonts
        std::string name;   // resource name, "F1", "F2"...
    };
    const FontEntry &fontFor(const FontSpec &font);

    ObjectFile m_file;
    int m_catalogId, m_pagesId, m_resourcesId, m_infoId;
    std::unordered_map<FontKey, std::shared_ptr<const FontFace>, FontKeyHash> m_faces;
    std::unordered_map<const FontFace *, FontEntry> m_fontsByFace;
    std::vector<std::unique_ptr<EmbeddedFont>> m_fonts; // in order of first use
    ImageStore m_images;
    std::vector<int> m_pageIds;
    std::string m_content; // the page being written, reused
};

} // namespace report::pdf
