#include "ui/queue/queuelist.h"

#include "manager/queuemodel.h"
#include "ui/controls/spinner.h"
#include "ui/queue/queuelistaccessible.h"
#include "ui/queue/revealbutton.h"
#include "ui/theme/theme.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QIdentityProxyModel>
#include <QScrollBar>
#include <QTimer>

namespace {

// Gives assistive technology the same percentage the row paints (truncated, not rounded).
class AccessibleRows final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override {
        if (role == Qt::AccessibleTextRole && index.isValid())
            return accessibleText(
                QIdentityProxyModel::data(index, QueueModel::ItemRole).value<DownloadItem>());
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

QueueList::QueueList(QueueModel *model, Reveal reveal, QWidget *parent)
    : QListView(parent), m_model(model), m_rows(new AccessibleRows(this)),
      m_delegate(new DownloadRowDelegate(this)), m_reveal(std::move(reveal)),
      m_spinner(new Spinner(this)) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(queueListAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("queueList"));
    setAccessibleName(QStringLiteral("Descargas"));
    setFrameShape(QFrame::NoFrame);
    // The list is as tall as its rows and the page scrolls it: one scroll bar for the window.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Ctrl and Shift pick several rows for the actions that act on a selection.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Reached by Tab; the arrow keys move between rows.
    setFocusPolicy(Qt::StrongFocus);
    setAutoScroll(false);
    setUniformItemSizes(false);
    setSpacing(0);
    // Only a change of width lays the rows out again (resizeEvent), not one of height.
    setResizeMode(QListView::Fixed);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);

    m_rows->setSourceModel(model);
    // The proxy keeps the rows as they are, so the model serves the delegate directly.
    m_delegate->setItems(model);
    setItemDelegate(m_delegate);
    setModel(m_rows);

    m_spinner->setObjectName(QStringLiteral("processingSpinner"));
    connect(m_spinner, &Spinner::advanced, this, &QueueList::spin);

    // The view lays every row out again after an insertion, a removal or a reset; the items
    // that spin change only if the count of processing ones no longer matches.
    const auto rebuild = [this] {
        m_layoutPending = true;
        if (m_model->count(DownloadState::processing) != m_processing.size())
            rebuildProcessing();
        schedulePlacing();
    };
    connect(model, &QAbstractItemModel::rowsInserted, this, rebuild);
    // A newly queued row is brought into view, and so is the row that starts after it.
    connect(
        model, &QAbstractItemModel::rowsInserted, this,
        [this](const QModelIndex &, int, int last) { showOnceLaidOut(m_model->item(last).id); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, rebuild);
    // Rows that leave take their last announced step with them.
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) {
                for (int row = first; row <= last; ++row)
                    m_announced.remove(m_model->item(row).id);
            });
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_announced.clear(); });
    connect(model, &QAbstractItemModel::modelReset, this, rebuild);
    connect(model, &QAbstractItemModel::layoutChanged, this, rebuild);
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                // Checked once the model's signal is over, for the same reason.
                scheduleHeightCheck(topLeft.row(), bottomRight.row());
                announce(topLeft.row(), bottomRight.row());
                // A progress line changes no button; a row that gains or loses one does.
                if (buttonsDiffer(topLeft.row(), bottomRight.row()))
                    schedulePlacing();
            });
    // Which items spin, kept per change of state so a progress line costs nothing here.
    connect(model, &QueueModel::stateChanged, this,
            [this](const QUuid &id, DownloadState, DownloadState to) {
                if (to == DownloadState::downloading)
                    showOnceLaidOut(id);
                if (to == DownloadState::processing)
                    m_processing.insert(id);
                else
                    m_processing.remove(id);
                spinWhileProcessing();
            });
    rebuildProcessing();
}

QSize QueueList::sizeHint() const {
    // The rows' height as the view last laid them out: a layout run from here, inside a layout
    // pass or a model's signal, would rebuild the rows under whoever is reading them (assistive
    // technology among them). A due layout updates the hint when it has run.
    return QSize(DownloadRowDelegate::minimumWidth, contentsSize().height());
}

QSize QueueList::minimumSizeHint() const {
    return sizeHint();
}

void QueueList::scrollTo(const QModelIndex &index, ScrollHint) {
    // Nothing to scroll here: the page that holds the list brings the row into view.
    if (index.isValid())
        emit rowToShow(visualRect(index));
}

