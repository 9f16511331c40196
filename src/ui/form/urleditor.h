#pragma once

#include <QFont>
#include <QPlainTextEdit>
#include <optional>

// The multi-line link editor, on a rounded translucent field, 74 to 105 px high. The links are
// set in the font given by setLinkFont() (monospaced); the placeholder, a sentence, keeps the
// widget's own font.
class UrlEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit UrlEditor(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    void setLinkFont(const QFont &font);
    QFont linkFont() const;

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitHeight();

    std::optional<QFont> m_linkFont;
};
