/*
 * Builds a row of joined checkable buttons in an exclusive QButtonGroup whose ids are the
 * positions in the text list. A change of choice, by click or by setCurrentIndex(), comes back
 * through idToggled, which repaints the accent, moves the focus proxy and emits
 * currentIndexChanged. An accessibility factory presents the buttons as radio buttons.
 */
#include "ui/controls/segmentedcontrol.h"

#include "ui/controls/actionbutton.h"
#include "ui/controls/mnemonic.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QHBoxLayout>

namespace {

// A segment is one radio button of a group over assistive technology, checked when chosen.
class SegmentAccessible final : public QAccessibleWidget {
public:
    explicit SegmentAccessible(QWidget *segment)
        : QAccessibleWidget(segment, QAccessible::RadioButton) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = button()->isChecked();
        return state;
    }
    QStringList actionNames() const override {
        return QStringList{pressAction(), toggleAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &name) override {
        if (name == pressAction() || name == toggleAction())
            button()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }
};

// Returning nullptr lets Qt go on to its other factories. The parent is checked because an
// ActionButton outside a SegmentedControl must keep its usual interface.
QAccessibleInterface *segmentAccessible(const QString &className, QObject *object) {
    if (className != QLatin1String("ActionButton") || !object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (!qobject_cast<SegmentedControl *>(widget->parentWidget()))
        return nullptr;
    return new SegmentAccessible(widget);
}

} // namespace

SegmentedControl::SegmentedControl(const QStringList &segments, QWidget *parent)
    : QWidget(parent), m_group(new QButtonGroup(this)) {
    // A function-local static, so the factory is installed with the first control and not again
    // for later ones.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(segmentAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < segments.size(); ++i) {
        auto *button = new ActionButton(this);
        setMnemonicText(button, segments[i]);
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_group->addButton(button, i);
        layout->addWidget(button);
    }
    m_group->setExclusive(true);
    // Focused through its chosen segment (a label's mnemonic, for one), never a Tab stop itself.
    setFocusPolicy(Qt::ClickFocus);
    // Checked before the connection below, so the starting choice emits nothing; the last line of
    // the constructor paints it.
    if (!segments.isEmpty())
        m_group->button(0)->setChecked(true);
    // Going from segment 0 to 1 toggles two buttons and runs this twice, but only the one switched
    // on emits, so listeners get a single currentIndexChanged(1).
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        paintChoice();
        if (on)
            emit currentIndexChanged(id);
    });
    paintChoice();
}

// The chosen segment takes the accent, so the choice reads in light and dark themes alike; it
// also takes the control's focus.
void SegmentedControl::paintChoice() {
    for (QAbstractButton *button : m_group->buttons())
        static_cast<ActionButton *>(button)->setAccent(button->isChecked());
    setFocusProxy(m_group->checkedButton());
}

int SegmentedControl::currentIndex() const {
    // Gives -1 when the control has no segments.
    return m_group->checkedId();
}

void SegmentedControl::setCurrentIndex(int index) {
    // An index without a button leaves the choice as it is.
    if (QAbstractButton *button = m_group->button(index))
        button->setChecked(true);
}

QPushButton *SegmentedControl::segment(int index) const {
    return qobject_cast<QPushButton *>(m_group->button(index));
}
