#pragma once

// Reads a fuzzer's bytes as the values a target needs, deterministically: the same bytes give
// the same values, and running out of bytes gives zeros and empty texts.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fuzz {

class Input
{
public:
    Input(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    bool empty() const { return m_at >= m_size; }
    size_t remaining() const { return m_size - m_at; }

    uint8_t byte() { return empty() ? 0 : m_data[m_at++]; }
    // A number from 0 to count - 1.
    unsigned pick(unsigned count) { return count == 0 ? 0 : byte() % count; }
    bool flag() { return byte() & 1; }

    template <typename T> T raw()
    {
        T value{};
        const size_t n = std::min(sizeof value, remaining());
        std::memcpy(&value, m_data + m_at, n);
        m_at += n;
        return value;
    }

    // A text whose length comes first (one byte), then its UTF-8 bytes.
    QString shortText()
    {
        const size_t length = std::min<size_t>(byte(), remaining());
        const QString text =
            QString::fromUtf8(reinterpret_cast<const char *>(m_data + m_at), qsizetype(length));
        m_at += length;
        return text;
    }
    // Everything left, as bytes or as UTF-8 text.
    QByteArray rest()
    {
        const QByteArray bytes(reinterpret_cast<const char *>(m_data + m_at),
                               qsizetype(remaining()));
        m_at = m_size;
        return bytes;
    }
    QString restText() { return QString::fromUtf8(rest()); }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
};

// A finding of a target's own check (not a crash of the code under test): printed, then the
// process aborts so that libFuzzer and the replay record the input.
[[noreturn]] void fail(const char *what, const QString &detail);

} // namespace fuzz
