#pragma once

// Text styles relative to the application font.

#include <QFont>

namespace Theme {

// Text styles relative to the application font, never under minimumPointSize.
inline constexpr qreal minimumPointSize = 8.0;
QFont bodyFont();
QFont headlineFont();                     // body, semibold
QFont subheadlineFont();                  // ≈ 0.9×
QFont calloutFont();                      // ≈ 0.95×
QFont captionFont();                      // ≈ 0.8×
QFont caption2Font();                     // ≈ 0.75×
QFont title2Font();                       // ≈ 1.3×
QFont titleFont();                        // 27 px bold, the window's name
QFont monospaceFont(qreal pixelSize = 0); // 0 keeps the body size
// `font` at `weight`, or at the nearest weight its family has when that draws the same face:
// each weight asked for is a font of its own to load, even where it is drawn alike.
QFont withWeight(QFont font, QFont::Weight weight);

} // namespace Theme
