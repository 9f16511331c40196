#include "ui/queuecard.h"

#include "manager/downloadmanager.h"
#include "manager/queuemodel.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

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

constexpr int spinnerInterval = 90; // ms per spoke

} // namespace

QueueList::QueueList(QueueModel *model, DownloadRow::Reveal reveal, QWidget *parent)
    : QListView(parent), m_model(model), m_rows(new AccessibleRows(this)),
      m_delegate(new DownloadRow(std::move(reveal), this)) {
    setObjectName(QStringLiteral("queueList"));
    setAccessibleName(QStringLiteral("Descargas"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setAutoScroll(false);
    setUniformItemSizes(false);
    setSpacing(0);
    setResizeMode(QListView::Adjust);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);

    m_rows->setSourceModel(model);
    setItemDelegate(m_delegate);
    setModel(m_rows);

    m_spinner.setInterval(spinnerInterval);
    connect(&m_spinner, &QTimer::timeout, this, &QueueList::spin);

    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) {
                for (int row = first; row <= last; ++row)
                    m_heights.insert(row, 0);
                // The row above the new ones now has a separator under it.
                refreshHeights(qMax(0, first - 1), last);
                trackProcessing(first, last);
                updateGeometry();
            });
    connect(model, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int last) {
                for (int row = last; row >= first; --row)
                    m_totalHeight -= m_heights.takeAt(row);
                if (!m_heights.isEmpty())
                    refreshHeights(int(m_heights.size()) - 1, int(m_heights.size()) - 1);
                rebuildProcessing();
                updateGeometry();
            });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        rebuildHeights();
        rebuildProcessing();
    });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] {
        rebuildHeights();
        rebuildProcessing();
    });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                trackProcessing(topLeft.row(), bottomRight.row());
                // Progress lines keep a row's height; only a change of what it shows moves
                // the rows below, and only then is the list laid out again.
                if (refreshHeights(topLeft.row(), bottomRight.row())) {
                    scheduleDelayedItemsLayout();
                    updateGeometry();
                }
            });
    rebuildHeights();
    rebuildProcessing();
    // The list lays itself out later than these handlers run, so it always reads fresh heights.
    m_delegate->setHeightCache(&m_heights);
}

QSize QueueList::sizeHint() const {
    return QSize(DownloadRow::minimumWidth, int(qMin<qint64>(m_totalHeight, QWIDGETSIZE_MAX)));
}

QSize QueueList::minimumSizeHint() const {
    return sizeHint();
}

RowGeometry QueueList::rowGeometry(int row) const {
    if (row < 0 || row >= m_model->rowCount())
        return {};
    const QModelIndex index = m_rows->index(row, 0);
    return m_delegate->geometry(m_model->items().at(row), visualRect(index),
                                row == m_model->rowCount() - 1);
}

void QueueList::rebuildHeights() {
    const int count = m_model->rowCount();
    m_heights = QList<int>(count, 0);
    m_totalHeight = 0;
    if (count > 0)
        refreshHeights(0, count - 1);
    updateGeometry();
}

bool QueueList::refreshHeights(int first, int last) {
    const QList<DownloadItem> &items = m_model->items();
    const int lastRow = int(items.size()) - 1;
    const int width = m_delegate->rowWidth();
    bool changed = false;
    for (int row = qMax(0, first); row <= qMin(last, lastRow); ++row) {
        const int height = m_delegate->rowHeight(items.at(row), width, row == lastRow);
        if (height == m_heights.at(row))
            continue;
        m_totalHeight += height - m_heights.at(row);
        m_heights[row] = height;
        changed = true;
    }
    return changed;
}

void QueueList::trackProcessing(int first, int last) {
    const QList<DownloadItem> &items = m_model->items();
    for (int row = qMax(0, first); row <= qMin(last, int(items.size()) - 1); ++row) {
        const DownloadItem &item = items.at(row);
        if (item.state == DownloadState::processing)
            m_processing.insert(item.id);
        else
            m_processing.remove(item.id);
    }
    if (m_processing.isEmpty())
        m_spinner.stop();
    else if (!m_spinner.isActive())
        m_spinner.start();
}

void QueueList::rebuildProcessing() {
    m_processing.clear();
    trackProcessing(0, m_model->rowCount() - 1);
}

void QueueList::spin() {
    m_spinnerPhase = (m_spinnerPhase + 1) % DownloadRow::spinnerSpokes;
    m_delegate->setSpinnerPhase(m_spinnerPhase);
    if (!isVisible())
        return;
    for (const QUuid &id : std::as_const(m_processing)) {
        const QRect icon = rowGeometry(m_model->rowOf(id)).icon;
        if (!icon.isNull())
            viewport()->update(icon);
    }
}

