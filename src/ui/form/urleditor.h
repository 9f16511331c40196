#pragma once

#include <QPlainTextEdit>

// The multi-line link editor: monospaced, on a rounded translucent field, 74 to 105 px high.
class UrlEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit UrlEditor(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitHeight();
};
