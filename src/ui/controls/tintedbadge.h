#pragma once

#include <QColor>
#include <QWidget>

// A short text on a rounded tinted background (the "Sin reconversión" badge). The colour comes
// from `tone` at paint time, so it follows the palette.
class TintedBadge : public QWidget {
    Q_OBJECT
public:
    TintedBadge(const QString &text, QColor (*tone)(const QPalette &), QWidget *parent = nullptr);
    QString text() const { return m_text; }
    // The text's colour in the current palette.
    QColor textColour() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor (*m_tone)(const QPalette &);
};
