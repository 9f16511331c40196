#include "manager/boundedlog.h"

#include <QTextBoundaryFinder>
#include <QVarLengthArray>
#include <algorithm>

namespace {

// Below U+0370 (Latin, its controls and the combining diacritical marks) Qt's grapheme rules
// come down to three: CR LF is one character, a combining mark joins the character before
// unless that is a control, and everything else stands alone.
constexpr char16_t latinEnd = 0x370;

// Branch-free, so the loops below vectorise.
bool isControl(char16_t c) {
    return (c < 0x20) | ((c >= 0x7F) & (c <= 0x9F)) | (c == 0xAD);
}

// Whether c continues the character that prev belongs to; both below latinEnd.
bool joins(char16_t prev, char16_t c) {
    return ((prev == u'\r') & (c == u'\n')) | ((c >= 0x300) & !isControl(prev));
}

// The highest code unit, and whether a CR is among them, in one pass.
struct Scan {
    char16_t top = 0;
    bool carriageReturn = false;
};

Scan scan(QStringView text) {
    const char16_t *units = text.utf16();
    char16_t top = 0;
    char16_t cr = 0; // not a bool, which would keep the loop from vectorising
    for (qsizetype i = 0; i < text.size(); ++i) {
        top = std::max(top, units[i]);
        cr |= char16_t(units[i] == u'\r');
    }
    return {top, cr != 0};
}

char16_t highest(QStringView text) {
    return scan(text).top;
}

// Places inside units[0, size) (all below latinEnd) where a character continues.
qsizetype innerJoins(const char16_t *units, qsizetype size) {
    int count = 0;
    for (qsizetype i = 1; i < size; ++i)
        count += joins(units[i - 1], units[i]);
    return count;
}

// Start of the character that ends at `end`, not before `from`; all below latinEnd.
qsizetype characterStart(const char16_t *units, qsizetype from, qsizetype end) {
    qsizetype start = end - 1;
    while (start > from && joins(units[start - 1], units[start]))
        --start;
    return start;
}

// Short texts get the finder's attribute buffer from the stack.
constexpr qsizetype stackBufferSize = 1024;

struct Count {
    qsizetype clusters = 0;
    qsizetype lastStart = 0;
};

// tail (one character or nothing) followed by text, all below latinEnd.
Count countLatin(QStringView tail, QStringView text, Scan scanned) {
    const char16_t *units = text.utf16();
    const bool continues = !tail.isEmpty() && joins(tail.back().unicode(), units[0]);
    // Below U+0300 only CR LF joins.
    const bool joinsInside = scanned.top >= 0x300 || scanned.carriageReturn;
    Count count;
    count.clusters = (tail.isEmpty() ? 0 : 1) + text.size() -
                     (joinsInside ? innerJoins(units, text.size()) : 0) - continues;
    const qsizetype start = characterStart(units, 0, text.size());
    count.lastStart = (start == 0 && continues) ? 0 : tail.size() + start;
    return count;
}

Count countWithFinder(QStringView text) {
    unsigned char buffer[stackBufferSize];
    const bool small = text.size() < stackBufferSize;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text, small ? buffer : nullptr,
                               small ? stackBufferSize : 0);
    Count count;
    qsizetype previous = 0;
    for (qsizetype b = finder.toNextBoundary(); b >= 0; b = finder.toNextBoundary()) {
        ++count.clusters;
        count.lastStart = previous;
        previous = b;
    }
    return count;
}

// Qt shapes clusters of these scripts (Indic, Thai, Lao, Tibetan, Myanmar, Khmer) over whole
// script runs, so text holding them is only counted whole.
bool hasShapedScript(QStringView text) {
    const char16_t *units = text.utf16();
    char16_t found = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = units[i];
        found |= char16_t(((u >= 0x0900) & (u < 0x1100)) | ((u >= 0x1780) & (u < 0x1800)) |
                          ((u >= 0x19E0) & (u < 0x1A00)) | ((u >= 0xA9E0) & (u < 0xAA80)));
    }
    return found != 0;
}

// Between two code units below latinEnd that do not join, a character ends whatever came
// before. So only the stretch around each other code unit (a dash, a quotation mark, an
// emoji), from the character before it to the next such place, needs a boundary finder.
Count countSegmented(QStringView text) {
    const char16_t *units = text.utf16();
    const qsizetype size = text.size();
    const auto safe = [&](qsizetype i) {
        return units[i - 1] < latinEnd && units[i] < latinEnd && !joins(units[i - 1], units[i]);
    };
    Count count;
    qsizetype position = 0; // always where a character starts
    while (position < size) {
        qsizetype other = position;
        while (other < size && units[other] < latinEnd)
            ++other;
        if (other == size) {
            count.clusters += size - position - innerJoins(units + position, size - position);
            count.lastStart = characterStart(units, position, size);
            break;
        }
        const qsizetype from = other > position ? characterStart(units, position, other) : other;
        count.clusters += from - position - innerJoins(units + position, from - position);
        qsizetype to = other + 1;
        while (to < size && !safe(to))
            ++to;
        const Count part = countWithFinder(text.mid(from, to - from));
        count.clusters += part.clusters;
        count.lastStart = from + part.lastStart;
        position = to;
    }
    return count;
}

