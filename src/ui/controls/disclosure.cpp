/*
 * Shows or hides a content widget beneath a clickable title. Ready-made content is placed at
 * construction, while content from a function is built by the first setExpanded(true); both go
 * through place(), which leaves it hidden until the section opens. Clicks and programmatic changes
 * meet in setExpanded(), which updates arrow, content and accessibility before it emits. Assistive
 * technology sees the title through an interface that reads the section's state from the title's
 * parent.
 */
#include "ui/controls/disclosure.h"

#include "ui/controls/mnemonic.h"
#include "ui/theme/theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace {

// The title is a push button over assistive technology that says whether its section is open.
class ToggleAccessible final : public QAccessibleWidget {
public:
    explicit ToggleAccessible(QWidget *toggle) : QAccessibleWidget(toggle, QAccessible::Button) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // The cast relies on toggleAccessible(), which makes this interface only for a tool button
        // whose parent is a Disclosure.
        const auto *section = static_cast<const Disclosure *>(widget()->parentWidget());
        state.expandable = true;
        state.expanded = section->isExpanded();
        state.collapsed = !section->isExpanded();
        return state;
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    // Pressing goes through click(), so it takes the same path to setExpanded() as a mouse click.
    void doAction(const QString &name) override {
        if (name == pressAction())
            static_cast<QToolButton *>(widget())->click();
        else
            QAccessibleWidget::doAction(name);
    }
};

// Qt offers objects of every kind to this factory; null leaves the others to the remaining
// factories.
QAccessibleInterface *toggleAccessible(const QString &className, QObject *object) {
    if (className != QLatin1String("QToolButton") || !object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (!qobject_cast<Disclosure *>(widget->parentWidget()))
        return nullptr;
    return new ToggleAccessible(widget);
}

} // namespace

Disclosure::Disclosure(const QString &title, QWidget *content, int gap, QWidget *parent)
    : Disclosure(title, std::function<QWidget *()>(), gap, parent) {
    // The delegated constructor has already made the layout that place() needs. Its function is
    // empty, so setExpanded() builds nothing later.
    place(content);
}

Disclosure::Disclosure(const QString &title, std::function<QWidget *()> makeContent, int gap,
                       QWidget *parent)
    : QWidget(parent), m_toggle(new QToolButton(this)), m_makeContent(std::move(makeContent)),
      m_gap(gap) {
    // A static local is initialised once, so the factory is installed with the first section and
    // not again for later ones.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(toggleAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setMnemonicText(m_toggle, title);
    m_toggle->setAutoRaise(true);
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setArrowType(Qt::RightArrow);
    m_toggle->setFont(Theme::headlineFont());
    // Reached by Tab like every other control, not only by a click.
    m_toggle->setFocusPolicy(Qt::StrongFocus);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toggle, 0, Qt::AlignLeft);

    // Not checkable: a checked tool button draws sunken, which a section title is not.
    connect(m_toggle, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
}

void Disclosure::place(QWidget *content) {
    m_content = content;
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    // The gap is there only with the content.
    layout->setSpacing(m_gap);
    layout->addWidget(m_content);
    m_content->setVisible(false);
}

bool Disclosure::isExpanded() const {
    return m_expanded;
}

void Disclosure::setExpanded(bool expanded) {
    // A repeated request ends here, so listeners and assistive technology hear only of real
    // changes.
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_toggle->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    if (!m_content && expanded && m_makeContent) {
        // The function is moved out before it runs, so it runs at most once and what it captured
        // is released afterwards. It must return a widget, as place() uses the result at once.
        place(std::exchange(m_makeContent, {})());
        // Made last, its controls would end the keyboard order; they follow their title.
        QWidget *before = m_toggle;
        // Links each control after the previous one: for a title T and controls A and B, the calls
        // are T to A, then A to B.
        for (QWidget *control : m_content->findChildren<QWidget *>()) {
            if (control->focusPolicy() & Qt::TabFocus) {
                QWidget::setTabOrder(before, control);
                before = control;
            }
        }
    }
    if (m_content)
        m_content->setVisible(expanded);
    // These flags say which states changed, not their new values. A listener asks state() for
    // those, so m_expanded has to be set before the event goes out.
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(m_toggle, changed);
    QAccessible::updateAccessibility(&event);
    emit expandedChanged(expanded);
}
