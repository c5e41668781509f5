// Reading a written xlsx package back: the zip's directory, every part inflated and checked,
// every XML part parsed to its end.
#include "PackageCheck.h"

#include <QFile>
#include <QSet>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

namespace xlsx {

namespace {

// Takes a zip's central directory as the statement of what the file should hold and tests the
// bytes against it. packageProblem gets the entries from directory, then passes them one by one to
// checkPart, which feeds the same stretches of unpacked bytes to a running checksum, a byte count
// and, for XML, a MarkupCheck. Failures below packageProblem travel as a thrown Problem, whose
// text becomes the returned answer, so the first fault found ends the check. The QFile and its
// read position are shared, so a helper seeks before it reads.
constexpr quint32 kEndOfDirectory = 0x06054b50;
constexpr quint32 kDirectoryEntry = 0x02014b50;
constexpr quint32 kLocalHeader = 0x04034b50;
// Bounds both a single read and the inflate buffer, so a large part is never held whole, and each
// length passed to zlib fits its uInt.
constexpr qint64 kChunk = 256 * 1024;

// Zip numbers are little-endian: the bytes 50 4b 05 06 give 0x06054b50. Going through unsigned
// char keeps bytes from 0x80 up from being sign-extended into the higher ones.
quint32 le32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}

quint16 le16(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint16(u[0] | u[1] << 8);
}

struct Part
{
    QString name;
    quint16 method = 0;
    quint32 crc = 0;
    quint64 compressed = 0;
    quint64 size = 0;
    quint64 offset = 0;
};

// The text speaks of the package as "it", since callers put it inside a sentence of their own.
class Problem
{
public:
    explicit Problem(QString text) : text(std::move(text)) {}
    QString text;
};

// Returns exactly length bytes or throws, so callers may index up to that length without another
// check.
QByteArray readAt(QFile &file, qint64 offset, qint64 length)
{
    if (!file.seek(offset))
        throw Problem(QStringLiteral("it cannot be read back"));
    const QByteArray bytes = file.read(length);
    if (bytes.size() != length)
        throw Problem(QStringLiteral("it is shorter than its own directory says"));
    return bytes;
}

std::vector<Part> directory(QFile &file)
{
    const qint64 size = file.size();
    // The end record sits in the last 22 bytes plus at most a 64 kB comment.
    const qint64 tailLength = std::min<qint64>(size, 22 + 65535);
    const QByteArray tail = readAt(file, size - tailLength, tailLength);
    qsizetype end = -1;
    // Searches backwards, so the signature nearest the file's end wins. Starting 22 bytes before
    // the end keeps the fixed fields read below inside tail; a file shorter than 22 bytes never
    // enters the loop and is reported as no zip.
    for (qsizetype i = tail.size() - 22; i >= 0 && end < 0; --i)
        if (le32(tail.constData() + i) == kEndOfDirectory)
            end = i;
    if (end < 0)
        throw Problem(QStringLiteral("it is no zip file"));
    const char *e = tail.constData() + end;
    const quint16 count = le16(e + 10);
    const quint32 length = le32(e + 12);
    const quint32 start = le32(e + 16);
    // The sum is made in 64 bits: in 32 bits a start of 0xFFFFFFF0 and a length of 0x20 would wrap
    // to 0x10 and pass.
    if (qint64(start) + length > size)
        throw Problem(QStringLiteral("its directory lies beyond its end"));
    const QByteArray bytes = readAt(file, start, length);

    std::vector<Part> parts;
    qsizetype at = 0;
    for (int i = 0; i < count; ++i) {
        // The 46 fixed bytes must be there before any field is read; the name that follows them
        // has its own check once its length is known.
        if (at + 46 > bytes.size() || le32(bytes.constData() + at) != kDirectoryEntry)
            throw Problem(QStringLiteral("its directory is damaged"));
        const char *d = bytes.constData() + at;
        Part part;
        part.method = le16(d + 10);
        part.crc = le32(d + 16);
        part.compressed = le32(d + 20);
        part.size = le32(d + 24);
        const quint16 nameLength = le16(d + 28);
        const quint16 extraLength = le16(d + 30);
        const quint16 commentLength = le16(d + 32);
        part.offset = le32(d + 42);
        if (at + 46 + nameLength > bytes.size())
            throw Problem(QStringLiteral("its directory is damaged"));
        part.name = QString::fromUtf8(d + 46, nameLength);
        parts.push_back(part);
        // Entries vary in length: a 19-byte name with no extra field or comment puts the next
        // entry 65 bytes on. A step past the end is caught by the check at the top of the next
        // round.
        at += 46 + nameLength + extraLength + commentLength;
    }
    return parts;
}

bool isXml(const QString &name)
{
    return name.endsWith(QLatin1String(".xml")) || name.endsWith(QLatin1String(".rels"));
}

// Follows an XML part's markup as its bytes come: every element closed in order, the root closed
// at the very end with nothing but blanks after it. A part the library wrote short (its end lost)
// or with a piece missing inside breaks this. Much faster than a full XML parser, which a year's
// worksheet of tens of megabytes would wait for; the contents of texts are not looked at.
class MarkupCheck
{
public:
    // State lives in the members, so a tag may be split between calls: "<sheetD" followed by
    // "ata>" still yields the tag sheetData.
    void add(const char *data, qint64 length)
    {
        const char *p = data;
        const char *const end = data + length;
        while (p < end && !m_broken) {
            if (!m_inTag) {
                const char *lt = static_cast<const char *>(std::memchr(p, '<', size_t(end - p)));
                const char *textEnd = lt ? lt : end;
                // With no element open, the text lies before or after the root, where only blanks
                // may stand.
                if (m_open.empty())
                    for (const char *c = p; c < textEnd && !m_broken; ++c)
                        m_broken = !std::isspace(static_cast<unsigned char>(*c));
                if (!lt)
                    return;
                p = lt + 1;
                m_inTag = true;
                m_tag.clear();
                m_quote = 0;
                continue;
            }
            const char c = *p++;
            // Inside quotes a '>' is plain text, so the tag in <a b="x>y"> ends at the second one.
            if (m_quote) {
                if (c == m_quote)
                    m_quote = 0;
            } else if (c == '"' || c == '\'') {
                m_quote = c;
            } else if (c == '>') {
                m_inTag = false;
                closeTag();
                continue;
            }
            m_tag.push_back(c);
        }
    }
    // An empty part fails here too, since no root was ever closed.
    bool complete() const { return !m_broken && !m_inTag && m_rootClosed && m_open.empty(); }

private:
    void closeTag()
    {
        // Also keeps front() and back() below from being called on an empty string.
        if (m_tag.empty()) {
            m_broken = true;
            return;
        }
        if (m_tag.front() == '?' || m_tag.front() == '!')
            return; // a declaration, a processing instruction, a comment
        if (m_rootClosed) {
            m_broken = true; // a second root
            return;
        }
        const bool closing = m_tag.front() == '/';
        // The quotes are kept in m_tag, so <a b="x/"> ends in a quote and counts as an opening
        // tag, while <c r="A1"/> ends in a slash and is never pushed.
        const bool empty = !closing && m_tag.back() == '/';
        const size_t from = closing ? 1 : 0;
        size_t to = from;
        while (to < m_tag.size() && !std::isspace(static_cast<unsigned char>(m_tag[to])) &&
               m_tag[to] != '/')
            ++to;
        const std::string name = m_tag.substr(from, to - from);
        if (name.empty()) {
            m_broken = true;
        } else if (closing) {
            // Only the innermost open element may close: in <a><b></a> the last one open is b, so
            // the part is broken.
            m_broken = m_open.empty() || m_open.back() != name;
            if (!m_broken)
                m_open.pop_back();
        } else if (!empty) {
            m_open.push_back(name);
        }
        // A self-closing root leaves m_open empty as well, and so counts as closed.
        m_rootClosed = !m_broken && m_open.empty();
    }