void QueueList::resizeEvent(QResizeEvent *event) {
    const int width = viewport()->width() > 0 ? viewport()->width() : this->width();
    if (width != m_layoutWidth) {
        m_layoutWidth = width;
        m_delegate->setRowWidth(width);
        const qint64 before = m_totalHeight;
        rebuildHeights();
        // Wrapped error lines may have changed; a list that flows top to bottom does not
        // lay itself out again when only its width changes.
        scheduleDelayedItemsLayout();
        if (before != m_totalHeight)
            updateGeometry();
    }
    QListView::resizeEvent(event);
}

void QueueList::wheelEvent(QWheelEvent *event) {
    // The window's scroll area scrolls; the list has nothing to scroll.
    event->ignore();
}

void QueueList::setHoveredReveal(const QUuid &id) {
    const QUuid before = m_delegate->hoveredReveal();
    if (before == id)
        return;
    m_delegate->setHoveredReveal(id);
    for (const QUuid &changed : {before, id}) {
        if (changed.isNull())
            continue;
        const QRect button = rowGeometry(m_model->rowOf(changed)).reveal;
        if (!button.isNull())
            viewport()->update(button);
    }
}

void QueueList::mouseMoveEvent(QMouseEvent *event) {
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    QUuid hovered;
    if (index.isValid() && rowGeometry(index.row()).reveal.contains(pos))
        hovered = m_model->items().at(index.row()).id;
    setHoveredReveal(hovered);
    QListView::mouseMoveEvent(event);
}

bool QueueList::viewportEvent(QEvent *event) {
    if (event->type() == QEvent::Leave)
        setHoveredReveal(QUuid());
    return QListView::viewportEvent(event);
}

QueueCard::QueueCard(DownloadManager *manager, QWidget *parent)
    : QWidget(parent), m_manager(manager) {
    setObjectName(QStringLiteral("queueContent"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *titleRow = new QHBoxLayout();
    const QFont headline = Theme::headlineFont();
    const int glyph = QFontMetrics(headline).height();
    auto *symbol = new QLabel(this);
    Theme::followPalette(symbol, [symbol, glyph](const QPalette &inherited) {
        symbol->setPixmap(Theme::pixmap(QStringLiteral("list.bullet.rectangle"), glyph,
                                        Theme::text(inherited), symbol->devicePixelRatioF()));
    });
    auto *title = new QLabel(QStringLiteral("Descargas"), this);
    title->setObjectName(QStringLiteral("queueTitle"));
    title->setFont(headline);
    titleRow->addWidget(symbol);
    titleRow->addWidget(title);
    titleRow->addStretch(1);

    m_cancel = new QPushButton(QStringLiteral("Cancelar actual"), this);
    m_cancel->setObjectName(QStringLiteral("cancelCurrentButton"));
    m_cancel->setAutoDefault(false);
    Theme::setTextTone(m_cancel, Theme::red);
    titleRow->addWidget(m_cancel);

    m_clear = new QPushButton(QStringLiteral("Limpiar finalizadas"), this);
    m_clear->setObjectName(QStringLiteral("clearFinishedButton"));
    m_clear->setAutoDefault(false);
    titleRow->addWidget(m_clear);
    layout->addLayout(titleRow);

    QueueModel *model = manager->queueModel();
    m_list = new QueueList(
        model, [manager](const DownloadItem &item) { manager->openOutput(item); }, this);
    m_list->rowDelegate()->setRevealToolTip(manager->platform().desktop.revealAction);
    layout->addWidget(m_list);

    connect(m_cancel, &QPushButton::clicked, manager, &DownloadManager::cancelCurrent);
    connect(m_clear, &QPushButton::clicked, manager, &DownloadManager::clearFinished);
    connect(manager, &DownloadManager::isRunningChanged, this, &QueueCard::updateButtons);

    // Which items are finished, kept per change so a progress line costs no scan of the queue.
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { trackFinished(first, last); });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                trackFinished(topLeft.row(), bottomRight.row());
            });
    connect(model, &QAbstractItemModel::rowsRemoved, this, &QueueCard::rebuildFinished);
    connect(model, &QAbstractItemModel::modelReset, this, &QueueCard::rebuildFinished);
    connect(model, &QAbstractItemModel::layoutChanged, this, &QueueCard::rebuildFinished);
    rebuildFinished();
}

void QueueCard::trackFinished(int first, int last) {
    const QList<DownloadItem> &items = m_manager->items();
    for (int row = qMax(0, first); row <= qMin(last, int(items.size()) - 1); ++row) {
        const DownloadItem &item = items.at(row);
        if (isFinished(item.state))
            m_finished.insert(item.id);
        else
            m_finished.remove(item.id);
    }
    updateButtons();
}

void QueueCard::rebuildFinished() {
    m_finished.clear();
    trackFinished(0, int(m_manager->items().size()) - 1);
}

void QueueCard::updateButtons() {
    m_cancel->setVisible(m_manager->isRunning());
    m_clear->setEnabled(!m_finished.isEmpty());
}
