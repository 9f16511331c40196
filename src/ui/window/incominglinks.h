#pragma once

#include <QObject>
#include <QStringList>
#include <QTextCursor>
#include <functional>

class QMimeData;
class QPlainTextEdit;
class QWidget;

// Links that reach the window other than typed into its field: dropped anywhere on it, pasted
// with the focus outside a text field, or handed over on a command line. The link field's own
// drop and paste stay the field's.
class IncomingLinks : public QObject {
    Q_OBJECT
public:
    enum class Source { commandLine, drop };
    enum class Arrival {
        // Queued with the form's options, as if pasted and "Descargar" pressed.
        queue,
        // Put in the link field for the user to mend or send.
        intoField,
        // Nothing to do: no text, or a command line without a link (an option, a file).
        ignore,
    };

    // What to do with `text` that came from `source`.
    static Arrival arrivalOf(const QString &text, Source source);
    // The text a drop holds: its links one per line, else its plain text.
    static QString droppedText(const QMimeData &mime);

    // Drops on `window` and Ctrl+V in it; `queue` queues a text with the form's options.
    IncomingLinks(QWidget *window, QPlainTextEdit *field,
                  std::function<void(const QString &)> queue);

    // Acts on `text` now, or once open() was called.
    void receive(const QString &text, Source source);
    // The window's first frame is out: what came before is acted on now, in order.
    void open();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void act(const QString &text, Source source);
    void pasteIntoField();
    void appendToField(const QString &text);
    QTextCursor freshLine() const;

    QWidget *m_window;
    QPlainTextEdit *m_field;
    std::function<void(const QString &)> m_queue;
    bool m_open = false;
    QList<std::pair<QString, Source>> m_waiting;
};