void QueueList::showOnceLaidOut(const QUuid &id) {
    const bool scheduled = !m_showId.isNull();
    m_showId = id;
    if (scheduled)
        return;
    // After the model's signal and the layout it calls for, so the row has its place.
    QTimer::singleShot(0, this, [this] {
        const int row = m_model->rowOf(std::exchange(m_showId, QUuid()));
        if (row >= 0)
            scrollTo(m_rows->index(row, 0), EnsureVisible);
    });
}

void QueueList::visibleAreaChanged() {
    schedulePlacing();
}

QRect QueueList::shownRect() const {
    // The part of the rows the page shows, not the list's whole height.
    return viewport()->visibleRegion().boundingRect() & viewport()->rect();
}

RowGeometry QueueList::rowGeometry(int row) const {
    if (row < 0 || row >= m_model->rowCount())
        return {};
    const QModelIndex index = m_rows->index(row, 0);
    return m_delegate->geometry(m_model->item(row), visualRect(index),
                                row == m_model->rowCount() - 1);
}

bool QueueList::isAnimating() const {
    return m_spinner->isSpinning();
}

RevealButton *QueueList::revealButton(int row) const {
    if (row < 0 || row >= m_model->rowCount())
        return nullptr;
    const QUuid id = m_model->item(row).id;
    for (const QPointer<RevealButton> &button : m_buttons) {
        if (button && button->isVisibleTo(button->parentWidget()) && button->item() == id)
            return button;
    }
    return nullptr;
}

void QueueList::scheduleHeightCheck(int first, int last) {
    if (m_checkFirst >= 0) {
        m_checkFirst = qMin(m_checkFirst, first);
        m_checkLast = qMax(m_checkLast, last);
        return;
    }
    m_checkFirst = first;
    m_checkLast = last;
    QTimer::singleShot(0, this, [this] {
        const int from = m_checkFirst, to = m_checkLast;
        m_checkFirst = m_checkLast = -1;
        checkHeights(from, to);
    });
}

void QueueList::relayout() {
    m_layoutPending = true;
    scheduleDelayedItemsLayout();
    updateGeometry();
}

void QueueList::doItemsLayout() {
    m_layoutPending = false;
    QListView::doItemsLayout();
}

void QueueList::checkHeights(int first, int last) {
    // Asking a row's place would run the due layout now, only to run another after it.
    if (m_layoutPending)
        return;
    const int lastRow = m_model->rowCount() - 1;
    for (int row = qMax(0, first); row <= qMin(last, lastRow); ++row) {
        // Progress lines keep a row's height; only a change of what it shows moves the rows
        // below, and only then is the list laid out again.
        const int laidOut = visualRect(m_rows->index(row, 0)).height();
        if (laidOut !=
            m_delegate->rowHeight(m_model->item(row), m_delegate->rowWidth(), row == lastRow)) {
            relayout();
            return;
        }
    }
}

void QueueList::spinWhileProcessing() {
    if (m_processing.isEmpty())
        m_spinner->stop();
    else
        m_spinner->start();
}

void QueueList::rebuildProcessing() {
    m_processing.clear();
    for (const QueueEntry &entry : m_model->entries()) {
        if (entry.item.state == DownloadState::processing)
            m_processing.insert(entry.item.id);
    }
    spinWhileProcessing();
}

void QueueList::spin() {
    m_delegate->setSpinnerPhase(m_spinner->phase());
    if (!isVisible())
        return;
    const QRect shown = shownRect();
    for (const QUuid &id : std::as_const(m_processing)) {
        const QRect icon = rowGeometry(m_model->rowOf(id)).icon;
        if (!icon.isNull() && shown.intersects(icon))
            viewport()->update(icon);
    }
}

void QueueList::resizeEvent(QResizeEvent *event) {
    const int width = viewport()->width() > 0 ? viewport()->width() : this->width();
    if (width != m_layoutWidth) {
        m_layoutWidth = width;
        m_delegate->setRowWidth(width);
        // Wrapped error lines may have changed; a list that flows top to bottom does not
        // lay itself out again when only its width changes.
        relayout();
    }
    QListView::resizeEvent(event);
    schedulePlacing();
}

void QueueList::moveEvent(QMoveEvent *event) {
    QListView::moveEvent(event);
    placeButtons();
}

void QueueList::updateGeometries() {
    QListView::updateGeometries();
    const int content = contentsSize().height();
    if (content != m_contentHeight) {
        m_contentHeight = content;
        updateGeometry();
    }
    schedulePlacing();
}

void QueueList::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    placeButtons();
}

