#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Decodes a byte stream that arrives in reads of any size. An incomplete character at the end
// of a read is carried over to the next one; a read holding bytes that are not UTF-8 at all is
// dropped whole (nullopt).
class Utf8ChunkDecoder {
public:
    std::optional<QString> decode(const QByteArray &bytes);
    void reset() { m_carry.clear(); }

private:
    QByteArray m_carry;
};
