#pragma once

#include "models/downloadoptions.h"

#include <QString>
#include <QUuid>
#include <optional>

// One engine run to be made; shares its id with the item that shows it.
struct DownloadJob {
    QUuid id;
    QString url;
    DownloadOptions options;
    bool forceIPv4 = false;
    // The entry of the list at `url` to download (1-based), for an entry with no page of its own.
    std::optional<int> playlistItem;

    bool operator==(const DownloadJob &) const = default;
};
