#pragma once

#include <QWidget>

class Disclosure;
class DownloadManager;
class QPlainTextEdit;

// "Detalle técnico": the technical log in a dark read-only box that never scrolls by itself.
// Object names: "logSection", "logToggle", "logText", "copyLogButton".
class LogPanel : public QWidget {
    Q_OBJECT
public:
    explicit LogPanel(DownloadManager *manager, QWidget *parent = nullptr);

    bool isOpen() const;
    void setOpen(bool open);
    // Null until the section is first opened.
    QPlainTextEdit *textView() const { return m_text; }
    // Opens the section and scrolls its text to `position` of the log, that line at the top.
    void showAt(qsizetype position);
    // The whole log, for a bug report, into the clipboard.
    void copyLog();

    static QString placeholder() { return QStringLiteral("Todavía no hay actividad."); }

signals:
    // The section was opened; the window brings it into view.
    void opened();

private:
    QWidget *buildContent();
    void sync();

    DownloadManager *m_manager;
    Disclosure *m_section;
    QPlainTextEdit *m_text = nullptr;
    // What the view holds: its length and the log's cut count when it was taken.
    qsizetype m_shownLength = -1;
    quint64 m_shownCuts = 0;
};
