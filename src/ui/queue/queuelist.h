#pragma once

// The queue's rows, painted by a delegate: no widget per row, so long queues stay cheap. The list
// is as tall as its rows and scrolls with the page that holds it; it paints and places buttons
// only over the part that page shows.

#include "ui/queue/downloadrowdelegate.h"

#include <QHash>
#include <QList>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <functional>

class QAbstractProxyModel;
class QueueModel;
class RevealButton;
class Spinner;

class QueueList : public QListView {
    Q_OBJECT
public:
    using Reveal = std::function<void(const DownloadItem &)>;

    QueueList(QueueModel *model, Reveal reveal, QWidget *parent = nullptr);

    // The rows' full height.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void doItemsLayout() override;
    // Asks the page, by rowToShow, to bring the row into view.
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    // The page scrolled or resized: the buttons follow what it shows.
    void visibleAreaChanged();

    DownloadRowDelegate *rowDelegate() const { return m_delegate; }
    QueueModel *queue() const { return m_model; }
    // Where the parts of a row are, in viewport coordinates.
    RowGeometry rowGeometry(int row) const;
    // True while some row is processing, so its spinner turns.
    bool isAnimating() const;
    // The button shown over a row's reveal space, or null while that row is not in view or has
    // no button. The buttons are children of the list's parent, so assistive technology sees
    // them beside the list, in row order.
    RevealButton *revealButton(int row) const;

signals:
    // This rectangle of the viewport should be in view.
    void rowToShow(const QRect &rect);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void rebuildProcessing();
    void spinWhileProcessing();
    void spin();
    // Rows whose laid-out height no longer matches what they show are laid out again.
    void checkHeights(int first, int last);
    void relayout();
    void scheduleHeightCheck(int first, int last);
    // Puts a reveal button over each row in view that has one.
    void placeButtons();
    void schedulePlacing();
    // Tells assistive technology of the rows whose announced step changed: their name and value.
    void announce(int first, int last);
    // The current row gained or lost the focus with its list.
    void announceCurrentFocus();
    // Whether one of these rows has a button while it should have none, or the other way.
    bool buttonsDiffer(int first, int last) const;
    // The part of the viewport the page shows.
    QRect shownRect() const;
    void showOnceLaidOut(const QUuid &id);

    QueueModel *m_model;
    QAbstractProxyModel *m_rows;
    DownloadRowDelegate *m_delegate;
    Reveal m_reveal;
    QUuid m_showId; // the row to bring into view once laid out, if any
    int m_contentHeight = -1;
    int m_layoutWidth = -1;
    // A layout of every row is due: until it has run, no row's height needs checking.
    bool m_layoutPending = true;
    int m_checkFirst = -1; // rows whose height is to be checked, or -1
    int m_checkLast = -1;
    QSet<QUuid> m_processing;
    Spinner *m_spinner;
    // The step last announced for each item.
    QHash<QUuid, int> m_announced;
    QList<QPointer<RevealButton>> m_buttons;
    bool m_placingScheduled = false;
};
