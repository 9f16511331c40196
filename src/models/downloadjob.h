#pragma once

#include "models/downloadoptions.h"

#include <QString>
#include <QUuid>

// One engine run to be made; shares its id with the item that shows it.
struct DownloadJob {
    QUuid id;
    QString url;
    DownloadOptions options;
    bool forceIPv4 = false;

    bool operator==(const DownloadJob &) const = default;
};
