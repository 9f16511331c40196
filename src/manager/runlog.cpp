/*
 * Builds the header line that startNextJob writes to the log just before it starts a run.
 */
#include "manager/runlog.h"

#include "manager/downloadmanager.h"

QString runLogHeader(const QString &url, const QTime &time) {
    QString header = QStringLiteral("▶ ") + DownloadManager::shortDisplayURL(url);
    if (time.isValid())
        header += QStringLiteral(" · ") + time.toString(QStringLiteral("HH:mm:ss"));
    return header + u'\n';
}
