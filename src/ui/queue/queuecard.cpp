/*
 * Builds the queue's title row (symbol, title, cancel and clear buttons) above the list of rows,
 * and keeps the two buttons in step with the manager. Clearing goes straight to the manager, while
 * cancelling first passes a time check in the card. A change in running state, item states or rows
 * leads to one refresh, which reads the manager and its model afresh, so the card keeps no copy of
 * the queue's state that could go stale.
 */
#include "ui/queue/queuecard.h"

#include "manager/downloadmanager.h"
#include "manager/queuemodel.h"
#include "ui/controls/actionbutton.h"
#include "ui/controls/mnemonic.h"
#include "ui/queue/rowactions.h"
#include "ui/theme/theme.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyleHints>
#include <QVBoxLayout>
#include <algorithm>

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
    // The symbol takes the headline's line height, so it grows with the title's font.
    const int glyph = QFontMetrics(headline).height();
    auto *symbol = new QLabel(this);
    symbol->setObjectName(QStringLiteral("queueSymbol"));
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
    setMnemonicText(m_cancel, QStringLiteral("Cancela&r actual"));
    m_cancel->setObjectName(QStringLiteral("cancelCurrentButton"));
    // Red, readable on the button's own face, which the style paints a shade lighter.
    Theme::setTextTone(m_cancel, [](const QPalette &p) {
        const QColor face = p.color(QPalette::Button);
        return Theme::readable(Theme::red(p), {face, face.lighter(125), face.lighter(140)},
                               Theme::smallTextContrast + Theme::paintedMargin);
    });
    titleRow->addWidget(m_cancel);
    // The layout already puts symbolGap between neighbours, so only the difference is added: the
    // two buttons end up 12 pixels apart.
    titleRow->addSpacing(spacing - Theme::symbolGap);

    m_clear = new ActionButton(this);
    setMnemonicText(m_clear, QStringLiteral("&Limpiar finalizadas"));
    m_clear->setObjectName(QStringLiteral("clearFinishedButton"));
    titleRow->addWidget(m_clear);
    layout->addLayout(titleRow);

    QueueModel *model = manager->queueModel();
    // The list calls this when a row's reveal button is clicked, with the item looked up by its id
    // at that moment.
    m_list = new QueueList(
        model, [manager](const DownloadItem &item) { manager->openOutput(item); }, this);
    m_list->rowDelegate()->setRevealToolTip(manager->platform().desktop.revealAction);
    layout->addWidget(m_list);
    m_rowActions = new RowActions(manager, m_list);

    connect(m_cancel, &QPushButton::clicked, this, &QueueCard::cancelPressed);
    connect(m_clear, &QPushButton::clicked, manager, &DownloadManager::clearFinished);
    connect(manager, &DownloadManager::isRunningChanged, this, &QueueCard::updateButtons);
    // The model counts the items of each state, so a progress line costs no scan of the queue.
    connect(model, &QueueModel::stateChanged, this, &QueueCard::updateButtons);
    // Rows that come or go, like a reset, can add the first finished item or take away the last.
    connect(model, &QAbstractItemModel::rowsInserted, this, &QueueCard::updateButtons);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &QueueCard::updateButtons);
    connect(model, &QAbstractItemModel::modelReset, this, &QueueCard::updateButtons);
    // The signals tell only of later changes; this call sets the buttons for what the manager
    // already holds.
    updateButtons();
}

void QueueCard::cancelPressed() {
    // A double click is one press: its second half would cancel the item that the first one let
    // start.
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    // The timer is invalid until the first press, which therefore passes.
    if (m_lastCancel.isValid() && m_lastCancel.elapsed() < interval)
        return;
    // Only an accepted press restarts the timer. With an interval of 400 ms and presses at 0, 300
    // and 500 ms, the second is dropped and the third cancels.
    m_lastCancel.start();
    m_manager->cancelCurrent();
}

void QueueCard::updateButtons() {
    m_cancel->setVisible(m_manager->isRunning());
    const QueueModel *model = m_manager->queueModel();
    // One count per state is read, so the cost does not grow with the queue; a single finished
    // item is enough.
    const bool anyFinished = std::any_of(downloadStates.begin(), downloadStates.end(),
                                         [model](const DownloadStateInfo &info) {
                                             return info.finished && model->count(info.state) > 0;
                                         });
    m_clear->setEnabled(anyFinished);
}
