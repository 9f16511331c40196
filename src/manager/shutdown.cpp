#include "manager/downloadmanager.h"
#include "manager/queuemodel.h"

#include <QMetaObject>

int DownloadManager::waitingCount() const {
    return m_queue->waitingCount();
}

bool DownloadManager::keepsQueue() const {
    return m_queue->journal() != nullptr;
}

void DownloadManager::stopForQuit() {
    // Dropped before the stop, so the stopped run's end starts nothing else; the rows stay
    // waiting, and so are kept for the next start.
    m_queue->dropWaitingJobs();
    if (m_running) {
        m_running->cancellationRequested = true;
        m_running->stoppedForQuit = true;
        updateItem(m_running->job.id, [](DownloadItem &item) {
            item.state = DownloadState::waiting;
            item.progress = 0;
            item.speed.clear();
            item.eta.clear();
            item.errorMessage.reset();
        });
        if (m_running && m_running->run)
            m_running->run->requestStop();
    }
    if (m_analysisProcess)
        m_analysisProcess->requestStop();
    for (const QPointer<EngineRun> &query : std::as_const(m_versionQueries)) {
        if (query)
            query->requestStop();
    }
}

void DownloadManager::stopEngineUpdate() {
    if (m_updateProcess)
        m_updateProcess->requestStop();
}

bool DownloadManager::hasRunningEngines() const {
    return m_runningEngines > 0;
}

void DownloadManager::countEngine(EngineRun *run) {
    ++m_runningEngines;
    // Connected before the caller's own handler, so it runs first; the news goes out from the
    // event loop, after that handler, so that a run it starts at once (the next job, a retry)
    // still counts.
    connect(run, &EngineRun::ended, this, [this] {
        --m_runningEngines;
        if (m_endCheckQueued)
            return;
        m_endCheckQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_endCheckQueued = false;
                if (m_runningEngines == 0)
                    emit runningEnginesEnded();
            },
            Qt::QueuedConnection);
    });
}
