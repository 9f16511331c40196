#include "manager/utf8chunkdecoder.h"

#include <QStringDecoder>

namespace {

bool isContinuation(uchar byte) {
    return (byte & 0xC0) == 0x80;
}

// Bytes in the character that `lead` starts, or 0 when `lead` starts none.
int sequenceLength(uchar lead) {
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// The byte after some leads is narrower than a plain continuation: this keeps overlong forms,
// surrogates and code points above U+10FFFF out of the carry.
bool validSecondByte(uchar lead, uchar second) {
    switch (lead) {
    case 0xE0:
        return second >= 0xA0 && second <= 0xBF;
    case 0xED:
        return second >= 0x80 && second <= 0x9F;
    case 0xF0:
        return second >= 0x90 && second <= 0xBF;
    case 0xF4:
        return second >= 0x80 && second <= 0x8F;
    default:
        return isContinuation(second);
    }
}

// Where the valid but unfinished character at the end of `data` starts, or data.size().
qsizetype incompleteTailStart(const QByteArray &data) {
    const qsizetype size = data.size();
    for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = uchar(data[size - back]);
        if (isContinuation(byte))
            continue;
        const int length = sequenceLength(byte);
        if (length <= back)
            return size;
        if (back >= 2 && !validSecondByte(byte, uchar(data[size - back + 1])))
            return size;
        return size - back;
    }
    return size;
}

} // namespace

// Only a valid but unfinished last character is carried, so a read never waits on bytes that no
// later read could complete.
QString Utf8ChunkDecoder::decode(const QByteArray &bytes) {
    QByteArray data = m_carry.isEmpty() ? bytes : m_carry + bytes;
    const qsizetype tail = incompleteTailStart(data);
    m_carry = tail < data.size() ? data.sliced(tail) : QByteArray();
    data.truncate(tail);

    // Stateless, since Qt's stateful decoder swallows the byte after a carry that the next read
    // does not continue; a leading byte order mark is text too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(data);
}
