#pragma once

#include <QPushButton>
#include <QUuid>

// A queue row's borderless button that shows the item's file: the "magnifyingglass" symbol in
// the accent colour, a soft fill under the pointer, a ring under the keyboard focus. A real
// control, so the keyboard and assistive technology reach it like any other button.
class RevealButton : public QPushButton {
    Q_OBJECT
public:
    explicit RevealButton(QWidget *parent = nullptr);

    // What it says it does, as tooltip and accessible name.
    void setAction(const QString &text);
    // The item whose file the button shows.
    QUuid item() const { return m_item; }
    void setItem(const QUuid &id) { m_item = id; }
    // Where the symbol is drawn.
    QRect symbolRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // Enter presses it as Space does, though it is no dialog's default button.
    void keyPressEvent(QKeyEvent *event) override;

private:
    QUuid m_item;
};
