#pragma once

#include <QIcon>
#include <QWidget>

// The program's square badge with the download glyph.
class AppBadge : public QWidget {
    Q_OBJECT
public:
    explicit AppBadge(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {58, 58}; }

    // The badge filling `box`, a square; the window's icon is the same badge.
    static void paint(QPainter &painter, const QRectF &box, const QPalette &palette);
    static QIcon icon(const QPalette &palette);

protected:
    void paintEvent(QPaintEvent *event) override;
};
