#pragma once

// The body of a PDF file as it is written front to back: numbered objects, each written once
// when its content is known, then the cross-reference table and the trailer. Only the offsets
// of the objects are kept, so memory does not grow with what has been written.

#include "Syntax.h"

#include <QCryptographicHash>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace report::pdf {

// Where the bytes go; throws on a failed write.
using Sink = std::function<void(const char *data, size_t size)>;

class ObjectFile
{
public:
    explicit ObjectFile(Sink sink); // writes the header
    ObjectFile(const ObjectFile &) = delete;
    ObjectFile &operator=(const ObjectFile &) = delete;

    // A new object number; the object itself may be written later.
    int reserve();

    // Writes object `id` whose body (a dictionary, an array...) is `body`.
    void writeObject(int id, std::string_view body);
    // Writes object `id` as a stream: `dictionary` holds the entries besides /Length, without
    // the angle brackets; `data` is written as given (already compressed when the entries say
    // so).
    void writeStream(int id, std::string_view dictionary, std::string_view data);
    // The same, compressed with Flate here (`dictionary` must not name a filter).
    void writeFlateStream(int id, std::string_view dictionary, std::string_view data);

    // Writes the cross-reference table and the trailer and flushes. Every reserved object must
    // have been written.
    void finish(int catalogId, int infoId);

    uint64_t bytesWritten() const { return m_flushed + m_buffer.size(); }

    // Compression level of the streams compressed here (libdeflate's 1 fastest to 12
    // smallest). The fastest: the end of a long report waits for the thread that compresses its
    // last pages, and on a year of the origin map level 1 takes a quarter of the time of zlib's
    // level 6 for a file 7% larger.
    static constexpr int compressionLevel = 1;

private:
    void beginObject(int id);
    void append(std::string_view bytes);
    void flush();

    Sink m_sink;
    std::string m_buffer;
    uint64_t m_flushed = 0;
    std::vector<uint64_t> m_offsets; // by object number; 0: not written yet
    QCryptographicHash m_digest{QCryptographicHash::Md5};
    Deflater m_deflater{compressionLevel};
};

} // namespace report::pdf
