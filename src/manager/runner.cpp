#include "manager/downloadmanager.h"
#include "manager/launchfailure.h"
#include "manager/outputprotocol.h"
#include "manager/queuemodel.h"
#include "manager/runlog.h"
#include "manager/workfolder.h"

EngineRun *DownloadManager::newEngineRun(const QString &program, const QStringList &arguments,
                                         EngineRun::Output output, bool readsStandardError,
                                         EngineRun::Limits limits) {
    auto *run = new EngineRun({.program = program,
                               .arguments = arguments,
                               .environment = processEnvironment(),
                               .output = output,
                               .readsStandardError = readsStandardError,
                               .limits = limits});
    countEngine(run);
    return run;
}

void DownloadManager::startNextJob() {
    // The one place the running download goes: its run has ended, or there was none.
    m_running.reset();
    if (m_queue->waitingCount() == 0) {
        setIsRunning(false);
        return;
    }
    checkEngineCopy();
    if (!m_ytDlpPath) {
        setIsRunning(false);
        setAlertMessage(QStringLiteral("yt-dlp dejó de estar disponible."));
        return;
    }

    setIsRunning(true);
    const DownloadJob job = *m_queue->takeNextJob();
    m_running.emplace().job = job;
    if (!prepareWorkFolder(job)) {
        // Queued, so a long queue into a refused folder does not nest one call per job.
        QMetaObject::invokeMethod(this, &DownloadManager::startNextJob, Qt::QueuedConnection);
        return;
    }
    updateItem(job.id, [](DownloadItem &item) {
        item.state = DownloadState::downloading;
        item.progress = 0;
    });

    EngineRun *run = newEngineRun(*m_ytDlpPath, arguments(job));
    m_running->run = run;
    // `this` as the context: a released manager hears nothing more from the run.
    connect(run, &EngineRun::line, this, &DownloadManager::handle);
    connect(run, &EngineRun::partial, this, [this, run] { handlePartial(run->pendingLine()); });
    connect(run, &EngineRun::ended, this,
            [this, job](const EngineRunEnd &end) { downloadEnded(job, end); });

    appendLog(QStringLiteral("\n"));
    m_logPositions.insert(job.id, m_log.droppedLength() + m_log.text().size());
    appendLog(runLogHeader(job.url, m_platform.now ? m_platform.now() : QTime()));
    run->start();
}

void DownloadManager::downloadEnded(const DownloadJob &job, const EngineRunEnd &end) {
    if (end.kind == EngineRunEnd::Kind::failedToStart) {
        failLaunch(job, launchFailureDescription(QProcess::FailedToStart, end.startErrno));
        return;
    }
    if (!end.rest.isEmpty())
        handle(end.rest);
    if (m_running && m_running->isList) {
        listDetected(job);
        return;
    }
    finish(job, end.code);
}

void DownloadManager::failLaunch(const DownloadJob &job, const QString &description) {
    updateItem(job.id, [&description](DownloadItem &item) {
        item.state = DownloadState::failed;
        item.errorMessage = description;
    });
    appendLog(QStringLiteral("No se pudo iniciar yt-dlp: ") + description + u'\n');
    settleWorkFolder(job, JobOutcome::failedExitCode);
    // The end arrives from the event loop already, so a long queue of failing launches does
    // not nest one call per job.
    startNextJob();
}
