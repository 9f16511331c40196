#include "manager/queuemodel.h"

QueueModel::QueueModel(QObject *parent) : QAbstractListModel(parent) {}

int QueueModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant QueueModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= m_items.size())
        return {};
    const DownloadItem &item = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return item.title;
    case ItemRole:
        return QVariant::fromValue(item);
    case StateRole:
        return int(item.state);
    case ProgressRole:
        return item.progress;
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
    }
    endInsertRows();
}

bool QueueModel::update(const QUuid &id, const std::function<void(DownloadItem &)> &change) {
    const int row = rowOf(id);
    if (row < 0)
        return false;
    change(m_items[row]);
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed);
    return true;
}

bool QueueModel::removeIf(const std::function<bool(const DownloadItem &)> &remove) {
    QList<DownloadItem> kept;
    kept.reserve(m_items.size());
    for (const DownloadItem &item : std::as_const(m_items)) {
        if (!remove(item))
            kept.append(item);
    }
    if (kept.size() == m_items.size())
        return false;
    beginResetModel();
    m_items = std::move(kept);
    reindex();
    endResetModel();
    return true;
}

void QueueModel::reindex() {
    m_rows.clear();
    m_rows.reserve(m_items.size());
    for (int row = 0; row < m_items.size(); ++row)
        m_rows.insert(m_items.at(row).id, row);
}
