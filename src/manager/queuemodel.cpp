#include "manager/queuemodel.h"

QueueModel::QueueModel(QObject *parent) : QAbstractListModel(parent) {}

int QueueModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant QueueModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DownloadItem &item = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return item.title;
    case ItemRole:
        return QVariant::fromValue(item);
    default:
        return {};
    }
}

int QueueModel::rowOf(const QUuid &id) const {
    return m_rows.value(id, -1);
}

void QueueModel::append(const QList<DownloadItem> &newItems) {
    if (newItems.isEmpty())
        return;
    const int first = int(m_items.size());
    beginInsertRows({}, first, first + int(newItems.size()) - 1);
    m_items.reserve(m_items.size() + newItems.size());
    for (const DownloadItem &item : newItems) {
        // Ids are unique, so the first item with an id is the only one.
        m_rows.insert(item.id, int(m_items.size()));
        m_items.append(item);
        ++m_counts[std::size_t(item.state)];
    }
    endInsertRows();
}

bool QueueModel::update(const QUuid &id, const std::function<void(DownloadItem &)> &change) {
    const int row = rowOf(id);
    if (row < 0)
        return false;
    DownloadItem &item = m_items[row];
    const DownloadState before = item.state;
    change(item);
    const DownloadState after = item.state;
    if (before != after) {
        --m_counts[std::size_t(before)];
        ++m_counts[std::size_t(after)];
    }
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed);
    if (before != after)
        emit stateChanged(id, before, after);
    return true;
}

bool QueueModel::removeIf(const std::function<bool(const DownloadItem &)> &remove) {
    bool removedAny = false;
    // From the end, so the rows of blocks still to remove keep their numbers.
    int end = int(m_items.size());
    while (end > 0) {
        int last = end - 1;
        while (last >= 0 && !remove(m_items.at(last)))
            --last;
        if (last < 0)
            break;
        int first = last;
        while (first > 0 && remove(m_items.at(first - 1)))
            --first;
        beginRemoveRows({}, first, last);
        for (int row = first; row <= last; ++row) {
            m_rows.remove(m_items.at(row).id);
            --m_counts[std::size_t(m_items.at(row).state)];
        }
        m_items.remove(first, last - first + 1);
        endRemoveRows();
        removedAny = true;
        end = first;
    }
    // Once for all blocks: views read rows through data(), never through the id index.
    if (removedAny) {
        for (int row = 0; row < m_items.size(); ++row)
            m_rows[m_items.at(row).id] = row;
    }
    return removedAny;
}
