/*
 * Keeps the queue's rows in one list, along with the figures derived from it: the row of each id,
 * the items per state, the number of waiting jobs and a lower bound for the first row that has
 * one. Each edit renews the figures it affects, so lookups and counts need no walk. A job sits in
 * its row until takeNextJob hands it out and leaves a copy as lastJob; requeue puts one back.
 * Taking, requeuing and dropping jobs tell neither views nor journal; update is what reports an
 * item's new state.
 */
#include "manager/queuemodel.h"

#include <utility>

namespace {
// What the record keeps of an item beside its state.
struct Kept {
    QString title;
    std::optional<QString> outputPath;
    std::optional<QString> errorMessage;
};
} // namespace

QueueModel::QueueModel(QObject *parent) : QAbstractListModel(parent) {}

int QueueModel::rowCount(const QModelIndex &parent) const {
    // Rows of a flat list have no children, so a valid parent has none.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant QueueModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DownloadItem &item = m_entries.at(index.row()).item;
    switch (role) {
    case Qt::DisplayRole:
        return item.title;
    case ItemRole:
        return QVariant::fromValue(item);
    default:
        return {};
    }
}

QList<DownloadItem> QueueModel::items() const {
    QList<DownloadItem> items;
    items.reserve(m_entries.size());
    for (const QueueEntry &entry : m_entries)
        items.append(entry.item);
    return items;
}

int QueueModel::rowOf(const QUuid &id) const {
    return m_rows.value(id, -1);
}

void QueueModel::append(const QList<QueueEntry> &newEntries) {
    // An empty list would give beginInsertRows a last row before its first.
    if (newEntries.isEmpty())
        return;
    // m_firstWaiting needs no change here: it is at most the old row count. When the last of 4
    // rows has been taken it is 4, which is the first new row.
    const int first = int(m_entries.size());
    beginInsertRows({}, first, first + int(newEntries.size()) - 1);
    m_entries.reserve(m_entries.size() + newEntries.size());
    for (const QueueEntry &entry : newEntries) {
        // Ids are unique, so the first item with an id is the only one.
        m_rows.insert(entry.item.id, int(m_entries.size()));
        m_entries.append(entry);
        ++m_counts[std::size_t(entry.item.state)];
        if (entry.job)
            ++m_waitingJobs;
    }
    endInsertRows();
    if (m_journal)
        m_journal->added(newEntries);
}

void QueueModel::append(const QList<DownloadItem> &newItems) {
    QList<QueueEntry> newEntries(newItems.size());
    for (qsizetype i = 0; i < newItems.size(); ++i)
        newEntries[i].item = newItems.at(i);
    append(newEntries);
}

bool QueueModel::replace(const QUuid &id, const QList<QueueEntry> &newEntries) {
    const int row = rowOf(id);
    if (row < 0)
        return false;
    // The record hears it as one replacement, which keeps the row's place; not as a removal
    // and rows added at the end.
    if (m_journal)
        m_journal->replaced(id, newEntries);
    // Read after the call above, as a journal whose write fails may have been detached during it
    // and must then stay detached. While the pointer is null, removeIf reports no removal.
    QueueJournal *const journal = std::exchange(m_journal, nullptr);
    removeIf([&id](const DownloadItem &item) { return item.id == id; });
    m_journal = journal;
    if (newEntries.isEmpty())
        return true;
    beginInsertRows({}, row, row + int(newEntries.size()) - 1);
    m_entries.insert(row, newEntries.size(), QueueEntry{});
    for (qsizetype i = 0; i < newEntries.size(); ++i) {
        const QueueEntry &entry = newEntries.at(i);
        m_entries[row + i] = entry;
        ++m_counts[std::size_t(entry.item.state)];
        if (entry.job) {
            ++m_waitingJobs;
            // The bound may be lower than the true first job, never higher, so the block's first
            // row will do even when a later entry of the block has the job.
            m_firstWaiting = std::min(m_firstWaiting, row);
        }
    }
    // The new rows and those pushed down after them all have new numbers.
    for (int r = row; r < m_entries.size(); ++r)
        m_rows[m_entries.at(r).item.id] = r;
    // A bound past the insertion moves with its row. With the bound at 4, replacing row 1 by three
    // entries without jobs takes it to 3 in removeIf and to 6 here.
    if (m_firstWaiting > row)
        m_firstWaiting += int(newEntries.size());
    endInsertRows();
    return true;
}

// `change` edits the item in place and must leave its id alone, since m_rows is not renewed here.
bool QueueModel::update(const QUuid &id, const std::function<void(DownloadItem &)> &change) {
    const int row = rowOf(id);
    if (row < 0)
        return false;
    DownloadItem &item = m_entries[row].item;
    const DownloadState before = item.state;
    // Only what the record keeps is compared: a progress line costs it nothing more.
    std::optional<Kept> kept;
    if (m_journal)
        kept = Kept{item.title, item.outputPath, item.errorMessage};
    change(item);
    const DownloadState after = item.state;
    if (before != after) {
        --m_counts[std::size_t(before)];
        ++m_counts[std::size_t(after)];
    }
    // `kept` is filled only when there is a journal, so m_journal has to be tested first.
    if (m_journal &&
        (before != after || kept->title != item.title || kept->outputPath != item.outputPath ||
         kept->errorMessage != item.errorMessage))
        m_journal->changed(item);
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed);
    if (before != after)
        emit stateChanged(id, before, after);
    return true;
}

