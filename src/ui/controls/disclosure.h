#pragma once

#include <QWidget>
#include <functional>

class QToolButton;

// A titled section that opens and closes its content.
class Disclosure : public QWidget {
    Q_OBJECT
public:
    // `gap` is the space between the title and the open content.
    Disclosure(const QString &title, QWidget *content, int gap, QWidget *parent = nullptr);
    // The content is made when the section first opens: the first frame need not build it.
    Disclosure(const QString &title, std::function<QWidget *()> makeContent, int gap,
               QWidget *parent = nullptr);

    bool isExpanded() const;
    void setExpanded(bool expanded);
    QToolButton *toggle() const { return m_toggle; }
    // Null until first opened when the content is made on demand.
    QWidget *content() const { return m_content; }

signals:
    void expandedChanged(bool expanded);

private:
    void place(QWidget *content);

    QToolButton *m_toggle;
    QWidget *m_content = nullptr;
    std::function<QWidget *()> m_makeContent;
    int m_gap;
    bool m_expanded = false;
};
