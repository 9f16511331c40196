#pragma once

#include <QString>
#include <QTime>

// The line that opens a run's block in the log: the link as its row names it, and the time the
// run started, so runs of one link tell apart. An invalid time is left out.
QString runLogHeader(const QString &url, const QTime &time);
