#pragma once

#include "models/downloaditem.h"

#include <QList>
#include <QString>
#include <QUuid>

// `count` finished downloads as a long-used queue holds them, each naming its file in `folder`.
inline QList<DownloadItem> finishedRows(int count, const QString &folder) {
    QList<DownloadItem> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        DownloadItem item;
        item.id = QUuid::createUuid();
        item.url = QStringLiteral("https://www.youtube.com/watch?v=%1").arg(i, 11, 10, QChar(u'0'));
        item.title = QStringLiteral("Un vídeo de la lista número %1").arg(i);
        item.state = DownloadState::completed;
        item.outputPath = folder + QStringLiteral("/%1.mp4").arg(i);
        items.append(item);
    }
    return items;
}
