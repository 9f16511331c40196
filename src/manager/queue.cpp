/*
 * Takes pasted text into the download queue and answers the user's cancel, clear and open actions.
 * enqueue extracts the links, makes sure an engine is there, appends a row and a job per link and
 * starts the first job if nothing is running. Row and job share one id, by which later updates
 * find the row. Opening files and folders is asynchronous, and its failures come back through the
 * callback of alertUnlessOpened.
 */
#include "manager/downloadmanager.h"
#include "manager/queuemodel.h"

#include <QUrl>
#include <QUuid>

namespace {

bool isWebLink(const QString &piece) {
    if (piece.isEmpty())
        return false;
    const QUrl url(piece, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    // "http://", "http:///path" and "https:/" have no host: no page to ask.
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

} // namespace

// Links keep their order and duplicates stay, so a link pasted twice is queued twice. Anything
// that is not a web link is dropped silently.
QStringList DownloadManager::extractURLs(const QString &text) {
    QStringList urls;
    qsizetype start = 0;
    const qsizetype length = text.size();
    // Every white-space character separates on its own; pieces are kept exactly as typed.
    for (qsizetype i = 0; i <= length; ++i) {
        if (i < length && !text.at(i).isSpace())
            continue;
        const QString piece = text.mid(start, i - start).trimmed();
        if (isWebLink(piece))
            urls.append(piece);
        start = i + 1;
    }
    return urls;
}

// Gives the host and the last path segment: a path of /a/b/ shows as "b" after the host. The query
// is left out, so links that differ only there look the same; this text is for display, not for
// telling links apart.
QString DownloadManager::shortDisplayURL(const QString &text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return text;
    QString path = url.path(QUrl::FullyDecoded);
    while (path.endsWith(u'/'))
        path.chop(1);
    const QString segment = path.mid(path.lastIndexOf(u'/') + 1);
    if (segment.isEmpty())
        return url.host();
    return url.host() + QStringLiteral(" / ") + segment;
}

void DownloadManager::enqueue(const QString &urlText, const DownloadOptions &options) {
    const QStringList urls = extractURLs(urlText);
    if (urls.isEmpty()) {
        setAlertMessage(
            QStringLiteral("Pegá al menos una URL válida que comience con http:// o https://."));
        return;
    }
    // m_ytDlpPath is read only after this call, and nothing is queued when it is still empty.
    prepareEngine();
    if (!m_ytDlpPath) {
        setAlertMessage(
            QStringLiteral("No encontré yt-dlp. Instalalo con Homebrew o seleccioná una "
                           "instalación disponible en tu PATH."));
        return;
    }

    QList<QueueEntry> newEntries;
    newEntries.reserve(urls.size());
    for (const QString &url : urls) {
        const QUuid id = QUuid::createUuid();
        DownloadItem item;
        item.id = id;
        item.url = url;
        item.title = shortDisplayURL(url);
        newEntries.append({item, DownloadJob{id, url, options, false, {}}});
    }
    // One insertion for the whole paste keeps 10,000 links cheap for the views.
    m_queue->append(newEntries);
    emit itemsChanged();

    // While a job runs, the new rows simply wait.
    if (!m_isRunning)
        startNextJob();
}

void DownloadManager::cancelCurrent() {
    if (!m_running)
        return;
    // The flag is set before the stop request because the code that handles the run's end reads
    // it: a cancelled listing has its row removed instead of being reported as failed.
    m_running->cancellationRequested = true;
    updateItem(m_running->job.id, [](DownloadItem &item) {
        item.state = DownloadState::cancelled;
        item.errorMessage.reset();
    });
    if (m_running && m_running->run)
        m_running->run->requestStop();
}

void DownloadManager::clearFinished() {
    if (m_queue->removeIf([](const DownloadItem &item) { return isFinished(item.state); })) {
        forgetRemovedRuns();
        emit itemsChanged();
    }
}

void DownloadManager::openOutput(const DownloadItem &item) {
    // The path is known only once the engine has printed its file marker; before that there is
    // nothing to show.
    if (!item.outputPath || !m_platform.workspace)
        return;
    m_platform.workspace->showFileSelected(
        *item.outputPath,
        alertUnlessOpened(QStringLiteral("No se pudo mostrar el archivo: ningún gestor de "
                                         "archivos respondió."),
                          *item.outputPath));
}

void DownloadManager::openFolder(const QUrl &folder) {
    if (!m_platform.workspace)
        return;
    m_platform.workspace->openFolder(
        folder,
        alertUnlessOpened(
            QStringLiteral("No se pudo abrir la carpeta: ningún gestor de archivos respondió."),
            folder.toDisplayString(QUrl::PreferLocalFile)));
}

// The callback holds its own copies of both texts, since it may run long after the caller has
// returned. On failure the log names the target, while the alert shows only the message.
Workspace::Opened DownloadManager::alertUnlessOpened(const QString &message,
                                                     const QString &target) {
    // The desktop may answer after this manager is gone.
    return [manager = QPointer<DownloadManager>(this), message, target](bool opened) {
        if (opened || !manager)
            return;
        manager->appendLog(QStringLiteral("Nada abrió %1: ni el gestor de archivos (D-Bus), ni "
                                          "xdg-open, ni el portal del escritorio.\n")
                               .arg(target));
        manager->setAlertMessage(message);
    };
}
