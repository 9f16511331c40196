#pragma once

#include <QWidget>

// The program's square badge with the download glyph.
class AppBadge : public QWidget {
    Q_OBJECT
public:
    explicit AppBadge(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {58, 58}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};
