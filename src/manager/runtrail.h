#pragma once

#include <QString>
#include <QStringList>

// What a download run leaves to read once it has ended: the lines that may tell why it failed
// and the files it reported.
struct RunTrail {
    // A page's texts can fill lines; these bounds keep a run's trail small.
    static constexpr qsizetype lineLimit = 64;
    static constexpr qsizetype lineLengthLimit = 2000;

    QStringList reasonLines;
    QStringList files;

    void noteReasonLine(const QString &line) {
        if (reasonLines.size() < lineLimit)
            reasonLines.append(line.left(lineLengthLimit));
    }
};
