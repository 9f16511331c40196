#include "ui/controls/segmentedcontrol.h"

#include "ui/controls/actionbutton.h"

#include <QButtonGroup>
#include <QHBoxLayout>

SegmentedControl::SegmentedControl(const QStringList &segments, QWidget *parent)
    : QWidget(parent), m_group(new QButtonGroup(this)) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < segments.size(); ++i) {
        auto *button = new ActionButton(this);
        button->setText(segments[i]);
        button->setCheckable(true);
        button->setAccessibleName(segments[i]);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_group->addButton(button, i);
        layout->addWidget(button);
    }
    m_group->setExclusive(true);
    if (!segments.isEmpty())
        m_group->button(0)->setChecked(true);
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        paintChoice();
        if (on)
            emit currentIndexChanged(id);
    });
    paintChoice();
}

// The chosen segment takes the accent, so the choice reads in light and dark themes alike.
void SegmentedControl::paintChoice() {
    for (QAbstractButton *button : m_group->buttons())
        static_cast<ActionButton *>(button)->setAccent(button->isChecked());
}

int SegmentedControl::currentIndex() const {
    return m_group->checkedId();
}

void SegmentedControl::setCurrentIndex(int index) {
    if (QAbstractButton *button = m_group->button(index))
        button->setChecked(true);
}

QPushButton *SegmentedControl::segment(int index) const {
    return qobject_cast<QPushButton *>(m_group->button(index));
}
