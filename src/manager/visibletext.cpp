/*
 * Swaps control characters for U+FFFD one for one, so length and positions stay the same. A first
 * scan lets text without any skip the rewriting.
 */
#include "manager/visibletext.h"

#include <algorithm>

namespace {

bool isHidden(char16_t unit, bool keepLineFeeds) {
    if (unit < 0x20)
        return unit != u'\t' && !(keepLineFeeds && unit == u'\n');
    return unit >= 0x7f && unit <= 0x9f;
}

} // namespace

QString visibleText(const QString &text, bool keepLineFeeds) {
    const char16_t *const begin = reinterpret_cast<const char16_t *>(text.utf16());
    const char16_t *const end = begin + text.size();
    const auto hidden = [keepLineFeeds](char16_t unit) { return isHidden(unit, keepLineFeeds); };
    const char16_t *first = std::find_if(begin, end, hidden);
    if (first == end)
        return text;
    QString out = text;
    // What precedes the first hit is already known to be visible: in "ab", ESC, "c" the loop
    // starts at 2.
    for (qsizetype i = first - begin; i < out.size(); ++i) {
        if (hidden(out.at(i).unicode()))
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}
