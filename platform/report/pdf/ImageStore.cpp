// Pictures recognised by a digest of their pixels (a header band asks for its logo anew on
// every page, so the same picture arrives as a new image each time) and written as 8-bit
// DeviceGray or DeviceRGB samples with an optional 8-bit soft mask.
#include "ImageStore.h"

#include "Syntax.h"

#include <QCryptographicHash>

namespace report::pdf {

namespace {

QByteArray digestOf(const QImage &image)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const int header[] = {image.width(), image.height(), int(image.format())};
    hash.addData(QByteArrayView(reinterpret_cast<const char *>(header), sizeof header));
    const qsizetype rowBytes = (qsizetype(image.width()) * image.depth() + 7) / 8;
    for (int y = 0; y < image.height(); ++y)
        hash.addData(
            QByteArrayView(reinterpret_cast<const char *>(image.constScanLine(y)), rowBytes));
    if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono ||
        image.format() == QImage::Format_MonoLSB) {
        const QList<QRgb> table = image.colorTable();
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(table.constData()),
                                    table.size() * qsizetype(sizeof(QRgb))));
    }
    return hash.result();
}

// The samples of `image` in one colour space, and its alpha when any pixel is not opaque.
struct Samples
{
    const char *colorSpace;
    std::string color;
    std::string alpha; // empty: opaque
};

Samples samplesOf(const QImage &image)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    const int w = rgba.width(), h = rgba.height();
    bool opaque = true, gray = true;
    for (int y = 0; y < h && (opaque || gray); ++y) {
        const uchar *p = rgba.constScanLine(y);
        for (int x = 0; x < w; ++x, p += 4) {
            opaque = opaque && p[3] == 255;
            gray = gray && p[0] == p[1] && p[1] == p[2];
        }
    }
    Samples s{gray ? "/DeviceGray" : "/DeviceRGB", {}, {}};
    s.color.reserve(size_t(w) * size_t(h) * (gray ? 1 : 3));
    if (!opaque)
        s.alpha.reserve(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const uchar *p = rgba.constScanLine(y);
        for (int x = 0; x < w; ++x, p += 4) {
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
    }
    return s;
}

std::string imageEntries(const QImage &image, const char *colorSpace)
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

const ImageStore::Entry &ImageStore::objectFor(const QImage &image, ObjectFile &file)
{
    // Comparing with the last picture costs a memory comparison; a digest reads every pixel
    // through a hash.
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
