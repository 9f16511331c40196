#pragma once

#include <QStringView>

// Version texts are read by hand: a regular expression would bring its matcher into every window.

inline bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The end of the digits from `at` on; `at` itself when none is there.
inline qsizetype digitsEnd(QStringView text, qsizetype at) {
    while (at < text.size() && isAsciiDigit(text[at]))
        ++at;
    return at;
}
