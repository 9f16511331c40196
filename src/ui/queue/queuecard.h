#pragma once

// The queue region's content: a title row with the list actions, then the list of rows.

#include "ui/queue/queuelist.h"

#include <QElapsedTimer>
#include <QWidget>

class ActionButton;
class DownloadManager;
class RowActions;

class QueueCard : public QWidget {
    Q_OBJECT
public:
    explicit QueueCard(DownloadManager *manager, QWidget *parent = nullptr);

    QueueList *list() const { return m_list; }
    RowActions *rowActions() const { return m_rowActions; }

private:
    void cancelPressed();
    void updateButtons();

    DownloadManager *m_manager;
    ActionButton *m_cancel;
    ActionButton *m_clear;
    QueueList *m_list;
    RowActions *m_rowActions;
    QElapsedTimer m_lastCancel;
};
