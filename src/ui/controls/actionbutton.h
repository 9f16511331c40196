#pragma once

#include <QHash>
#include <QPushButton>
#include <QStringList>

class Spinner;

// A push button that draws its own label: a symbol Theme::symbolGap before the text, tinted with
// the button's text colour in every state, so a disabled symbol reads like its disabled text.
// While busy, the theme's spinner takes the symbol's place at full contrast. It is as wide as
// the widest of the labels it may show, so a change of label moves nothing beside it.
class ActionButton : public QPushButton {
    Q_OBJECT
public:
    explicit ActionButton(QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    // Every text the button may show; its width fits the widest.
    void setLabels(const QStringList &labels);
    // The label starts at the leading edge instead of the centre.
    void setLeading(bool leading);
    // Filled with the accent while enabled (Theme::accentPalette).
    void setAccent(bool accent);
    bool isAccent() const { return m_accent; }
    void setControlHeight(int height);

    void setBusy(bool busy);
    bool isBusy() const;
    Spinner *spinner() const { return m_spinner; }

    // Where the symbol (or spinner) is drawn, in the button's coordinates.
    QRect symbolRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyPalette();
    int labelWidth(const QString &text) const;
    int contentWidth() const;

    QString m_symbol;
    QStringList m_labels;
    bool m_leading = false;
    bool m_accent = false;
    bool m_applying = false;
    int m_height;
    Spinner *m_spinner;
    // Each label measured once per font: sizing and painting ask for them again and again,
    // and every measure lays the text out anew.
    mutable QHash<QString, int> m_labelWidths;
};
