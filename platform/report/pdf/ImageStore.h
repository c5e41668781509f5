#pragma once

// The pictures of a PDF document: each distinct picture is written once, as an image object
// (Flate-compressed samples, its transparency as a soft mask), when a page first shows it;
// every later page that shows the same pixels refers to that object. A digest of each picture
// is kept, and the last picture shown, which a page header usually shows again.

#include "ObjectFile.h"
#include "report/Picture.h"

#include <QByteArray>
#include <QHash>
#include <vector>

namespace report::pdf {

class ImageStore
{
public:
    struct Entry
    {
        int objectId = 0;
        std::string name; // resource name, "I1", "I2"...
    };

    // The object that shows `image` (not null), written into `file` on first sight.
    const Entry &objectFor(const Picture &image, ObjectFile &file);
    const std::vector<Entry> &entries() const { return m_entries; }

private:
    QHash<QByteArray, size_t> m_byDigest; // digest of the pixels → index in m_entries
    std::vector<Entry> m_entries;
    Picture m_last; // shares the pixels of the last picture shown
    size_t m_lastEntry = 0;
};

} // namespace report::pdf
