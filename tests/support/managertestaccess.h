#pragma once

// The one way suites reach into a DownloadManager: set a state the case starts from, or read a
// private field the case checks.

#include "manager/downloadmanager.h"
#include "manager/queuemodel.h"

#include <QTest>

class DownloadManagerTestAccess {
public:
    // Queue and runner.
    static void addItem(DownloadManager &m, const DownloadItem &item) { m.m_queue->append({item}); }
    static void addItems(DownloadManager &m, const QList<DownloadItem> &items) {
        m.m_queue->append(items);
    }
    static std::optional<DownloadJob> activeJob(const DownloadManager &m) { return m.m_activeJob; }
    static void setActiveJob(DownloadManager &m, const std::optional<DownloadJob> &job) {
        m.m_activeJob = job;
    }
    static QList<DownloadJob> pendingJobs(const DownloadManager &m) { return m.m_pendingJobs; }
    static void setPending(DownloadManager &m, const QList<DownloadJob> &jobs) {
        m.m_pendingJobs = jobs;
    }
    static EngineRun *process(const DownloadManager &m) { return m.m_process.data(); }
    static bool enginePrepared(const DownloadManager &m) { return m.m_enginePrepared; }
    static EngineRun *updateProcess(const DownloadManager &m) { return m.m_updateProcess.data(); }
    static EngineRun *analysisProcess(const DownloadManager &m) {
        return m.m_analysisProcess.data();
    }
    static QStringList arguments(const DownloadManager &m, const DownloadJob &job) {
        return m.arguments(job);
    }
    static void startNextJob(DownloadManager &m) { m.startNextJob(); }
    static void handle(DownloadManager &m, const QString &line) { m.handle(line); }
    static void handlePartial(DownloadManager &m, const QString &pending) {
        m.handlePartial(pending);
    }
    static bool sawForbidden(const DownloadManager &m) { return m.m_activeSawForbidden; }
    // The state of a run of `job` as it ends.
    static void setRun(DownloadManager &m, const DownloadJob &job, bool cancel, bool sawForbidden) {
        m.m_activeJob = job;
        m.m_cancellationRequested = cancel;
        m.m_activeSawForbidden = sawForbidden;
    }
    static void finish(DownloadManager &m, const DownloadJob &job, int exitCode) {
        m.finish(job, exitCode);
    }
    static void verifyRunCleared(const DownloadManager &m) {
        QVERIFY(!m.m_activeJob);
        QVERIFY(m.m_process.isNull());
        QVERIFY(!m.m_cancellationRequested);
        QVERIFY(!m.m_activeSawForbidden);
    }

    // Tools and the managed engine.
    static std::optional<QString> prepare(DownloadManager &m) { return m.prepareManagedEngine(); }
    static std::optional<QString> managedYtDlpPath(const DownloadManager &m) {
        return m.m_managedYtDlpPath;
    }
    static void setYtDlpPath(DownloadManager &m, const std::optional<QString> &path) {
        m.setYtDlpPath(path);
    }
    static void useEngine(DownloadManager &m, const std::optional<QString> &path,
                          const std::optional<QString> &version) {
        m.setYtDlpPath(path);
        m.setEngineVersion(version);
    }
    static void setEngine(DownloadManager &m, const std::optional<QString> &path, bool bundled,
                          const std::optional<QString> &version) {
        m.setYtDlpPath(path);
        m.setUsesBundledYtDlp(bundled);
        m.setEngineVersion(version);
    }
    static void setFfmpeg(DownloadManager &m, const std::optional<QString> &path) {
        m.setFfmpegPath(path);
    }
    static void setJsRuntime(DownloadManager &m, const std::optional<JsRuntime> &runtime) {
        m.setJsRuntime(runtime);
    }
    static std::optional<QString> denoCacheFolder(const DownloadManager &m) {
        return m.m_denoCacheFolder;
    }
    static void readVersion(DownloadManager &m, bool showResult) {
        m.readEngineVersion(showResult);
    }

    // Published state, for the cases that show one state of the manager.
    static void setRunning(DownloadManager &m, bool v) { m.setIsRunning(v); }
    static void setUpdating(DownloadManager &m, bool v) { m.setIsUpdatingEngine(v); }
    static void setAnalyzing(DownloadManager &m, bool v) { m.setIsAnalyzing(v); }
    static void setAnalysis(DownloadManager &m, const std::optional<MediaAnalysis> &v) {
        m.setAnalysis(v);
    }
    static void setAnalysisError(DownloadManager &m, const std::optional<QString> &v) {
        m.setAnalysisError(v);
    }
};

using Access = DownloadManagerTestAccess;
