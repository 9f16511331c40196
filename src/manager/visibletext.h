#pragma once

#include <QString>

// A page's text with its control characters (C0 and C1 but tab, and DEL) as U+FFFD: a NUL
// cuts a name wherever it reaches a C string (the accessibility bus), and ESC or BEL would
// act in a terminal that shows the log. With `keepLineFeeds`, line feeds stay (whole outputs).
// A text without any comes back as it is, uncopied.
QString visibleText(const QString &text, bool keepLineFeeds = false);
