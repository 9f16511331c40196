#pragma once

// The fixed head of every download's argument list, written out by hand so suites compare the
// engine's real arguments with the exact list rather than with the code that builds it.

#include <QStringList>

inline QStringList expectedHead(const QString &outputPath) {
    return {"--ignore-config",
            "--newline",
            "--no-color",
            "--progress",
            "--progress-template",
            "download:__PELORIN_PROGRESS__%(progress._percent_str)s|%(progress._speed_str)s|%("
            "progress._eta_str)s",
            "--progress-template",
            "postprocess:__PELORIN_POST__%(progress.status)s",
            "--print",
            "before_dl:__PELORIN_TITLE__%(title)s",
            "--print",
            "after_move:__PELORIN_FILE__%(filepath)s",
            "--trim-filenames",
            "180",
            "-o",
            outputPath};
}