// Offset just after the first `clusters` characters of text, which starts on a boundary.
qsizetype offsetAfter(QStringView text, qsizetype clusters) {
    if (clusters <= 0)
        return 0;
    if (highest(text) < latinEnd) {
        qsizetype i = 0;
        for (; clusters > 0 && i < text.size(); --clusters) {
            ++i;
            while (i < text.size() && joins(text[i - 1].unicode(), text[i].unicode()))
                ++i;
        }
        return i;
    }
    unsigned char buffer[stackBufferSize];
    const bool small = text.size() < stackBufferSize;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text, small ? buffer : nullptr,
                               small ? stackBufferSize : 0);
    qsizetype position = 0;
    for (; clusters > 0; --clusters) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text.size();
        position = next;
    }
    return position;
}

} // namespace

BoundedLog::BoundedLog(qsizetype limit, qsizetype keep)
    : m_limit(limit), m_keep(std::clamp<qsizetype>(keep, 0, limit)) {}

void BoundedLog::append(QStringView text) {
    if (text.isEmpty())
        return;
    // The appended text may continue the old last character (a combining mark, LF after CR,
    // the second half of a flag), so that character is recounted together with it.
    const QStringView tail = QStringView(m_text).mid(m_lastStart);
    const qsizetype tailSize = tail.size();
    const qsizetype tailCount = tailSize > 0 ? 1 : 0;
    const Scan scanned = scan(text);
    const char16_t top = std::max(highest(tail), scanned.top);
    Count count;

    if (top < latinEnd) {
        // Engine lines are nearly always this case: no boundary finder needed.
        count = countLatin(tail, text, scanned);
    } else {
        QVarLengthArray<char16_t, 512> joined;
        joined.append(tail.utf16(), tailSize);
        joined.append(text.utf16(), text.size());
        const QStringView all(joined.constData(), joined.size());
        count = top >= 0x900 && hasShapedScript(all) ? countWithFinder(all) : countSegmented(all);
    }

    // The recounted tail leaves the pieces it was in and starts the new piece.
    qsizetype sizeLeft = tailSize;
    qsizetype countLeft = tailCount;
    while (sizeLeft > 0 && !m_pieces.empty()) {
        Piece &back = m_pieces.back();
        if (back.length <= sizeLeft) {
            sizeLeft -= back.length;
            countLeft -= back.count;
            m_pieces.pop_back();
        } else {
            back.length -= sizeLeft;
            back.count -= countLeft;
            sizeLeft = 0;
        }
    }
    m_pieces.push_back({tailSize + text.size(), count.clusters});

    m_count += count.clusters - tailCount;
    m_lastStart += count.lastStart;
    m_text.append(text);
    if (m_count > m_limit)
        cutToTail();
}

void BoundedLog::cutToTail() {
    qsizetype drop = m_count - m_keep;
    qsizetype cut = 0;
    // Whole pieces first; then only the piece the cut falls in is scanned.
    while (drop > 0 && !m_pieces.empty() && m_pieces.front().count <= drop) {
        cut += m_pieces.front().length;
        drop -= m_pieces.front().count;
        m_pieces.pop_front();
    }
    m_count = m_keep;
    if (drop > 0 && !m_pieces.empty()) {
        Piece &piece = m_pieces.front();
        const QStringView text = QStringView(m_text).mid(cut, piece.length);
        const qsizetype offset = offsetAfter(text, drop);
        cut += offset;
        piece.length -= offset;
        piece.count -= drop;
        // Qt shapes some scripts (Indic ones) over whole runs, so their characters may count
        // differently once the text starts here; the rest of the piece is recounted.
        if (highest(text) >= latinEnd && piece.length > 0) {
            const qsizetype fresh = countWithFinder(text.mid(offset)).clusters;
            m_count += fresh - piece.count;
            piece.count = fresh;
        }
    }
    m_text.remove(0, cut);
    m_dropped += cut;
    m_lastStart = std::max<qsizetype>(0, m_lastStart - cut);
    ++m_cuts;
}

qsizetype countGraphemes(QStringView text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype clusters = 0;
    while (finder.toNextBoundary() >= 0)
        ++clusters;
    return clusters;
}
