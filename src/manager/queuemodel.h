#pragma once

#include "models/downloaditem.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <array>
#include <functional>

// The manager's `items`, exposed to views: one row per item, one dataChanged per changed item,
// removals as contiguous blocks, and every change of an item's state reported on its own.
class QueueModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        ItemRole = Qt::UserRole + 1, // the whole DownloadItem
    };

    explicit QueueModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const QList<DownloadItem> &items() const { return m_items; }
    // Row of the item with this id, or -1.
    int rowOf(const QUuid &id) const;
    // How many items are in this state now.
    int count(DownloadState state) const { return m_counts[std::size_t(state)]; }

    void append(const QList<DownloadItem> &newItems);
    // Applies `change` to the item with this id; false when no item has it.
    bool update(const QUuid &id, const std::function<void(DownloadItem &)> &change);
    // Removes every item for which `remove` holds, one block of adjacent rows at a time; false
    // when none did.
    bool removeIf(const std::function<bool(const DownloadItem &)> &remove);

signals:
    // An item changed state; emitted after the row's dataChanged. Appended and removed items
    // report nothing here: count() covers them.
    void stateChanged(const QUuid &id, DownloadState from, DownloadState to);

private:
    QList<DownloadItem> m_items;
    QHash<QUuid, int> m_rows;
    std::array<int, 6> m_counts{};
};
