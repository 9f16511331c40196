/*
 * Acts on queue rows by id: retries them, removes them, cancels one, opens its file and finds
 * where its run starts in the log. The actions ask rowAction::applies first, so a row whose state
 * no longer allows one is passed over quietly. The queue model holds rows and jobs, while
 * m_logPositions, filled by startNextJob, must shrink along with the rows.
 */
#include "manager/downloadmanager.h"
#include "manager/queuemodel.h"
#include "models/rowaction.h"

#include <QSet>

bool DownloadManager::isRunningItem(const QUuid &id) const {
    return m_running && m_running->job.id == id;
}

void DownloadManager::retry(const QList<QUuid> &ids) {
    bool queued = false;
    for (const QUuid &id : ids) {
        const int row = m_queue->rowOf(id);
        // The negative row has to be ruled out first, since item(row) needs a row that exists.
        if (row < 0 || !rowAction::applies(RowAction::retry, m_queue->item(row), isRunningItem(id)))
            continue;
        std::optional<DownloadJob> job = m_queue->lastJob(id);
        if (!job)
            job = DownloadJob{id, m_queue->item(row).url, {}, false, {}};
        // A new start: the run over IPv4 was this run's own answer to a refusal.
        job->forceIPv4 = false;
        updateItem(id, [](DownloadItem &item) {
            item.state = DownloadState::waiting;
            item.progress = 0;
            item.speed.clear();
            item.eta.clear();
            item.outputPath.reset();
            item.fileSize.reset();
            item.errorMessage.reset();
        });
        m_queue->requeue(*job);
        queued = true;
    }
    if (!queued)
        return;
    emit itemsChanged();
    // Only an idle manager is started here; with a run under way the requeued jobs wait in the
    // queue.
    if (!m_isRunning) {
        prepareEngine();
        startNextJob();
    }
}

void DownloadManager::remove(const QList<QUuid> &ids) {
    const QSet<QUuid> chosen(ids.begin(), ids.end());
    const bool removed = m_queue->removeIf([this, &chosen](const DownloadItem &item) {
        return chosen.contains(item.id) &&
               rowAction::applies(RowAction::remove, item, isRunningItem(item.id));
    });
    if (!removed)
        return;
    // After the removal, because the positions to forget are found by their ids no longer having a
    // row.
    forgetRemovedRuns();
    emit itemsChanged();
}

void DownloadManager::forgetRemovedRuns() {
    m_logPositions.removeIf([this](const auto &entry) { return m_queue->rowOf(entry.key()) < 0; });
}

void DownloadManager::cancel(const QUuid &id) {
    if (isRunningItem(id)) {
        cancelCurrent();
        return;
    }
    const int row = m_queue->rowOf(id);
    if (row < 0 || !rowAction::applies(RowAction::cancel, m_queue->item(row), false))
        return;
    // Without its job the row can't be taken by startNextJob; the row itself stays, shown as
    // cancelled.
    m_queue->dropJob(id);
    updateItem(id, [](DownloadItem &item) { item.state = DownloadState::cancelled; });
}

void DownloadManager::openFile(const DownloadItem &item) {
    if (!rowAction::applies(RowAction::open, item, isRunningItem(item.id)))
        return;
    if (m_platform.workspace)
        m_platform.workspace->openFile(
            *item.outputPath,
            alertUnlessOpened(QStringLiteral("No se pudo abrir el archivo: ninguna aplicación "
                                             "respondió."),
                              *item.outputPath));
}

std::optional<qsizetype> DownloadManager::logPosition(const QUuid &id) const {
    const auto found = m_logPositions.constFind(id);
    if (found == m_logPositions.constEnd())
        return std::nullopt;
    // Positions count from the log's very start, dropped text included: 5000 stored with 1200
    // dropped is 3800 in the present text, and with 6000 dropped it is negative, so the header is
    // gone.
    const qsizetype position = *found - m_log.droppedLength();
    if (position < 0 || position > m_log.text().size())
        return std::nullopt;
    return position;
}
