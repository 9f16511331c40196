/*
 * Presents the queue to assistive technology as a one-column table whose rows are looked up by
 * item id. The factory at the end makes one ListAccessible for a list; its child() makes a
 * RowAccessible on first request, registers it with Qt and keeps the registration in m_rows, so a
 * later request for the same item gets the same object. A row stores no position: it asks the
 * queue model again at each call and becomes invalid once its item or the list is gone.
 * modelChange() drops the rows whose items have left.
 */
#include "ui/queue/queuelistaccessible.h"

#include "manager/queuemodel.h"
#include "ui/queue/queuelist.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QItemSelectionModel>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWindow>
#include <algorithm>

namespace {

// One row, found by its item's id: rows move as others leave, and a screen reader keeps the
// object it was told of.
class RowAccessible final : public QAccessibleInterface,
                            public QAccessibleValueInterface,
                            public QAccessibleTableCellInterface,
                            public QAccessibleActionInterface {
public:
    RowAccessible(QueueList *list, const QUuid &id) : m_list(list), m_id(id) {}

    const QueueList *list() const { return m_list; }
    // Looked up at each call, since the position shifts when an earlier row leaves. -1 means the
    // item has left the queue or the list was destroyed; isValid() and the guards in the methods
    // below rest on that.
    int row() const { return m_list ? m_list->queue()->rowOf(m_id) : -1; }

    bool isValid() const override { return row() >= 0; }
    // A row is painted, not a QObject, so Qt can't tie the interface's life to an object.
    // ListAccessible registers and deletes it by hand for that reason.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override {
        return m_list ? QAccessible::queryAccessibleInterface(m_list) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QString text(QAccessible::Text t) const override {
        // Only the name is supplied; a request for a description, value or help text gets an empty
        // string.
        if (t != QAccessible::Name || !isValid())
            return {};
        return index().data(Qt::AccessibleTextRole).toString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect rect = m_list->visualRect(index());
        // visualRect() is in viewport coordinates, so the corner is mapped through the viewport
        // and not through the list, whose origin can differ by the frame.
        return {m_list->viewport()->mapToGlobal(rect.topLeft()), rect.size()};
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid())
            return state;
        const QModelIndex at = index();
        // Only the part of the list the page shows counts as showing.
        const QRect shown = m_list->viewport()->visibleRegion().boundingRect();
        // Both rectangles are in viewport coordinates. A row scrolled out of an enclosing area
        // misses the visible region and is reported invisible, though the list itself is shown.
        state.invisible = !m_list->isVisible() || !shown.intersects(m_list->visualRect(at));
        state.selectable = true;
        state.focusable = true;
        state.extSelectable = m_list->selectionMode() == QAbstractItemView::ExtendedSelection;
        state.selected = m_list->selectionModel()->isSelected(at);
        // The current row has the focus only while its list does.
        state.focused = m_list->hasFocus() && m_list->currentIndex() == at;
        return state;
    }

    // Each cast has to name its base class: with several bases they lie at different addresses
    // inside the object, and the caller turns the void pointer straight back into the interface it
    // asked for.
    void *interface_cast(QAccessible::InterfaceType type) override {
        switch (type) {
        case QAccessible::ValueInterface:
            return static_cast<QAccessibleValueInterface *>(this);
        case QAccessible::TableCellInterface:
            return static_cast<QAccessibleTableCellInterface *>(this);
        case QAccessible::ActionInterface:
            return static_cast<QAccessibleActionInterface *>(this);
        default:
            return nullptr;
        }
    }

    // The value: the percentage the row paints; a completed row is at 100.
    QVariant currentValue() const override {
        // The validity test comes first so that item() is not called with row -1; a row that has
        // left reports 0.
        return isValid() ? int(rowDisplay::percentage(m_list->queue()->item(row()).progress)) : 0;
    }
    // Progress is read-only to assistive technology, so a request to set it is dropped.
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

