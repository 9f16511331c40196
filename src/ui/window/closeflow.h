#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>

class DownloadManager;
class QWidget;

// What closing the window does while engines work: asks before a running download or waiting
// links are dropped, stops them, waits for an engine update to end (up to a limit), and lets
// the window close once no engine process is left.
// Object names: "closeQuestion", "keepDownloadingButton", "closeAnywayButton",
// "updateWaitNotice", "closeNowButton".
class CloseFlow : public QObject {
    Q_OBJECT
public:
    CloseFlow(DownloadManager *manager, QWidget *window);

    // From the window's close event: true when it may close now; otherwise the flow goes on
    // and emits readyToClose() when it may.
    bool requestClose();
    // What "Cerrar igualmente" does, without asking: for a request to end from outside (SIGTERM
    // at a logout). A second request while stopping waits for the update no longer.
    void closeWithoutAsking();
    // True from "Cerrar igualmente" (or an unasked close) until the window has closed.
    bool isQuitting() const { return m_stage == Stage::stopping || m_stage == Stage::done; }

    // How long an engine update may still run once the window is to close.
    void setUpdateWaitLimit(std::chrono::milliseconds limit) { m_updateWait.setInterval(limit); }
    // How long stopped engines get to end before the window closes regardless.
    void setStopWaitLimit(std::chrono::milliseconds limit) { m_stopWait.setInterval(limit); }

    QMessageBox *question() const { return m_question; }
    QMessageBox *updateNotice() const { return m_updateNotice; }

    // What closing does to the running download and the links that wait: taken up at the next
    // start when the queue is `kept`, else lost.
    static QString closingText(bool downloading, int waiting, bool kept);

signals:
    // What runs is being stopped; nothing new may start from the window.
    void stopping();
    void readyToClose();

private:
    enum class Stage { open, asking, stopping, done };

    void ask();
    // Stops what runs; true when nothing is left and the window may close at once.
    bool stop();
    void showUpdateNotice();
    void finishIfIdle();
    void finish();

    DownloadManager *m_manager;
    QWidget *m_window;
    Stage m_stage = Stage::open;
    QPointer<QMessageBox> m_question;
    QPointer<QMessageBox> m_updateNotice;
    QTimer m_updateWait;
    QTimer m_stopWait;
};
