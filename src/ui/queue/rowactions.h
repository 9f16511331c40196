#pragma once

// What a person can do to the queue's rows: a context menu (right click, the Menu key,
// Shift+F10), keys on the current row (Enter opens, Delete removes) and a double click that
// opens. Each entry is offered only where rowAction::applies() allows; retry and remove act on
// every selected row.

#include "models/rowaction.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QUuid>

class DownloadManager;
class QMenu;
class QueueList;

class RowActions : public QObject {
    Q_OBJECT
public:
    RowActions(DownloadManager *manager, QueueList *list);

    // The rows an action started from `row` acts on: the selection when `row` is in it and the
    // action acts on a selection, else `row` alone; only those it applies to.
    QList<QUuid> targets(RowAction action, int row) const;
    // Carries the action out on `row` (and the selection, for those that act on one).
    void trigger(RowAction action, int row);
    // The menu for `row`, with one entry per action that applies; null for no row.
    QMenu *menu(int row);

signals:
    // "Ver detalle técnico" on this row: the window opens the log at the row's error.
    void showLogRequested(const QUuid &id);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void popUp(int row, const QPoint &globalPosition);
    // The current row, for the keyboard.
    int currentRow() const;

    DownloadManager *m_manager;
    QueueList *m_list;
};
