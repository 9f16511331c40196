/*
 * Brings text from outside into the program. Drops on the window and text given to receive() share
 * one path: they are held until open(), then sorted into links for the queue callback, other text
 * for the field, and text to ignore. The paste shortcut skips that path and writes to the field
 * directly.
 */
#include "ui/window/incominglinks.h"

#include "manager/downloadmanager.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextCursor>
#include <QWidget>

// One link is enough to send the whole text to the queue. Without any, dropped words go to the
// field for editing, while command-line words are ignored.
IncomingLinks::Arrival IncomingLinks::arrivalOf(const QString &text, Source source) {
    if (!DownloadManager::extractURLs(text).isEmpty())
        return Arrival::queue;
    if (text.trimmed().isEmpty() || source == Source::commandLine)
        return Arrival::ignore;
    return Arrival::intoField;
}

QString IncomingLinks::droppedText(const QMimeData &mime) {
    QStringList links;
    for (const QUrl &url : mime.urls())
        links.append(url.toString());
    // URLs win over plain text, one per line; a drag that has neither gives an empty string, which
    // arrivalOf() ignores.
    if (!links.isEmpty())
        return links.join(u'\n');
    return mime.text();
}

IncomingLinks::IncomingLinks(QWidget *window, QPlainTextEdit *field,
                             std::function<void(const QString &)> queue)
    : QObject(window), m_window(window), m_field(field), m_queue(std::move(queue)) {
    window->setAcceptDrops(true);
    window->installEventFilter(this);
    // A text field takes its own Ctrl+V first (it claims the keys before any shortcut), so this
    // one fires only where nothing else would paste.
    auto *paste = new QShortcut(QKeySequence::Paste, window);
    paste->setContext(Qt::WindowShortcut);
    connect(paste, &QShortcut::activated, this, &IncomingLinks::pasteIntoField);
}

void IncomingLinks::receive(const QString &text, Source source) {
    if (!m_open) {
        m_waiting.append({text, source});
        return;
    }
    act(text, source);
}

void IncomingLinks::open() {
    // The flag is set before the held texts are replayed in order of arrival, so a second call
    // does nothing.
    if (std::exchange(m_open, true))
        return;
    const auto waiting = std::exchange(m_waiting, {});
    for (const auto &[text, source] : waiting)
        act(text, source);
}

void IncomingLinks::act(const QString &text, Source source) {
    switch (arrivalOf(text, source)) {
    case Arrival::queue:
        m_queue(text);
        break;
    case Arrival::intoField:
        appendToField(text);
        break;
    case Arrival::ignore:
        break;
    }
}

bool IncomingLinks::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_window)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (drag->mimeData() && (drag->mimeData()->hasUrls() || drag->mimeData()->hasText())) {
            // Copy is forced so that the drag's source does not take the drop for a move and
            // remove its original.
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (!drop->mimeData())
            return true;
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        receive(droppedText(*drop->mimeData()), Source::drop);
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

// Although const, this can change the document: "a" becomes "a\n", while an empty field or "a\n"
// stays as it is. The field's own caret moves only when a caller sets the returned cursor.
QTextCursor IncomingLinks::freshLine() const {
    QTextCursor end(m_field->document());
    end.movePosition(QTextCursor::End);
    // What the field held stays a line of its own.
    if (!m_field->document()->isEmpty() && !m_field->toPlainText().endsWith(u'\n'))
        end.insertText(QStringLiteral("\n"));
    return end;
}

void IncomingLinks::appendToField(const QString &text) {
    QTextCursor end = freshLine();
    end.insertText(text);
    m_field->setTextCursor(end);
    m_field->setFocus(Qt::OtherFocusReason);
}

void IncomingLinks::pasteIntoField() {
    // Moving the caret first also clears any selection, which paste() would otherwise replace.
    m_field->setTextCursor(freshLine());
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->paste();
}
