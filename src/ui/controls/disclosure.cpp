#include "ui/controls/disclosure.h"

#include "ui/theme/theme.h"

#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

Disclosure::Disclosure(const QString &title, QWidget *content, int gap, QWidget *parent)
    : Disclosure(title, std::function<QWidget *()>(), gap, parent) {
    place(content);
}

Disclosure::Disclosure(const QString &title, std::function<QWidget *()> makeContent, int gap,
                       QWidget *parent)
    : QWidget(parent), m_toggle(new QToolButton(this)), m_makeContent(std::move(makeContent)),
      m_gap(gap) {
    m_toggle->setText(title);
    m_toggle->setAccessibleName(title);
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
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_toggle->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    if (!m_content && expanded && m_makeContent) {
        place(std::exchange(m_makeContent, {})());
        // Made last, its controls would end the keyboard order; they follow their title.
        QWidget *before = m_toggle;
        for (QWidget *control : m_content->findChildren<QWidget *>()) {
            if (control->focusPolicy() & Qt::TabFocus) {
                QWidget::setTabOrder(before, control);
                before = control;
            }
        }
    }
    if (m_content)
        m_content->setVisible(expanded);
    emit expandedChanged(expanded);
}
