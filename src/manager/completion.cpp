/*
 * Turns the end of an engine run into the final state of its row, or into one more try. finish()
 * derives a JobOutcome from the exit code and the flags gathered in m_running, then lets the
 * failure reasons and the settling of the working folder correct it. A retry goes back to the
 * queue; the other outcomes are written to the row. Both paths end in startNextJob(), which drops
 * m_running, so whatever the run recorded has to be read before that call.
 */
#include "manager/completion.h"

#include "manager/downloadmanager.h"
#include "manager/engineage.h"
#include "manager/failurereason.h"
#include "manager/queuemodel.h"
#include "manager/workfolder.h"

#include <QFileInfo>

namespace completion {

// The order of the tests is the rule: a cancelled run stays cancelled even with exit code 0, and a
// 403 seen on the way counts only when the run failed. Exit code 1 with a 403 gives retryOverIPv4
// first; with forcedIPv4 set it gives failedForbidden, so a job is not retried endlessly.
JobOutcome outcome(const RunFacts &facts) {
    if (facts.cancellationRequested)
        return JobOutcome::cancelled;
    if (facts.exitCode == 0)
        return JobOutcome::completed;
    if (!facts.sawForbidden)
        return JobOutcome::failedExitCode;
    return facts.forcedIPv4 ? JobOutcome::failedForbidden : JobOutcome::retryOverIPv4;
}

std::optional<QString> errorMessage(JobOutcome outcome, int exitCode,
                                    const QString &browserAdvice) {
    switch (outcome) {
    case JobOutcome::failedForbidden:
        return QStringLiteral("YouTube rechazó la descarga (403). Probá seleccionar las cookies "
                              "de ") +
               browserAdvice + QStringLiteral(" en Opciones avanzadas.");
    case JobOutcome::failedExitCode:
        return QStringLiteral("yt-dlp finalizó con código ") + QString::number(exitCode) +
               QStringLiteral(". Revisá el detalle técnico.");
    case JobOutcome::cancelled:
    case JobOutcome::completed:
    case JobOutcome::retryOverIPv4:
        break;
    }
    return std::nullopt;
}

QString retryLogLine() {
    return QStringLiteral("↻ YouTube respondió 403. Reintentando automáticamente mediante IPv4…");
}

} // namespace completion

void DownloadManager::finish(const DownloadJob &job, int exitCode) {
    // Without a running download both flags are false and the exit code alone decides.
    JobOutcome result =
        completion::outcome({.cancellationRequested = m_running && m_running->cancellationRequested,
                             .exitCode = exitCode,
                             .sawForbidden = m_running && m_running->sawForbidden,
                             .forcedIPv4 = job.forceIPv4});
    std::optional<QString> reasonMessage;
    if (result == JobOutcome::failedExitCode && m_running) {
        const RunTrail &trail = m_running->trail;
        const failure::Explained explained =
            failure::explain(trail.reasonLines, !trail.files.isEmpty());
        reasonMessage = explained.message;
        // A run can fail after its file was saved; it then counts as completed and the explanation
        // stays as a note.
        if (explained.fileSaved)
            result = JobOutcome::completed;
    }
    // Settled only after the correction above, since the outcome decides whether files are moved.
    // A completed run with no moved path and error 0 stays completed.
    const workfolder::Moved moved = settleWorkFolder(job, result);
    if (result == JobOutcome::completed && !moved.path && moved.error != 0) {
        result = JobOutcome::failedExitCode;
        reasonMessage = failure::moveFailureMessage(moved.error);
    }

    if (result == JobOutcome::retryOverIPv4) {
        // The flag travels with the requeued copy, so a second 403 ends in failedForbidden.
        DownloadJob retry = job;
        retry.forceIPv4 = true;
        updateItem(job.id, [](DownloadItem &item) {
            item.state = DownloadState::waiting;
            item.progress = 0;
            item.speed.clear();
            item.eta.clear();
            item.errorMessage.reset();
        });
        appendLog(completion::retryLogLine() + u'\n');
        m_queue->requeue(retry);
        startNextJob();
        return;
    }

    // The change holds references to locals, so it must run before updateItem() returns.
    updateItem(job.id, [result, exitCode, &reasonMessage, &moved, &job, this](DownloadItem &item) {
        switch (result) {
        case JobOutcome::cancelled:
            // Stopped by quitting, the row waits for the next start.
            if (!m_running || !m_running->stoppedForQuit)
                item.state = DownloadState::cancelled;
            break;
        case JobOutcome::completed:
            item.state = DownloadState::completed;
            item.progress = 1;
            // A saved file's note, such as segments left in.
            item.errorMessage = reasonMessage;
            if (moved.path)
                item.outputPath = moved.path;
            // Read after outputPath takes the moved path, so the size is that of the file in its
            // final place; a missing file leaves fileSize as it was.
            if (item.outputPath && QFileInfo(*item.outputPath).isFile())
                item.fileSize = QFileInfo(*item.outputPath).size();
            break;
        case JobOutcome::failedForbidden:
        case JobOutcome::failedExitCode:
            item.state = DownloadState::failed;
            // A specific reason wins over the general text for the outcome.
            item.errorMessage = withEngineAgeNote(
                reasonMessage
                    ? reasonMessage
                    : completion::errorMessage(result, exitCode, m_platform.desktop.browserAdvice),
                job.url, m_engineVersion, today());
            break;
        case JobOutcome::retryOverIPv4:
            break;
        }
    });
    startNextJob();
}
