#pragma once

#include <QFont>
#include <QLabel>
#include <QList>

// A word-wrapped label that remembers its heights for the last widths asked: a layout asks the
// same widths over and over, and a label lays its text out anew for each.
class WrappedLabel : public QLabel {
public:
    explicit WrappedLabel(QWidget *parent = nullptr);
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    struct Height {
        int width;
        int height;
    };
    mutable QList<Height> m_heights;
    mutable QString m_text; // what the heights were measured for
    mutable QFont m_font;
};
