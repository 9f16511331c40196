#pragma once

#include <QFrame>

class QVBoxLayout;

// A rounded translucent panel (radius 18, white 15 % edge) whose content is inset 20 px.
// Put the content into contentLayout().
class Card : public QFrame {
    Q_OBJECT
public:
    explicit Card(QWidget *parent = nullptr);

    QVBoxLayout *contentLayout() const { return m_layout; }

    static constexpr int radius = 18;
    static constexpr int inset = 20;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_layout;
};
