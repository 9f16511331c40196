/*
 * Carries the running job from a download run that met a list to the rows of that list's entries.
 * beginListing marks the job and asks the download run to stop, listDetected starts the listing
 * run in the same queue row, handleListingLine gathers entries in m_running, and listingEnded
 * replaces the row or marks it failed. The steps share m_running, whose cancellation flag is
 * checked before the listing starts and again after it ends.
 */
#include "manager/completion.h"
#include "manager/downloadmanager.h"
#include "manager/engineage.h"
#include "manager/failurereason.h"
#include "manager/launchfailure.h"
#include "manager/playlist.h"
#include "manager/queuemodel.h"
#include "manager/visibletext.h"
#include "manager/workfolder.h"

#include <QDir>
#include <QStringBuilder>

// A job that already names its place in a list must not be read as one: its run can print the list
// marker too, and it would be expanded again without end. The isList test makes repeated markers
// harmless.
void DownloadManager::beginListing() {
    if (!m_running || m_running->isList || m_running->job.playlistItem)
        return;
    // The download run stops before its first entry's formats are chosen; the flat listing
    // then reads every entry without opening any.
    m_running->isList = true;
    if (m_running->run)
        m_running->run->requestStop();
}

void DownloadManager::listDetected(const DownloadJob &job) {
    settleWorkFolder(job, JobOutcome::cancelled);
    // The user may have cancelled while the download run was still stopping; no listing is started
    // then.
    if (m_running->cancellationRequested) {
        dropRow(job.id);
        return;
    }
    updateItem(job.id, [&job](DownloadItem &item) {
        item.state = DownloadState::reading;
        item.title = playlist::readingTitle(shortDisplayURL(job.url), {}, 0);
        item.progress = 0;
        item.speed.clear();
        item.eta.clear();
        item.errorMessage.reset();
    });
    // Only the lines of this run: the download run's trail told nothing about the list.
    m_running->trail = {};
    EngineRun *run =
        newEngineRun(*m_ytDlpPath, engineRunOptions() + playlist::listingArguments(job));
    // Stored before the start so that cancelCurrent stops the listing run, no longer the download
    // run.
    m_running->run = run;
    connect(run, &EngineRun::line, this, &DownloadManager::handleListingLine);
    connect(run, &EngineRun::ended, this,
            [this, job](const EngineRunEnd &end) { listingEnded(job, end); });
    appendLog(QStringLiteral("▶ Lista: ") + shortDisplayURL(job.url) + u'\n');
    run->start();
}

void DownloadManager::handleListingLine(const QString &line) {
    if (!m_running)
        return;
    // Entry lines return before the log is written, so their JSON does not appear there; other
    // lines are logged and may later explain a failure.
    if (auto entry = playlist::parseListingLine(line)) {
        QList<playlist::Entry> &listed = m_running->listed;
        listed.append(std::move(*entry));
        const QString title = playlist::readingTitle(
            shortDisplayURL(m_running->job.url), listed.first().playlistTitle, int(listed.size()));
        updateItem(m_running->job.id, [&title](DownloadItem &item) { item.title = title; });
        return;
    }
    appendLog(visibleText(line) % u'\n');
    if (failure::isReasonLine(line))
        m_running->trail.noteReasonLine(line);
}

void DownloadManager::listingEnded(const DownloadJob &job, const EngineRunEnd &end) {
    if (end.kind == EngineRunEnd::Kind::failedToStart) {
        failLaunch(job, launchFailureDescription(QProcess::FailedToStart, end.startErrno));
        return;
    }
    // The last line may have come without a line break. It is handled before the entries are
    // counted, or the final entry would be lost.
    if (!end.rest.isEmpty())
        handleListingLine(end.rest);
    if (m_running->cancellationRequested) {
        dropRow(job.id);
        return;
    }
    const QList<playlist::Entry> listed = m_running->listed;
    // A run that failed halfway queues nothing: with 12 entries read and exit code 1, the row
    // fails as a whole and no partial list is downloaded.
    if (end.kind == EngineRunEnd::Kind::exited && end.code == 0 && !listed.isEmpty()) {
        appendLog(QStringLiteral("Lista de %1 entradas.\n").arg(listed.size()));
        const QList<QueueEntry> entries = playlist::entriesToQueue(job, listed);
        // Each entry's working folder is made inside it, so the list's folder comes first; one
        // that cannot be made fails each entry as a refused destination does.
        QDir().mkpath(entries.first().job->options.outputFolder.toLocalFile());
        m_queue->replace(job.id, entries);
        emit itemsChanged();
        startNextJob();
        return;
    }
    const std::optional<QString> reason =
        failure::explain(m_running->trail.reasonLines, false).message;
    // A reason taken from the engine's own lines comes first, then the empty list of a run that
    // succeeded, and last the general message for the exit code.
    const std::optional<QString> message =
        reason ? reason
        : listed.isEmpty() && end.kind == EngineRunEnd::Kind::exited && end.code == 0
            ? QStringLiteral("La lista no tiene entradas.")
            : completion::errorMessage(JobOutcome::failedExitCode, end.code,
                                       m_platform.desktop.browserAdvice);
    updateItem(job.id, [&](DownloadItem &item) {
        item.state = DownloadState::failed;
        item.title = shortDisplayURL(job.url);
        item.errorMessage = withEngineAgeNote(message, job.url, m_engineVersion, today());
    });
    startNextJob();
}

// The queue moves on even when the row was already gone; only the change signal depends on a
// removal.
void DownloadManager::dropRow(const QUuid &id) {
    if (m_queue->removeIf([&id](const DownloadItem &item) { return item.id == id; }))
        emit itemsChanged();
    startNextJob();
}
