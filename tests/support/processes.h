#pragma once

#include <QFile>
#include <QString>

// Whether a process has ended: gone, or a zombie waiting for its parent (kill(0) still
// answers for one).
inline bool processGone(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

// Whether a process has ended and been reaped by its parent: for engines this program started,
// reaped means Qt has seen the end and the run will hear of it.
inline bool processReaped(qint64 pid) {
    return !QFile::exists(QStringLiteral("/proc/%1").arg(pid));
}