void QueueList::focusInEvent(QFocusEvent *event) {
    // Reached by the keyboard: the first row in view becomes the current one, shown by its ring.
    if (!currentIndex().isValid() && m_model->rowCount() > 0)
        setCurrentIndex(indexAt(QPoint(1, 1)).isValid() ? indexAt(QPoint(1, 1))
                                                        : m_rows->index(0, 0));
    QListView::focusInEvent(event);
    announceCurrentFocus();
}

void QueueList::focusOutEvent(QFocusEvent *event) {
    QListView::focusOutEvent(event);
    announceCurrentFocus();
}

void QueueList::announceCurrentFocus() {
    if (!QAccessible::isActive() || !currentIndex().isValid())
        return;
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(this);
    if (QAccessibleInterface *row = list ? list->child(currentIndex().row()) : nullptr) {
        QAccessible::State changed;
        changed.focused = true;
        QAccessibleStateChangeEvent event(row, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void QueueList::announce(int first, int last) {
    // Nobody listens: a reader that starts later hears the next step.
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface *list = nullptr;
    for (int row = qMax(0, first); row <= qMin(last, m_model->rowCount() - 1); ++row) {
        const DownloadItem &item = m_model->item(row);
        const int step = announcedStep(item);
        auto known = m_announced.find(item.id);
        if (known != m_announced.end() && *known == step)
            continue;
        m_announced.insert(item.id, step);
        if (!list)
            list = QAccessible::queryAccessibleInterface(this);
        if (QAccessibleInterface *cell = list ? list->child(row) : nullptr) {
            QAccessibleValueChangeEvent value(cell, cell->valueInterface()->currentValue());
            QAccessible::updateAccessibility(&value);
            QAccessibleEvent name(cell, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&name);
        }
    }
}

void QueueList::schedulePlacing() {
    if (m_placingScheduled)
        return;
    m_placingScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_placingScheduled = false;
        placeButtons();
    });
}

void QueueList::placeButtons() {
    QWidget *host = parentWidget() ? parentWidget() : this;
    const QRect view = shownRect();
    qsizetype used = 0;
    const int count = m_model->rowCount();
    if (view.isEmpty()) {
        for (const QPointer<RevealButton> &button : std::as_const(m_buttons))
            if (button)
                button->hide();
        return;
    }
    const QModelIndex first = indexAt(view.topLeft());
    const QModelIndex last = indexAt(QPoint(view.left(), view.bottom()));
    const int from = first.isValid() ? first.row() : 0;
    const int to = last.isValid() ? last.row() : count - 1;
    for (int row = from; row <= to && isVisible(); ++row) {
        const DownloadItem &item = m_model->item(row);
        if (!hasRevealButton(item))
            continue;
        const QRect rect = visualRect(m_rows->index(row, 0));
        const QRect reveal = m_delegate->geometry(item, rect, row == count - 1).reveal;
        // Only a button wholly in view: the card does not clip what lies over the list.
        if (view.isEmpty() || !view.contains(reveal))
            continue;
        if (used == m_buttons.size()) {
            auto *button = new RevealButton(host);
            // Keyboard order: after the list, then after the buttons before it, row by row.
            QWidget *before =
                m_buttons.isEmpty() ? static_cast<QWidget *>(this) : m_buttons.constLast().data();
            QWidget::setTabOrder(before, button);
            connect(button, &QPushButton::clicked, this, [this, button] {
                const int at = m_model->rowOf(button->item());
                if (at >= 0 && m_reveal)
                    m_reveal(m_model->item(at));
            });
            m_buttons.append(button);
        }
        RevealButton *button = m_buttons.at(used++);
        button->setItem(item.id);
        button->setAction(m_delegate->revealToolTip(), item.title);
        button->move(viewport()->mapTo(host, reveal.topLeft()));
        button->raise();
        button->show();
    }
    for (qsizetype i = used; i < m_buttons.size(); ++i) {
        if (m_buttons.at(i))
            m_buttons.at(i)->hide();
    }
}

bool QueueList::buttonsDiffer(int first, int last) const {
    for (int row = qMax(0, first); row <= qMin(last, m_model->rowCount() - 1); ++row) {
        const DownloadItem &item = m_model->item(row);
        bool shown = false;
        for (const QPointer<RevealButton> &button : m_buttons)
            shown = shown || (button && button->isVisibleTo(button->parentWidget()) &&
                              button->item() == item.id);
        if (shown != hasRevealButton(item))
            return true;
    }
    return false;
}
