#include "manager/linesplitter.h"

#include <utility>

namespace {

bool isBreak(QChar c) {
    return c == u'\n' || c == u'\r';
}

// The first line break in [at, end), or end. Whole blocks are tested without a branch per
// code unit, which the compiler vectorises; a unit-by-unit scan cost more than all the rest
// of splitting a line. Smaller blocks get unrolled into scalar code at -O3 instead.
const QChar *nextBreak(const QChar *at, const QChar *const end) {
    constexpr qsizetype block = 32;
    for (; end - at >= block; at += block) {
        char16_t found = 0; // not a bool, which would keep the loop from vectorising
        for (qsizetype i = 0; i < block; ++i) {
            const char16_t c = at[i].unicode();
            found |= char16_t((c == u'\n') | (c == u'\r'));
        }
        if (found)
            break;
    }
    while (at != end && !isBreak(*at))
        ++at;
    return at;
}

} // namespace

// Only the new chunk is scanned, so a long line that arrives in many chunks costs in
// proportion to its length; a carriage return is a break like a line feed.
QStringList LineSplitter::push(QStringView chunk) {
    QStringList lines;
    const QChar *const begin = chunk.data();
    const QChar *const end = begin + chunk.size();
    const QChar *pieceStart = begin;
    bool first = true;
    for (const QChar *at = nextBreak(begin, end); at != end; at = nextBreak(at + 1, end)) {
        const QStringView piece(pieceStart, at);
        if (first) {
            first = false;
            m_buffer.append(piece);
            if (!m_buffer.isEmpty())
                lines.append(std::exchange(m_buffer, QString()));
        } else if (!piece.isEmpty()) {
            lines.append(piece.toString());
        }
        pieceStart = at + 1;
    }
    m_buffer.append(QStringView(pieceStart, end));
    return lines;
}

std::optional<QString> LineSplitter::flush() {
    if (m_buffer.isEmpty())
        return std::nullopt;
    return std::exchange(m_buffer, QString());
}
