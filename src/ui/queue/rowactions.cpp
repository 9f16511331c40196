/*
 * Turns mouse, keyboard and menu input on the queue's list into calls on the download manager. An
 * event filter on the list and its viewport catches the input and picks a row, menu() builds the
 * entries for it, and trigger() carries an action out. All ways in meet in trigger(), which asks
 * targets() again which items the action applies to, so an action that no longer fits a row does
 * nothing.
 */
#include "ui/queue/rowactions.h"

#include "manager/downloadmanager.h"
#include "manager/queuemodel.h"
#include "ui/queue/queuelist.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>

RowActions::RowActions(DownloadManager *manager, QueueList *list)
    : QObject(list), m_manager(manager), m_list(list) {
    m_list->setContextMenuPolicy(Qt::DefaultContextMenu);
    // Keys arrive at the list, mouse events at its viewport, so the filter sits on both.
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            trigger(RowAction::open, index.row());
    });
}

int RowActions::currentRow() const {
    const QModelIndex current = m_list->currentIndex();
    return current.isValid() ? current.row() : -1;
}

QList<QUuid> RowActions::targets(RowAction action, int row) const {
    const QueueModel *model = m_manager->queueModel();
    if (row < 0 || row >= model->rowCount())
        return {};
    // With rows 1, 3 and 4 selected, a selection-wide action started on 3 takes all three, while
    // one started on 7 takes 7 alone.
    QList<int> rows{row};
    const QItemSelectionModel *selection = m_list->selectionModel();
    if (rowAction::actsOnSelection(action) && selection &&
        selection->isRowSelected(row, QModelIndex())) {
        rows.clear();
        for (const QModelIndex &index : selection->selectedRows())
            rows.append(index.row());
        // Put in queue order, since the selection model lists rows as they were selected; the ids
        // passed on keep this order.
        std::sort(rows.begin(), rows.end());
    }
    QList<QUuid> ids;
    for (int at : std::as_const(rows)) {
        const DownloadItem &item = model->item(at);
        // Tested for each row, so a mixed selection is narrowed to the fitting items and may come
        // out empty.
        if (rowAction::applies(action, item, m_manager->isRunningItem(item.id)))
            ids.append(item.id);
    }
    return ids;
}

void RowActions::trigger(RowAction action, int row) {
    const QList<QUuid> ids = targets(action, row);
    if (ids.isEmpty())
        return;
    const QueueModel *model = m_manager->queueModel();
    // A copy, because the calls below may change the queue that a reference would point into.
    // Actions for a single item use this first target; retry and remove take the whole list.
    const DownloadItem item = model->item(model->rowOf(ids.first()));
    switch (action) {
    case RowAction::open:
        m_manager->openFile(item);
        break;
    case RowAction::reveal:
        m_manager->openOutput(item);
        break;
    case RowAction::showLog:
        emit showLogRequested(item.id);
        break;
    case RowAction::retry:
        m_manager->retry(ids);
        break;
    case RowAction::cancel:
        m_manager->cancel(item.id);
        break;
    case RowAction::remove:
        m_manager->remove(ids);
        break;
    case RowAction::copyLink:
        QGuiApplication::clipboard()->setText(item.url);
        break;
    }
}

QMenu *RowActions::menu(int row) {
    const QueueModel *model = m_manager->queueModel();
    if (row < 0 || row >= model->rowCount())
        return nullptr;
    const DownloadItem &item = model->item(row);
    auto *menu = new QMenu(m_list);
    menu->setObjectName(QStringLiteral("rowMenu"));
    // The menu deletes itself when closed, so the caller shows it and keeps no pointer.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QUuid id = item.id;
    for (RowAction action : rowAction::applicable(item, m_manager->isRunningItem(id))) {
        QAction *entry = menu->addAction(rowAction::label(action));
        entry->setObjectName(QStringLiteral("rowAction") + QString::number(int(action)));
        entry->setData(int(action));
        // The row is found again by its id: the queue may change while the menu is open.
        connect(entry, &QAction::triggered, this, [this, action, id] {
            // -1 means the item left while the menu was open; the choice is then dropped.
            const int at = m_manager->queueModel()->rowOf(id);
            if (at >= 0)
                trigger(action, at);
        });
    }
    return menu;
}

void RowActions::popUp(int row, const QPoint &globalPosition) {
    QMenu *shown = menu(row);
    if (!shown)
        return;
    if (shown->isEmpty()) {
        // A menu that is never shown is never closed, so WA_DeleteOnClose would not free it.
        delete shown;
        return;
    }
    shown->popup(globalPosition);
}

bool RowActions::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::ContextMenu) {
        auto *context = static_cast<QContextMenuEvent *>(event);
        int row = -1;
        QPoint at = context->globalPos();
        if (context->reason() == QContextMenuEvent::Mouse) {
            // The position is mapped from the screen because the event may come from the list or
            // its viewport, whose origins can differ.
            const QPoint local = m_list->viewport()->mapFromGlobal(context->globalPos());
            const QModelIndex index = m_list->indexAt(local);
            row = index.isValid() ? index.row() : -1;
            // A right click outside the selection acts on the row under it alone.
            if (index.isValid() && !m_list->selectionModel()->isSelected(index))
                m_list->selectionModel()->setCurrentIndex(
                    index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        } else {
            // The Menu key has no useful pointer position, so the menu opens at the centre of the
            // current row. Without a current row, row is -1 and popUp() shows nothing.
            row = currentRow();
            const QRect rect = m_list->visualRect(m_list->currentIndex());
            at = m_list->viewport()->mapToGlobal(rect.isValid() ? rect.center() : QPoint());
        }
        popUp(row, at);
        // Consumed even when no menu appeared, so the event goes no further.
        return true;
    }
    if (event->type() == QEvent::KeyPress && watched == m_list) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is masked out so that Enter on the numeric keypad counts as plain Enter.
        const Qt::KeyboardModifiers modifiers =
            key->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
        if (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier) {
            // Goes through the keyboard branch above, which works out its own position; the empty
            // points are not used.
            QContextMenuEvent context(QContextMenuEvent::Keyboard, QPoint(), QPoint());
            eventFilter(m_list, &context);
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            modifiers == Qt::NoModifier) {
            // With no current row this passes -1, for which targets() is empty and trigger()
            // returns.
            trigger(RowAction::open, currentRow());
            return true;
        }
        if (key->key() == Qt::Key_Delete && modifiers == Qt::NoModifier) {
            trigger(RowAction::remove, currentRow());
            return true;
        }
        if (key == QKeySequence::Copy) {
            trigger(RowAction::copyLink, currentRow());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
