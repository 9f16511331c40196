#include "manager/downloadmanager.h"

#include <QMetaObject>

void DownloadManager::startNextJob() {
    if (m_pendingJobs.isEmpty()) {
        setIsRunning(false);
        m_activeJob.reset();
        m_process = nullptr;
        return;
    }
    if (!m_ytDlpPath) {
        setIsRunning(false);
        setAlertMessage(QStringLiteral("yt-dlp dejó de estar disponible."));
        return;
    }

    setIsRunning(true);
    m_cancellationRequested = false;
    m_activeSawForbidden = false;

    const DownloadJob job = m_pendingJobs.takeFirst();
    m_activeJob = job;
    updateItem(job.id, [](DownloadItem &item) {
        item.state = DownloadState::downloading;
        item.progress = 0;
    });

    QProcess *process = newEngineProcess();
    process->setProgram(*m_ytDlpPath);
    process->setArguments(arguments(job));
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setProcessEnvironment(processEnvironment());
    m_process = process;

    m_outputDecoder.reset();
    m_outputBuffer.reset();

    // `this` as the context: a released manager hears nothing more from the process. A process
    // that is no longer m_process belongs to a run that has already ended.
    connect(process, &QProcess::readyRead, this, [this, process] {
        if (process == m_process)
            consume(process->readAll());
    });
    // The one place where a started run ends; a crash reports Crashed first and then arrives
    // here with the signal number as its code.
    connect(process, &QProcess::finished, this, [this, process, job](int exitCode) {
        if (process != m_process)
            return;
        consume(process->readAll());
        flushOutputBuffer();
        finish(job, exitCode);
    });
    connect(process, &QProcess::errorOccurred, this,
            [this, process, job](QProcess::ProcessError error) {
                if (error == QProcess::FailedToStart && process == m_process)
                    failLaunch(job, process->errorString());
            });

    appendLog(QStringLiteral("\n▶ ") + shortDisplayURL(job.url) + u'\n');
    process->start();
}

void DownloadManager::consume(const QByteArray &bytes) {
    if (bytes.isEmpty())
        return;
    const std::optional<QString> text = m_outputDecoder.decode(bytes);
    if (!text)
        return;
    for (const QString &line : m_outputBuffer.push(*text))
        handle(line);
}

void DownloadManager::flushOutputBuffer() {
    if (const std::optional<QString> rest = m_outputBuffer.flush())
        handle(*rest);
}

void DownloadManager::failLaunch(const DownloadJob &job, const QString &description) {
    updateItem(job.id, [&description](DownloadItem &item) {
        item.state = DownloadState::failed;
        item.errorMessage = description;
    });
    appendLog(QStringLiteral("No se pudo iniciar yt-dlp: ") + description + u'\n');
    m_activeJob.reset();
    m_process = nullptr; // it deletes itself after a failed start
    // Qt may report the failure from inside start(); going on from the event loop keeps a long
    // queue of failing launches from nesting one call per job.
    QMetaObject::invokeMethod(this, &DownloadManager::startNextJob, Qt::QueuedConnection);
}
