/*
 * Makes a plain text editor fit its height to its content and keeps two fonts apart, one for the
 * document and one for the widget. Text edits, resizes and a new link font all lead to
 * fitHeight(), which measures the text blocks and fixes the widget's height. The link font is
 * remembered, so that a later change of the widget's font can be undone on the document.
 */
#include "ui/form/urleditor.h"

#include "ui/controls/boxscrollbar.h"
#include "ui/theme/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>

namespace {

constexpr int editorMinHeight = 74;
constexpr int editorMaxHeight = 105;
constexpr int editorInset = 10;

} // namespace

UrlEditor::UrlEditor(QWidget *parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("urlEditor"));
    setAccessibleName(QStringLiteral("Enlaces"));
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    setPlaceholderText(QStringLiteral("Pegá una o varias URLs, una por línea…"));
    document()->setDocumentMargin(editorInset);
    viewport()->setAutoFillBackground(false);
    setVerticalScrollBar(new BoxScrollBar(Theme::Radius::field, this));
    Theme::followPalette(this, [this](const QPalette &inherited) {
        QPalette pal;
        pal.setColor(QPalette::Base, Qt::transparent);
        pal.setColor(QPalette::PlaceholderText, Theme::tertiaryText(inherited));
        setPalette(pal);
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(editorMinHeight);
    connect(this, &QPlainTextEdit::textChanged, this, &UrlEditor::fitHeight);
}

QSize UrlEditor::sizeHint() const {
    // Follows the height last fixed by fitHeight(); 400 is only the preferred width.
    return {400, height()};
}

void UrlEditor::setLinkFont(const QFont &font) {
    m_linkFont = font;
    document()->setDefaultFont(font);
    fitHeight();
}

QFont UrlEditor::linkFont() const {
    return document()->defaultFont();
}

void UrlEditor::changeEvent(QEvent *event) {
    // The base class gives the document the widget's font; the links keep theirs.
    QPlainTextEdit::changeEvent(event);
    // Until setLinkFont() has been called there is nothing to restore, and the document follows
    // the widget's font.
    if (m_linkFont &&
        (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange))
        document()->setDefaultFont(*m_linkFont);
}

void UrlEditor::resizeEvent(QResizeEvent *event) {
    QPlainTextEdit::resizeEvent(event);
    // A new width can wrap the lines differently, which changes the height they need.
    fitHeight();
}

void UrlEditor::fitHeight() {
    // Grow with the text up to the limit; past it the editor scrolls.
    qreal content = 2 * document()->documentMargin();
    // Heights are summed block by block because the plain text layout gives its document size in
    // lines, not pixels. With margins of 10, three 20 px lines make 80 and are kept, one line
    // makes 40 and is raised to 74, and five make 120 and are cut to 105.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        content += document()->documentLayout()->blockBoundingRect(block).height();
    const int wanted = qBound(editorMinHeight, qCeil(content), editorMaxHeight);
    // Setting the height brings a resizeEvent() that calls this method again; the comparison ends
    // that second pass.
    if (wanted != height())
        setFixedHeight(wanted);
}