    std::vector<std::string> m_open; // the elements open, outermost first
    std::string m_tag;               // the markup between '<' and '>' read so far
    char m_quote = 0;
    bool m_inTag = false;
    bool m_rootClosed = false;
    bool m_broken = false;
};

void checkPart(QFile &file, const Part &part)
{
    const QByteArray header = readAt(file, qint64(part.offset), 30);
    if (le32(header.constData()) != kLocalHeader)
        throw Problem(QStringLiteral("part %1 is missing where the directory says").arg(part.name));
    // The name and extra lengths come from the local header, because its extra field may differ in
    // length from the directory's.
    const qint64 dataAt =
        qint64(part.offset) + 30 + le16(header.constData() + 26) + le16(header.constData() + 28);
    if (!file.seek(dataAt))
        throw Problem(QStringLiteral("it cannot be read back"));
    if (part.method != 0 && part.method != Z_DEFLATED)
        throw Problem(QStringLiteral("part %1 is stored in an unknown way").arg(part.name));

    z_stream z{};
    // Negative window bits select raw deflate, the form zip uses, without zlib's own header and
    // trailer.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        throw Problem(QStringLiteral("it cannot be read back (out of memory)"));
    // Frees the inflate state on every way out, including the throws below.
    struct End
    {
        z_stream &z;
        ~End() { inflateEnd(&z); }
    } end{z};

    const bool xml = isXml(part.name);
    MarkupCheck document;
    uLong crc = crc32(0, nullptr, 0);
    quint64 produced = 0;
    quint64 left = part.compressed;
    std::vector<char> out(static_cast<size_t>(kChunk));
    bool finished = false;
    // Stored and inflated bytes both pass through here, so size, checksum and markup are judged on
    // the same unpacked data.
    const auto take = [&](const char *data, size_t length) {
        crc = crc32(crc, reinterpret_cast<const Bytef *>(data), uInt(length));
        produced += length;
        if (xml)
            document.add(data, qint64(length));
    };
    while (left > 0 && !finished) {
        const QByteArray in = file.read(qint64(std::min<quint64>(left, kChunk)));
        if (in.isEmpty())
            throw Problem(QStringLiteral("part %1 is cut short").arg(part.name));
        // A read may give less than asked, so the count drops by what really came.
        left -= quint64(in.size());
        if (part.method == 0) {
            take(in.constData(), size_t(in.size()));
            continue;
        }
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
        z.avail_in = uInt(in.size());
        // One chunk of input can unpack to far more than out holds, so the buffer is handed on and
        // refilled while input remains.
        while (z.avail_in > 0 && !finished) {
            z.next_out = reinterpret_cast<Bytef *>(out.data());
            z.avail_out = uInt(out.size());
            const int status = inflate(&z, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END)
                throw Problem(QStringLiteral("part %1 is damaged").arg(part.name));
            take(out.data(), out.size() - z.avail_out);
            finished = status == Z_STREAM_END;
        }
    }
    // Stored data has no end mark, so only a deflated part must have reached its stream's end.
    if ((part.method != 0 && !finished) || produced != part.size || crc != part.crc)
        throw Problem(QStringLiteral("part %1 is damaged").arg(part.name));
    // Comes after the checksum: a part cut short before it was zipped matches its size and
    // checksum, and only its markup shows the loss.
    if (xml && !document.complete())
        throw Problem(QStringLiteral("part %1 is incomplete").arg(part.name));
}

} // namespace

QString packageProblem(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("it cannot be read back: %1").arg(file.errorString());
    try {
        const std::vector<Part> parts = directory(file);
        QSet<QString> names;
        for (const Part &part : parts) {
            checkPart(file, part);
            names.insert(part.name);
        }
        // A zip with an empty directory has no part to fail in the loop above and is caught here.
        for (const char *required : {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml"})
            if (!names.contains(QLatin1String(required)))
                return QStringLiteral("no part %1").arg(QLatin1String(required));
    } catch (const Problem &problem) {
        return problem.text;
    }
    return {};
}

} // namespace xlsx
