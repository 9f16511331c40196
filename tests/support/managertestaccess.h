/*
 * Forwards calls from test cases straight into a DownloadManager's own fields and methods, so a
 * case can begin in the middle of a download or check state that has no public reader. Everything
 * is static and takes the manager as its first argument; nothing is kept here between calls. Rows
 * go in through the queue, the current run is read from or written to m_running, and tool paths
 * and published flags go through the manager's own setters. A typical case sets a state, calls a
 * step such as handle or finish, then reads the result back.
 */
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
    // A row whose job waits for its turn.
    static void addWaiting(DownloadManager &m, const DownloadItem &item, const DownloadJob &job) {
        // The outer braces make a list of one entry and the inner pair fills that entry with the
        // item and its job. Naming QList<QueueEntry> picks the append that carries jobs, unlike
        // addItem and addItems, which pass items alone.
        m.m_queue->append(QList<QueueEntry>{{item, job}});
    }
    static std::optional<DownloadJob> runningJob(const DownloadManager &m) {
        // The job is returned as a copy, so it stays usable after the run ends.
        return m.m_running ? std::optional(m.m_running->job) : std::nullopt;
    }
    // The jobs of the queue's rows, in the order they will run.
    static QList<DownloadJob> waitingJobs(const DownloadManager &m) {
        return m.m_queue->waitingJobs();
    }
    static EngineRun *process(const DownloadManager &m) {
        // Null has two meanings here: no run at all, or a run that holds no engine run. The caller
        // does not own the pointer.
        return m.m_running ? m.m_running->run.data() : nullptr;
    }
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
    static bool sawForbidden(const DownloadManager &m) {
        // False also when nothing is running, so read it before the run is cleared.
        return m.m_running && m.m_running->sawForbidden;
    }
    // A run of `job` under way, without its engine run.
    static void setRun(DownloadManager &m, const DownloadJob &job, bool cancel = false,
                       bool sawForbidden = false) {
        // Fields not named below keep their defaults. The assignment at the end replaces any
        // earlier run whole, and setIsRunning is not called, so a case that needs the published
        // flag as well calls setRunning.
        RunningDownload running;
        running.job = job;
        running.cancellationRequested = cancel;
        running.sawForbidden = sawForbidden;
        m.m_running = running;
    }
    static void finish(DownloadManager &m, const DownloadJob &job, int exitCode) {
        m.finish(job, exitCode);
    }
    // A failed QVERIFY returns from this helper only; the failure is recorded, but the calling
    // case carries on.
    static void verifyRunCleared(const DownloadManager &m) { QVERIFY(!m.m_running); }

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
        // Leaves the bundled flag as it was; setEngine sets that too.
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
