#pragma once

#include <QByteArray>
#include <QString>

// Decodes a byte stream that arrives in reads of any size. An incomplete character at the end
// of a read is carried over to the next one; a byte that is not UTF-8 becomes U+FFFD, so it
// costs one character and never the rest of its read.
class Utf8ChunkDecoder {
public:
    QString decode(const QByteArray &bytes);
    void reset() { m_carry.clear(); }

private:
    QByteArray m_carry;
};
