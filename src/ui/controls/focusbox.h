#pragma once

#include "ui/theme/theme.h"

#include <QWidget>

// A rounded box behind a text widget, ringed while that widget has the keyboard focus: the
// link editor's field and the log's dark box.
class FocusBox : public QWidget {
public:
    FocusBox(Theme::Tone tone, qreal radius, QWidget *parent = nullptr);
    // The widget whose focus rings the box.
    void watch(QWidget *inner);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Theme::Tone m_tone;
    qreal m_radius;
    QWidget *m_inner = nullptr;
};
