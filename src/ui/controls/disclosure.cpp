#include "ui/controls/disclosure.h"

#include "ui/theme/theme.h"

#include <QToolButton>
#include <QVBoxLayout>

Disclosure::Disclosure(const QString &title, QWidget *content, int gap, QWidget *parent)
    : QWidget(parent), m_toggle(new QToolButton(this)), m_content(content) {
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
    layout->setSpacing(gap);
    layout->addWidget(m_toggle, 0, Qt::AlignLeft);
    layout->addWidget(m_content);
    m_content->setVisible(false);

    // Not checkable: a checked tool button draws sunken, which a section title is not.
    connect(m_toggle, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
}

bool Disclosure::isExpanded() const {
    return m_expanded;
}

void Disclosure::setExpanded(bool expanded) {
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_toggle->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    m_content->setVisible(expanded);
    emit expandedChanged(expanded);
}
