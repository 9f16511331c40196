#pragma once

#include "models/downloadstate.h"

#include <QString>
#include <QUuid>
#include <optional>

// One row of the queue list. A plain value: the list holds copies and replaces them in place.
struct DownloadItem {
    QUuid id;
    QString url;
    QString title;
    DownloadState state = DownloadState::waiting;
    double progress = 0;
    QString speed;
    QString eta;
    std::optional<QString> outputPath;
    // The saved file's size in bytes, once the row has completed.
    std::optional<qint64> fileSize;
    std::optional<QString> errorMessage;

    bool operator==(const DownloadItem &) const = default;
};
