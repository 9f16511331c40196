#pragma once

// The queue region's content: a title row with the list actions, then one painted row per item.

#include "ui/downloadrow.h"

#include <QList>
#include <QListView>
#include <QSet>
#include <QTimer>
#include <QUuid>
#include <QWidget>

class DownloadManager;
class QAbstractProxyModel;
class QPushButton;
class QueueModel;

// The rows at their full height: the window scrolls, this list never does. Row heights are
// kept in a cache so the height hint of a long queue costs nothing to ask for.
class QueueList : public QListView {
    Q_OBJECT
public:
    QueueList(QueueModel *model, DownloadRow::Reveal reveal, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    DownloadRow *rowDelegate() const { return m_delegate; }
    // Where the parts of a row are, in viewport coordinates.
    RowGeometry rowGeometry(int row) const;
    // True while some row is processing, so its spinner turns.
    bool isAnimating() const { return m_spinner.isActive(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void rebuildHeights();
    // Recomputes the cached height of these rows; true when one of them changed.
    bool refreshHeights(int first, int last);
    void trackProcessing(int first, int last);
    void rebuildProcessing();
    void spin();
    void setHoveredReveal(const QUuid &id);

    QueueModel *m_model;
    QAbstractProxyModel *m_rows;
    DownloadRow *m_delegate;
    QList<int> m_heights;
    qint64 m_totalHeight = 0;
    int m_layoutWidth = -1;
    QSet<QUuid> m_processing;
    QTimer m_spinner;
    int m_spinnerPhase = 0;
};

class QueueCard : public QWidget {
    Q_OBJECT
public:
    explicit QueueCard(DownloadManager *manager, QWidget *parent = nullptr);

    QueueList *list() const { return m_list; }

private:
    void trackFinished(int first, int last);
    void rebuildFinished();
    void updateButtons();

    DownloadManager *m_manager;
    QPushButton *m_cancel;
    QPushButton *m_clear;
    QueueList *m_list;
    QSet<QUuid> m_finished;
};
