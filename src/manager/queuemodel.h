#pragma once

#include "manager/queueentry.h"
#include "manager/queuejournal.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <array>
#include <functional>

// The queue, and the manager's `items` exposed to views: one entry per row, one dataChanged per
// changed item, removals as contiguous blocks, and every change of an item's state reported on
// its own. The rows with a job are the ones still to run, in row order.
class QueueModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        ItemRole = Qt::UserRole + 1, // the whole DownloadItem
    };

    explicit QueueModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // Read in place: views size every row of a long queue through it.
    const DownloadItem &item(int row) const { return m_entries.at(row).item; }
    const QList<QueueEntry> &entries() const { return m_entries; }
    // A copy of every item, in row order.
    QList<DownloadItem> items() const;
    // Row of the item with this id, or -1.
    int rowOf(const QUuid &id) const;
    // How many items are in this state now.
    int count(DownloadState state) const { return m_counts[std::size_t(state)]; }

    void append(const QList<QueueEntry> &newEntries);
    // Rows with nothing to run.
    void append(const QList<DownloadItem> &newItems);
    // Puts `newEntries` where the item with this id is, in its place; false when no item has it.
    bool replace(const QUuid &id, const QList<QueueEntry> &newEntries);
    // Applies `change` to the item with this id; false when no item has it.
    bool update(const QUuid &id, const std::function<void(DownloadItem &)> &change);
    // Removes every entry whose item `remove` holds for, one block of adjacent rows at a time;
    // false when none did.
    bool removeIf(const std::function<bool(const DownloadItem &)> &remove);

    // The jobs still to run, in the order they will run.
    QList<DownloadJob> waitingJobs() const;
    int waitingCount() const { return m_waitingJobs; }
    // Takes the job of the first row that has one, or nothing when none waits.
    std::optional<DownloadJob> takeNextJob();
    // Gives its row the job back; rows run in row order, so a row that ran last is again the
    // first with a job. False when the row is gone.
    bool requeue(const DownloadJob &job);
    // Takes the job of a waiting row, kept as its last job; false when the row has none.
    bool dropJob(const QUuid &id);
    // The job a row made or was to make, for running it again; none for a row never queued.
    std::optional<DownloadJob> lastJob(const QUuid &id) const;
    // Drops every job still to run; the rows stay as they are.
    void dropWaitingJobs();

    // The record told of every row added, removed, or changed in its state, title, file or
    // error from now on; none: nothing is told. Not owned.
    void setJournal(QueueJournal *journal) { m_journal = journal; }
    QueueJournal *journal() const { return m_journal; }

signals:
    // An item changed state; emitted after the row's dataChanged. Appended and removed items
    // report nothing here: count() covers them.
    void stateChanged(const QUuid &id, DownloadState from, DownloadState to);

private:
    QList<QueueEntry> m_entries;
    QHash<QUuid, int> m_rows;
    std::array<int, downloadStateCount> m_counts{};
    int m_waitingJobs = 0;
    // No row before this one has a job, so a paste of 10,000 links finds each next one at once.
    int m_firstWaiting = 0;
    QueueJournal *m_journal = nullptr;
};
