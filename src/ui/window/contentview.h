#pragma once

#include "platform/platform.h"

#include <QPointer>
#include <QRect>
#include <QUrl>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class Card;
class CloseFlow;
class DownloadForm;
class DownloadManager;
class Header;
class IncomingLinks;
class LogPanel;
class QMessageBox;
class QScrollArea;
class QueueCard;
class ToolPill;

// The main window: owns the one manager and stacks header, form, queue and technical log in a
// centred scrolling column; shows the manager's pending message as a window-modal alert.
// Object names: "scrollArea", "column", "header", "downloadCard", "queueCard", "logPanel",
// "alert".
class ContentView : public QWidget {
    Q_OBJECT
public:
    // Asked for a folder, starting at `current`; absent when the user cancels.
    using FolderChooser = std::function<std::optional<QString>(const QString &current)>;

    explicit ContentView(Platform platform, QWidget *parent = nullptr);
    ~ContentView() override;

    DownloadManager *manager() const { return m_manager; }
    DownloadForm *form() const { return m_form; }
    QUrl outputFolder() const { return m_outputFolder; }
    // The alert while it is shown, else null.
    QMessageBox *alert() const;

    // The download button's action: queue the text with the form's options, and empty the editor
    // when something was queued.
    void beginDownload();
    // "Elegir carpeta…": ask for a folder and remember a confirmed choice.
    void chooseOutputFolder();
    void setFolderChooser(FolderChooser chooser) { m_folderChooser = std::move(chooser); }

    // Links from a command line (this start's or a later one's), queued once the first frame is
    // out.
    void receiveCommandLine(const QStringList &arguments);
    // Brought before the user's other windows, as when a later start hands over.
    void present();

    static ToolPill *toolPill(const QString &name, bool available, QWidget *parent = nullptr);
    // What closing does while engines work; Ctrl+Q closes the same way.
    CloseFlow *closeFlow() const { return m_closeFlow; }

    static constexpr int columnMaxWidth = 940;
    static constexpr int columnInset = 24;
    static constexpr int regionSpacing = 18;
    static constexpr int minimumWidth = 760;
    static constexpr int minimumHeight = 420;
    static constexpr QSize preferredSize{900, 760};

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::optional<QString> askForFolder(const QString &current);
    void buildQueue();
    void setIcon();
    // What waits for the first frame: the engine, the icon, links handed over meanwhile.
    void afterFirstFrame();
    void showAlert();
    // The alert with this text, whether the manager or the window has something to say.
    void presentAlert(const QString &message);
    // Scrolls the page to the queue row that asked to be seen, once the page holds it.
    void showQueueRow();
    void revealLog();
    void saveChoices();
    // Opens the log at the row's last error, or at its run's block.
    void showRunLog(const QUuid &id);

    Platform m_platform;
    DownloadManager *m_manager;
    QUrl m_outputFolder;
    // The stored destination was not a folder path; said once the window shows.
    bool m_storedFolderRejected = false;
    FolderChooser m_folderChooser;

    QScrollArea *m_scroll = nullptr;
    Header *m_header = nullptr;
    DownloadForm *m_form = nullptr;
    Card *m_queueCard = nullptr;
    QueueCard *m_queue = nullptr;
    LogPanel *m_logPanel = nullptr;
    QWidget *m_canvas = nullptr;
    bool m_engineQueued = false;
    bool m_revealLog = false;
    QRect m_rowToShow; // in the queue list's viewport, null when none is due
    QPointer<QMessageBox> m_alert;
    CloseFlow *m_closeFlow = nullptr;
    IncomingLinks *m_incoming = nullptr;
    // A failed save of the form's choices is said once.
    bool m_choicesUnsaved = false;
};
