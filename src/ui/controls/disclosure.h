#pragma once

#include <QWidget>

class QToolButton;

// A titled section that opens and closes its content.
class Disclosure : public QWidget {
    Q_OBJECT
public:
    // `gap` is the space between the title and the open content.
    Disclosure(const QString &title, QWidget *content, int gap, QWidget *parent = nullptr);

    bool isExpanded() const;
    void setExpanded(bool expanded);
    QToolButton *toggle() const { return m_toggle; }
    QWidget *content() const { return m_content; }

signals:
    void expandedChanged(bool expanded);

private:
    QToolButton *m_toggle;
    QWidget *m_content;
    bool m_expanded = false;
};
