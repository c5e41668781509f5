// Numbered objects written through a buffer, a classic cross-reference table and a trailer
// whose file identifier is a digest of everything written before it.
#include "ObjectFile.h"

#include "Syntax.h"

#include <stdexcept>

namespace report::pdf {

namespace {

// The buffer never grows past these 65536 bytes: append() flushes it before adding bytes that
// would not fit.
constexpr size_t flushThreshold = 1 << 16;

} // namespace

ObjectFile::ObjectFile(Sink sink) : m_sink(std::move(sink))
{
    // The index in m_offsets is the object number, so the first reserve() returns 1.
    m_offsets.push_back(0); // object 0 heads the free list
    // The comment of high bytes tells transfer programs the file is binary.
    append("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
}

int ObjectFile::reserve()
{
    m_offsets.push_back(0);
    return int(m_offsets.size() - 1);
}

void ObjectFile::beginObject(int id)
{
    // The offset also records the object's state. 0 can mean "not written yet" because the header
    // already fills the start of the file, so no object begins there.
    if (id <= 0 || size_t(id) >= m_offsets.size() || m_offsets[size_t(id)] != 0)
        throw std::logic_error("PDF object written twice or never reserved");
    // Taken before the "N 0 obj" line is appended, since the cross-reference table must point at
    // that line. Bytes still in the buffer count too, so it makes no difference when flushes
    // happen.
    m_offsets[size_t(id)] = bytesWritten();
    std::string head;
    appendInt(head, id);
    head += " 0 obj\n";
    append(head);
}

void ObjectFile::writeObject(int id, std::string_view body)
{
    beginObject(id);
    append(body);
    append("\nendobj\n");
}

void ObjectFile::writeStream(int id, std::string_view dictionary, std::string_view data)
{
    beginObject(id);
    std::string head = "<< /Length ";
    // /Length counts the data alone, without the line feed put before "endstream".
    appendInt(head, static_cast<long long>(data.size()));
    if (!dictionary.empty()) {
        head += ' ';
        head += dictionary;
    }
    head += " >>\nstream\n";
    append(head);
    append(data);
    append("\nendstream\nendobj\n");
}

void ObjectFile::writeFlateStream(int id, std::string_view dictionary, std::string_view data)
{
    std::string entries = "/Filter /FlateDecode";
    if (!dictionary.empty()) {
        entries += ' ';
        entries += dictionary;
    }
    // The compressed view points into the deflater's own buffer; writeStream() copies it or passes
    // it to the sink before the next compress() can overwrite it.
    writeStream(id, entries, m_deflater.compress(data));
}

void ObjectFile::finish(int catalogId, int infoId)
{
    // Noted before the table is appended, because startxref must give the table's first byte.
    const uint64_t xref = bytesWritten();
    std::string table = "xref\n0 ";
    appendInt(table, static_cast<long long>(m_offsets.size()));
    table += "\n0000000000 65535 f \n";
    char entry[32];
    for (size_t id = 1; id < m_offsets.size(); ++id) {
        if (m_offsets[id] == 0)
            throw std::logic_error("PDF object reserved but never written");
        // An entry must be exactly 20 bytes, space and line feed included, as readers find it by
        // multiplying the object number. An object right after the 15-byte header gets "0000000015
        // 00000 n ".
        std::snprintf(entry, sizeof entry, "%010llu 00000 n \n",
                      static_cast<unsigned long long>(m_offsets[id]));
        table += entry;
    }
    append(table);
    // The digest only sees bytes that leave the buffer, so this flush must come before result().
    flush();

    const QByteArray digest = m_digest.result().toHex().toUpper();
    std::string trailer = "trailer\n<< /Size ";
    appendInt(trailer, static_cast<long long>(m_offsets.size()));
    trailer += " /Root ";
    appendReference(trailer, catalogId);
    trailer += " /Info ";
    appendReference(trailer, infoId);
    trailer += " /ID [<" + digest.toStdString() + "> <" + digest.toStdString() + ">] >>\n";
    trailer += "startxref\n";
    appendInt(trailer, static_cast<long long>(xref));
    trailer += "\n%%EOF\n";
    append(trailer);
    flush();
}

void ObjectFile::append(std::string_view bytes)
{
    // With 60000 bytes waiting and 10000 arriving, the 60000 go out first and the 10000 start a
    // new buffer.
    if (m_buffer.size() + bytes.size() > flushThreshold) {
        flush();
        if (bytes.size() > flushThreshold) {
            // Large streams go straight through.
            m_digest.addData(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
            m_sink(bytes.data(), bytes.size());
            m_flushed += bytes.size();
            return;
        }
    }
    m_buffer.append(bytes);
}

void ObjectFile::flush()
{
    if (m_buffer.empty())
        return;
    m_digest.addData(QByteArrayView(m_buffer.data(), qsizetype(m_buffer.size())));
    m_sink(m_buffer.data(), m_buffer.size());
    m_flushed += m_buffer.size();
    m_buffer.clear();
}

} // namespace report::pdf
