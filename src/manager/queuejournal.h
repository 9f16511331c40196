#pragma once

#include "manager/queueentry.h"

#include <QList>
#include <QUuid>

// What the queue model tells the record it keeps between runs: rows added at the end, a row
// whose state, title, file or error changed, rows removed, a row replaced in its place by others
// (a list by its entries). Progress, speed and time left are never told: they change with every
// line of the engine's output.
class QueueJournal {
public:
    virtual ~QueueJournal() = default;
    virtual void added(const QList<QueueEntry> &entries) = 0;
    virtual void changed(const DownloadItem &item) = 0;
    virtual void removed(const QList<QUuid> &ids) = 0;
    virtual void replaced(const QUuid &id, const QList<QueueEntry> &entries) = 0;
};
