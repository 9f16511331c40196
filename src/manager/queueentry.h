#pragma once

#include "models/downloaditem.h"
#include "models/downloadjob.h"

#include <optional>

// One row of the queue: what the list shows and, while the row waits for its turn, the run it
// will make. The job goes to the runner when the run starts and comes back for a retry; quitting
// drops it and leaves the row as it is.
struct QueueEntry {
    DownloadItem item;
    std::optional<DownloadJob> job;
    // The run a row no longer waiting made or was to make, so a person can queue it again.
    std::optional<DownloadJob> lastJob = std::nullopt;

    bool operator==(const QueueEntry &) const = default;
};