// `remove` must give the same answer each time: the row that ends a block is asked about again
// when the search for the next block starts. Removing rows 1, 2 and 4 of five takes out 4 first,
// then 1 to 2 together.
bool QueueModel::removeIf(const std::function<bool(const DownloadItem &)> &remove) {
    bool removedAny = false;
    QList<QUuid> removedIds;
    // From the end, so the rows of blocks still to remove keep their numbers.
    int end = int(m_entries.size());
    while (end > 0) {
        int last = end - 1;
        while (last >= 0 && !remove(m_entries.at(last).item))
            --last;
        if (last < 0)
            break;
        int first = last;
        while (first > 0 && remove(m_entries.at(first - 1).item))
            --first;
        beginRemoveRows({}, first, last);
        for (int row = first; row <= last; ++row) {
            const QueueEntry &entry = m_entries.at(row);
            if (m_journal)
                removedIds.append(entry.item.id);
            m_rows.remove(entry.item.id);
            --m_counts[std::size_t(entry.item.state)];
            if (entry.job)
                --m_waitingJobs;
        }
        m_entries.remove(first, last - first + 1);
        // With the bound at 5, removing rows 1 to 2 gives 2 rows less, so 3; removing rows 4 to 6
        // leaves it at 4, the row that follows the gap. A block that starts at or after the bound
        // leaves it as it is.
        if (last < m_firstWaiting)
            m_firstWaiting -= last - first + 1;
        else if (first < m_firstWaiting)
            m_firstWaiting = first;
        endRemoveRows();
        removedAny = true;
        end = first;
    }
    // Once for all blocks: views read rows through data(), never through the id index.
    if (removedAny) {
        for (int row = 0; row < m_entries.size(); ++row)
            m_rows[m_entries.at(row).item.id] = row;
    }
    // The list is empty when nothing matched, so a journal has to accept that.
    if (m_journal)
        m_journal->removed(removedIds);
    return removedAny;
}

QList<DownloadJob> QueueModel::waitingJobs() const {
    QList<DownloadJob> jobs;
    for (int row = m_firstWaiting; row < m_entries.size(); ++row) {
        if (m_entries.at(row).job)
            jobs.append(*m_entries.at(row).job);
    }
    return jobs;
}

// The bound only moves forward here, so emptying the queue walks it once in total. With jobs in
// rows 2 and 5, the first call returns row 2's and sets the bound to 3; the next walks from there
// to 5.
std::optional<DownloadJob> QueueModel::takeNextJob() {
    while (m_firstWaiting < m_entries.size() && !m_entries.at(m_firstWaiting).job)
        ++m_firstWaiting;
    if (m_firstWaiting == m_entries.size())
        return std::nullopt;
    std::optional<DownloadJob> job;
    job.swap(m_entries[m_firstWaiting].job);
    m_entries[m_firstWaiting].lastJob = job;
    --m_waitingJobs;
    ++m_firstWaiting;
    return job;
}

bool QueueModel::requeue(const DownloadJob &job) {
    const int row = rowOf(job.id);
    if (row < 0)
        return false;
    QueueEntry &entry = m_entries[row];
    // A row that already waits gets its job replaced and is not counted twice.
    if (!entry.job)
        ++m_waitingJobs;
    entry.job = job;
    m_firstWaiting = std::min(m_firstWaiting, row);
    return true;
}

bool QueueModel::dropJob(const QUuid &id) {
    const int row = rowOf(id);
    if (row < 0 || !m_entries.at(row).job)
        return false;
    QueueEntry &entry = m_entries[row];
    // After the swap `job` holds the former last job, which must not run, so it is cleared. The
    // bound may stay on this row; takeNextJob steps over it.
    entry.lastJob.swap(entry.job);
    entry.job.reset();
    --m_waitingJobs;
    return true;
}

std::optional<DownloadJob> QueueModel::lastJob(const QUuid &id) const {
    const int row = rowOf(id);
    if (row < 0)
        return std::nullopt;
    const QueueEntry &entry = m_entries.at(row);
    // A job still waiting is newer than the one kept from an earlier run.
    return entry.job ? entry.job : entry.lastJob;
}

// Unlike dropJob, this does not move the jobs to lastJob. Starting at the bound misses none, as no
// earlier row has one.
void QueueModel::dropWaitingJobs() {
    for (int row = m_firstWaiting; row < m_entries.size(); ++row)
        m_entries[row].job.reset();
    m_waitingJobs = 0;
    m_firstWaiting = int(m_entries.size());
}
