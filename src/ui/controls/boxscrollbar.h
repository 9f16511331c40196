#pragma once

#include <QColor>
#include <QScrollBar>

// A scroll bar that belongs to the rounded box it scrolls: no groove, no arrows, a slim rounded
// handle in the box's own text colour, kept clear of the box's corners.
class BoxScrollBar : public QScrollBar {
    Q_OBJECT
public:
    // `cornerRadius` is the radius of the box the bar sits in.
    explicit BoxScrollBar(qreal cornerRadius, QWidget *parent = nullptr);

    // The handle as drawn, in the bar's coordinates.
    QRectF handleRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // Dragging and paging follow the handle as drawn, not the style's own geometry.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    qreal m_cornerRadius;
    qreal m_grab = -1; // where in the handle the drag holds it, or -1
};
