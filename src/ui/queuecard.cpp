/*
 * Builds the queue region and keeps its two buttons in step with the manager. The buttons call the
 * manager directly; changes come back through its running signal and the model's signals. The ids
 * of finished items are held in a set: inserted and changed rows update only their own entries,
 * while removals, resets and reordering rebuild it. Both paths end in updateButtons().
 */
#include "ui/queuecard.h"

#include "manager/downloadmanager.h"
#include "manager/queuemodel.h"
#include "ui/actionbutton.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr int spacing = 12;
} // namespace

QueueCard::QueueCard(DownloadManager *manager, QWidget *parent)
    : QWidget(parent), m_manager(manager) {
    setObjectName(QStringLiteral("queueContent"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);

    auto *titleRow = new QHBoxLayout();
    titleRow->setSpacing(Theme::symbolGap);
    const QFont headline = Theme::headlineFont();
    // The symbol is as tall as a line of the headline, so it grows with the font.
    const int glyph = QFontMetrics(headline).height();
    auto *symbol = new QLabel(this);
    symbol->setObjectName(QStringLiteral("queueSymbol"));
    // The symbol is a pixmap with its colour drawn in, so it has to be made again whenever the
    // inherited palette changes.
    Theme::followPalette(symbol, [symbol, glyph](const QPalette &inherited) {
        Theme::setSymbol(symbol, QStringLiteral("list.bullet.rectangle"), glyph,
                         Theme::text(inherited));
    });
    auto *title = new QLabel(QStringLiteral("Descargas"), this);
    title->setObjectName(QStringLiteral("queueTitle"));
    title->setFont(headline);
    titleRow->addWidget(symbol);
    titleRow->addWidget(title);
    titleRow->addStretch(1);

    m_cancel = new ActionButton(this);
    m_cancel->setText(QStringLiteral("Cancelar actual"));
    m_cancel->setObjectName(QStringLiteral("cancelCurrentButton"));
    // Red, readable on the button's own face.
    Theme::setTextTone(m_cancel, [](const QPalette &p) {
        return Theme::readable(Theme::red(p), {p.color(QPalette::Button)});
    });
    titleRow->addWidget(m_cancel);
    // The row's own gap is symbolGap; this adds the rest, so the two buttons stand 12 apart.
    titleRow->addSpacing(spacing - Theme::symbolGap);

    m_clear = new ActionButton(this);
    m_clear->setText(QStringLiteral("Limpiar finalizadas"));
    m_clear->setObjectName(QStringLiteral("clearFinishedButton"));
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
    // By the time this signal arrives the removed items are gone and their ids can't be read, so
    // the set is built anew.
    connect(model, &QAbstractItemModel::rowsRemoved, this, &QueueCard::rebuildFinished);
    connect(model, &QAbstractItemModel::modelReset, this, &QueueCard::rebuildFinished);
    connect(model, &QAbstractItemModel::layoutChanged, this, &QueueCard::rebuildFinished);
    // Covers items already in the queue before the signals were connected, and sets the buttons'
    // first state.
    rebuildFinished();
}

void QueueCard::setHeightLimit(int height) {
    // The list gets what the title row and the gap leave: with a control height of 28, a limit of
    // 400 gives it 400 - 28 - 12 = 360.
    m_list->setHeightLimit(height - Theme::controlHeight - spacing);
}

void QueueCard::trackFinished(int first, int last) {
    const QList<DownloadItem> &items = m_manager->items();
    // The range is clamped to the items there are. For an empty queue last is -1, so the loop is
    // skipped and only the buttons are updated.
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
    // Cancel disappears when nothing runs, while the clear button stays in place and is only
    // disabled.
    m_cancel->setVisible(m_manager->isRunning());
    m_clear->setEnabled(!m_finished.isEmpty());
}
