#include "manager/utf8chunkdecoder.h"

// STUB
std::optional<QString> Utf8ChunkDecoder::decode(const QByteArray &bytes) {
    return QString::fromUtf8(bytes);
}