    bool isSelected() const override {
        return isValid() && m_list->selectionModel()->isSelected(index());
    }
    QList<QAccessibleInterface *> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return row(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

    QStringList actionNames() const override { return {setFocusAction(), toggleAction()}; }
    void doAction(const QString &name) override {
        // A screen reader may still hold a row whose item has left; its actions then do nothing.
        if (!isValid())
            return;
        if (name == setFocusAction()) {
            // Making the row current comes before the focus, so the list gains focus with this row
            // already current. The toggle action below changes the selection alone and leaves the
            // current row where it was.
            m_list->setCurrentIndex(index());
            m_list->setFocus(Qt::OtherFocusReason);
        } else if (name == toggleAction()) {
            m_list->selectionModel()->select(index(), QItemSelectionModel::Toggle);
        }
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    // Built afresh from row(), because a stored index would go stale when rows move. Callers check
    // isValid() first.
    QModelIndex index() const { return m_list->model()->index(row(), 0); }

    // Turns null when the list is destroyed, which a row still held elsewhere sees as being
    // invalid.
    QPointer<QueueList> m_list;
    QUuid m_id;
};

class ListAccessible final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ListAccessible(QueueList *list) : QAccessibleWidget(list, QAccessible::List) {}
    ~ListAccessible() override {
        // The rows belong to Qt's accessibility cache once registered, and no QObject's
        // destruction would remove them, so they are deleted here by their ids.
        for (QAccessible::Id id : std::as_const(m_rows))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return list()->queue()->rowCount(); }
    QAccessibleInterface *child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Keyed by id and not by index: when row 0 leaves, the item from row 1 is found under the
        // same key and keeps its interface.
        const QUuid id = list()->queue()->item(index).id;
        const auto known = m_rows.constFind(id);
        if (known != m_rows.cend()) {
            // An id that Qt no longer knows gives null; a new row is then made and its
            // registration replaces the old entry.
            if (QAccessibleInterface *row = QAccessible::accessibleInterface(*known))
                return row;
        }
        auto *row = new RowAccessible(list(), id);
        // Registration hands the row over to Qt's cache, so only its id is kept here.
        m_rows.insert(id, QAccessible::registerAccessibleInterface(row));
        return row;
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        const auto *row = dynamic_cast<const RowAccessible *>(child);
        // The cast gives null for a null pointer or another kind of interface, and the list
        // comparison turns away rows of a different QueueList. Both end in -1.
        return row && row->list() == list() ? row->row() : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override {
        // Assistive technology asks in screen coordinates, while indexAt() expects the viewport's.
        const QModelIndex at = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
        return at.isValid() ? child(at.row()) : nullptr;
    }
    QAccessibleInterface *focusChild() const override {
        const QModelIndex current = list()->currentIndex();
        // Null while the list lacks the focus, in step with the focused state each row reports.
        return list()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
    }
    void *interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override {
        // With a single column, any other column has no cell; child() checks the row's range.
        return column == 0 ? child(row) : nullptr;
    }
    int selectedCellCount() const override { return selectedRowCount(); }
    QList<QAccessibleInterface *> selectedCells() const override {
        QList<QAccessibleInterface *> cells;
        for (int row : selectedRows())
            cells.append(child(row));
        return cells;
    }
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override { return 1; }
    int rowCount() const override { return childCount(); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override {
        QList<int> rows;
        for (const QModelIndex &index : list()->selectionModel()->selectedRows())
            rows.append(index.row());
        // The selection model lists rows by how they were selected. Selecting 5 and then 2 still
        // gives 2, 5 here.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override {
        return list()->selectionModel()->isRowSelected(row, {});
    }
    bool selectRow(int row) override { return select(row, QItemSelectionModel::Select); }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override { return select(row, QItemSelectionModel::Deselect); }
    bool unselectColumn(int) override { return false; }
    // Rows that left the queue leave the accessibility tree too.
    void modelChange(QAccessibleTableModelChangeEvent *) override {
        // Ids are gathered into a set first, so each known row needs one lookup and not a walk
        // through the queue. The event's own details are not used.
        QSet<QUuid> present;
        for (const QueueEntry &entry : list()->queue()->entries())
            present.insert(entry.item.id);
        for (auto it = m_rows.begin(); it != m_rows.end();) {
            if (present.contains(it.key())) {
                ++it;
                continue;
            }
            // The interface is deleted while the entry still holds its id; erase() then returns
            // the next entry, so the loop doesn't advance by itself.
            QAccessible::deleteAccessibleInterface(it.value());
            it = m_rows.erase(it);
        }
    }

private:
    // The cast holds because the constructor accepts nothing but a QueueList.
    QueueList *list() const { return static_cast<QueueList *>(widget()); }
    bool select(int row, QItemSelectionModel::SelectionFlag how) {
        const QModelIndex index = list()->model()->index(row, 0);
        if (!index.isValid())
            return false;
        // The flag carries no Clear, so the other selected rows stay selected. True tells that the
        // row exists, not that its selection changed.
        list()->selectionModel()->select(index, how | QItemSelectionModel::Rows);
        return true;
    }

    // Mutable because child() is const in Qt's interface yet fills this on demand.
    mutable QHash<QUuid, QAccessible::Id> m_rows;
};

} // namespace

QAccessibleInterface *queueListAccessible(const QString &className, QObject *object) {
    // Null lets Qt try its other factories. The class name is what makes the static_cast below
    // valid, so it must match before the cast.
    if (className != QLatin1String("QueueList") || !object || !object->isWidgetType())
        return nullptr;
    return new ListAccessible(static_cast<QueueList *>(object));
}
