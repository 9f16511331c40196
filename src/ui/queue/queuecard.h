#pragma once

// The queue region's content: a title row with the list actions, then the list of rows.

#include "ui/queue/queuelist.h"

#include <QElapsedTimer>
#include <QWidget>

class ActionButton;
class DownloadManager;

class QueueCard : public QWidget {
    Q_OBJECT
public:
    explicit QueueCard(DownloadManager *manager, QWidget *parent = nullptr);

    QueueList *list() const { return m_list; }

private:
    void cancelPressed();
    void updateButtons();

    DownloadManager *m_manager;
    ActionButton *m_cancel;
    ActionButton *m_clear;
    QueueList *m_list;
    QElapsedTimer m_lastCancel;
};
