#include "manager/linesplitter.h"

#include <utility>

namespace {

bool isBreak(QChar c) {
    return c == u'\n' || c == u'\r';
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
    for (const QChar *at = begin; at != end; ++at) {
        if (!isBreak(*at))
            continue;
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
