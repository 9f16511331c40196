#pragma once

#include "models/downloaditem.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <functional>

// The manager's `items`, exposed to views: one row per item, one dataChanged per changed item.
class QueueModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        ItemRole = Qt::UserRole + 1, // the whole DownloadItem
        StateRole,                   // int(DownloadState)
        ProgressRole,                // double, 0..1
    };

    explicit QueueModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const QList<DownloadItem> &items() const { return m_items; }
    // Row of the item with this id, or -1.
    int rowOf(const QUuid &id) const;

    void append(const QList<DownloadItem> &newItems);
    // Applies `change` to the item with this id; false when no item has it.
    bool update(const QUuid &id, const std::function<void(DownloadItem &)> &change);
    // Removes, in one change, every item for which `remove` holds; false when none did.
    bool removeIf(const std::function<bool(const DownloadItem &)> &remove);

private:
    void reindex();

    QList<DownloadItem> m_items;
    QHash<QUuid, int> m_rows;
};
