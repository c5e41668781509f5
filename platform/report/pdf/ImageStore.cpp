// Pictures recognised by a digest of their pixels (a header band asks for its logo anew on
// every page, so the same picture arrives as a new image each time) and written as 8-bit
// DeviceGray or DeviceRGB samples with an optional 8-bit soft mask.
#include "ImageStore.h"

#include "Syntax.h"

#include <QCryptographicHash>

namespace report::pdf {

namespace {

QByteArray digestOf(const Picture &image)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const int header[] = {image.width(), image.height()};
    hash.addData(QByteArrayView(reinterpret_cast<const char *>(header), sizeof header));
    hash.addData(QByteArrayView(reinterpret_cast<const char *>(image.pixels()),
                                qsizetype(image.byteCount())));
    return hash.result();
}

// The samples of `image` in one colour space, and its alpha when any pixel is not opaque.
struct Samples
{
    const char *colorSpace;
    std::string color;
    std::string alpha; // empty: opaque
};

Samples samplesOf(const Picture &image)
{
    const size_t pixels = size_t(image.width()) * size_t(image.height());
    const uint8_t *const rgba = image.pixels();
    bool opaque = true, gray = true;
    for (const uint8_t *p = rgba; p != rgba + 4 * pixels && (opaque || gray); p += 4) {
        opaque = opaque && p[3] == 255;
        gray = gray && p[0] == p[1] && p[1] == p[2];
    }
    Samples s{gray ? "/DeviceGray" : "/DeviceRGB", {}, {}};
    s.color.reserve(pixels * (gray ? 1 : 3));
    if (!opaque)
        s.alpha.reserve(pixels);
    for (const uint8_t *p = rgba; p != rgba + 4 * pixels; p += 4) {
        if (gray) {
            s.color.push_back(char(p[0]));
        } else {
            s.color.push_back(char(p[0]));
            s.color.push_back(char(p[1]));
            s.color.push_back(char(p[2]));
        }
        if (!opaque)
            s.alpha.push_back(char(p[3]));
    }
    return s;
}

std::string imageEntries(const Picture &image, const char *colorSpace)
{
    std::string entries = "/Type /XObject /Subtype /Image /Width ";
    appendInt(entries, image.width());
    entries += " /Height ";
    appendInt(entries, image.height());
    entries += " /ColorSpace ";
    entries += colorSpace;
    entries += " /BitsPerComponent 8";
    return entries;
}

} // namespace

const ImageStore::Entry &ImageStore::objectFor(const Picture &image, ObjectFile &file)
{
    // Comparing with the last picture costs a memory comparison (nothing when both share their
    // pixels); a digest reads every pixel through a hash.
    if (!m_last.isNull() && image == m_last)
        return m_entries[m_lastEntry];
    const QByteArray digest = digestOf(image);
    if (const auto it = m_byDigest.constFind(digest); it != m_byDigest.constEnd()) {
        m_last = image;
        m_lastEntry = *it;
        return m_entries[*it];
    }

    const Samples samples = samplesOf(image);
    int maskId = 0;
    if (!samples.alpha.empty()) {
        maskId = file.reserve();
        file.writeFlateStream(maskId, imageEntries(image, "/DeviceGray"), samples.alpha);
    }
    std::string entries = imageEntries(image, samples.colorSpace);
    if (maskId) {
        entries += " /SMask ";
        appendReference(entries, maskId);
    }
    Entry entry;
    entry.objectId = file.reserve();
    file.writeFlateStream(entry.objectId, entries, samples.color);
    entry.name = resourceName('I', m_entries.size() + 1);
    m_byDigest.insert(digest, m_entries.size());
    m_entries.push_back(std::move(entry));
    m_last = image;
    m_lastEntry = m_entries.size() - 1;
    return m_entries.back();
}

} // namespace report::pdf
