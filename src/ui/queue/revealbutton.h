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

    // What it does as tooltip; that and the row's title (`action: title`) as accessible name,
    // so a list of them reads apart.
    void setAction(const QString &action, const QString &title);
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
