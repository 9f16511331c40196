#pragma once

#include "manager/boundedlog.h"
#include "manager/enginerun.h"
#include "manager/jsruntime.h"
#include "manager/runningdownload.h"
#include "models/downloaditem.h"
#include "models/downloadjob.h"
#include "models/mediaanalysis.h"
#include "platform/platform.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <functional>
#include <memory>
#include <optional>

class QueueModel;
class QueueStore;
enum class JobOutcome;
namespace workfolder {
struct Moved;
}

// The one object that holds the whole state: queue, tools, engine version and update, audio
// analysis, technical log and the pending alert. Lives on the main thread; every process
// callback arrives there through Qt's event loop.
class DownloadManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<DownloadItem> items READ items NOTIFY itemsChanged)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(QString logText READ logText NOTIFY logTextChanged)
    Q_PROPERTY(std::optional<QString> alertMessage READ alertMessage WRITE setAlertMessage NOTIFY
                   alertMessageChanged)
    Q_PROPERTY(std::optional<QString> ytDlpPath READ ytDlpPath NOTIFY ytDlpPathChanged)
    Q_PROPERTY(std::optional<QString> ffmpegPath READ ffmpegPath NOTIFY ffmpegPathChanged)
    Q_PROPERTY(std::optional<QString> jsRuntimePath READ jsRuntimePath NOTIFY jsRuntimeChanged)
    Q_PROPERTY(std::optional<QString> jsRuntimeName READ jsRuntimeName NOTIFY jsRuntimeChanged)
    Q_PROPERTY(bool hasSearchedJsRuntime READ hasSearchedJsRuntime NOTIFY jsRuntimeChanged)
    Q_PROPERTY(bool usesBundledYtDlp READ usesBundledYtDlp NOTIFY usesBundledYtDlpChanged)
    Q_PROPERTY(std::optional<QString> engineVersion READ engineVersion NOTIFY engineVersionChanged)
    Q_PROPERTY(bool isUpdatingEngine READ isUpdatingEngine NOTIFY isUpdatingEngineChanged)
    Q_PROPERTY(bool isAnalyzing READ isAnalyzing NOTIFY isAnalyzingChanged)
    Q_PROPERTY(std::optional<MediaAnalysis> analysis READ analysis NOTIFY analysisChanged)
    Q_PROPERTY(std::optional<QString> analysisError READ analysisError NOTIFY analysisErrorChanged)

public:
    // When the engine is made ready: in the constructor, or by prepareEngine(), which a window
    // calls once its first frame is shown so that frame waits for neither the copy of the engine
    // nor the start of its version query. Until then the engine is the one it will be.
    enum class EngineStart { now, deferred };
    explicit DownloadManager(Platform platform, QObject *parent = nullptr,
                             EngineStart engineStart = EngineStart::now);
    // Leaves running engines running; their later output and end touch nothing.
    ~DownloadManager() override;

    // Published state.
    QList<DownloadItem> items() const;
    bool isRunning() const { return m_isRunning; }
    const QString &logText() const { return m_log.text(); }
    std::optional<QString> alertMessage() const { return m_alertMessage; }
    void setAlertMessage(const std::optional<QString> &message);
    std::optional<QString> ytDlpPath() const { return m_ytDlpPath; }
    std::optional<QString> ffmpegPath() const { return m_ffmpegPath; }
    // The JavaScript runtime handed to the engine, once the search at start has ended.
    std::optional<QString> jsRuntimePath() const;
    std::optional<QString> jsRuntimeName() const;
    bool hasSearchedJsRuntime() const { return m_hasSearchedJsRuntime; }
    bool usesBundledYtDlp() const { return m_usesBundledYtDlp; }
    std::optional<QString> engineVersion() const { return m_engineVersion; }
    bool isUpdatingEngine() const { return m_isUpdatingEngine; }
    bool isAnalyzing() const { return m_isAnalyzing; }
    std::optional<MediaAnalysis> analysis() const { return m_analysis; }
    std::optional<QString> analysisError() const { return m_analysisError; }

    // Derived.
    bool hasYtDlp() const { return m_ytDlpPath.has_value(); }
    bool hasFFmpeg() const { return m_ffmpegPath.has_value(); }
    QString engineDisplayName() const;
    // The engine pill's advice when the engine is too old for YouTube; none otherwise.
    std::optional<QString> staleEngineAdvice() const;
    // How many times the log has been cut to its tail; a view that saw the same count can
    // append the difference instead of replacing its text.
    quint64 logCutCount() const { return m_log.cutCount(); }

    // The items as a list model for views.
    QueueModel *queueModel() const { return m_queue; }
    const Platform &platform() const { return m_platform; }

    // Operations the window calls.
    // Brings the kept queue back, makes the managed engine copy if it is missing and asks the
    // engine its version; once. Every operation that runs the engine calls it first; the rows
    // brought back that wait start running when there is an engine.
    void prepareEngine();
    void enqueue(const QString &urlText, const DownloadOptions &options);
    void cancelCurrent();
    void clearFinished();
    void openOutput(const DownloadItem &item);
    // Row actions; each acts only on the rows rowAction::applies() allows.
    // Queues failed and cancelled rows again with their options.
    void retry(const QList<QUuid> &ids);
    // Takes rows that are not running out of the list.
    void remove(const QList<QUuid> &ids);
    // Stops the running row, or keeps a waiting one from ever running.
    void cancel(const QUuid &id);
    // Opens a completed row's file with the desktop's default application.
    void openFile(const DownloadItem &item);
    // Whether this row's run is the one under way.
    bool isRunningItem(const QUuid &id) const;
    // Where, in logText(), the row's last run shows its last error line, or where its block
    // begins when it has none; none once the log has been cut past it.
    std::optional<qsizetype> logPosition(const QUuid &id) const;
    void openFolder(const QUrl &folder);
    void updateEngine();
    void analyze(const QString &urlText, BrowserCookies browserCookies);
    void clearAnalysis();

    // Quitting.
    // Links waiting for their turn.
    int waitingCount() const;
    // The queue is kept for the next start: its file is open and takes every change.
    bool keepsQueue() const;
    // Drops the waiting jobs, stops the running download so that the next start takes it up
    // again where it stopped (its row waits, its partial files stay) and stops a running
    // analysis and the version queries; an engine update goes on.
    void stopForQuit();
    // Stops the engine's update run; the kept copy of the engine stays for the next start.
    void stopEngineUpdate();
    // Some engine process of this manager is still alive.
    bool hasRunningEngines() const;

    // Link extraction and short titles; pure.
    static QStringList extractURLs(const QString &text);
    static QString shortDisplayURL(const QString &text);

    // First executable called `name` in the fixed folders, then the inherited PATH.
    std::optional<QString> findExecutable(const QString &name) const;
    // The environment of every engine process.
    QProcessEnvironment processEnvironment() const;

    // The only writer of the technical log.
    void appendLog(const QString &text);
    // The only way to change one item; an id no longer listed changes nothing.
    void updateItem(const QUuid &id, const std::function<void(DownloadItem &)> &change);

signals:
    void itemsChanged();
    void isRunningChanged();
    void logTextChanged();
    void alertMessageChanged();
    void ytDlpPathChanged();
    void ffmpegPathChanged();
    void jsRuntimeChanged();
    void usesBundledYtDlpChanged();
    void engineVersionChanged();
    void isUpdatingEngineChanged();
    void isAnalyzingChanged();
    void analysisChanged();
    void analysisErrorChanged();
    // The last engine process alive has ended; queued, so the run's own end came first.
    void runningEnginesEnded();

private:
    friend class DownloadManagerTestAccess;

    // What a workspace request reports: nothing when it opened, else the alert and a log line.
    Workspace::Opened alertUnlessOpened(const QString &message, const QString &target);

    // Tools and managed engine. The engine is settled from what is on disk, or prepared: the
    // managed copy made and the engine asked its version.
    void settleEngine(bool prepare);
    std::optional<QString> prepareManagedEngine();
    // Before each run of the engine: a managed copy that is gone or is no executable file is
    // made again as at start, or the engine falls back as it would at start.
    void checkEngineCopy();
    void readEngineVersion(bool showResult = false);
    // Makes the managed copy again from the resource when the resource answers its version.
    void repairManagedEngine();
    // Runs `program --version`; `done` gets its end, standard output in `rest`.
    void queryVersion(const QString &program, std::function<void(const EngineRunEnd &)> done);
    // Shows the version and keeps it for the next start.
    void storeEngineVersion(const QString &version);
    // The version a `--version` run answered, if it ran and answered one.
    static std::optional<QString> answeredVersion(const EngineRunEnd &end);

    // JavaScript runtime: the Deno cache seeded for the user, the runtimes found asked their
    // versions, and the one chosen published.
    void seedDenoCache();
    void findJsRuntime();
    void setJsRuntime(const std::optional<JsRuntime> &runtime);
    // The engine-wide options of a download or analysis run: the runtime, when the engine
    // answered a version that knows the option.
    QStringList engineRunOptions() const;

    // The kept queue opened (a damaged file moved aside first) and its rows appended; in
    // memory, with one alert, when it cannot be kept.
    void restoreQueue();
    // Drops the log places of rows no longer listed.
    void forgetRemovedRuns();

    // Runner, protocol and completion.
    // Drops the running download, whose run has ended, and starts the next waiting job.
    void startNextJob();
    QStringList arguments(const DownloadJob &job) const;
    void handle(const QString &line);
    void handlePartial(const QString &pending);
    void downloadEnded(const DownloadJob &job, const EngineRunEnd &end);
    void finish(const DownloadJob &job, int exitCode);
    void failLaunch(const DownloadJob &job, const QString &description);
    // The job's working folder made before its run; false when it could not be, the item failed.
    bool prepareWorkFolder(const DownloadJob &job);
    // After a run: the reported files moved into the destination when it completed, the folder
    // removed or kept as the outcome says.
    workfolder::Moved settleWorkFolder(const DownloadJob &job, JobOutcome outcome);

    // Lists: the running link read as a list becomes one waiting row per entry.
    void beginListing();
    void listDetected(const DownloadJob &job);
    void handleListingLine(const QString &line);
    void listingEnded(const DownloadJob &job, const EngineRunEnd &end);
    // The row goes, and the next job starts.
    void dropRow(const QUuid &id);

    // Analysis and update.
    void finishAnalysis(const QString &output, int exitCode);
    void updateEnded(const EngineRunEnd &end);
    // Adds bytecode to the updated engine with the resources' packer, then `done`; an engine
    // the packer could not compile is left as the update made it.
    void recompileEngine(const QString &engine, std::function<void()> done);
    // Keeps the updated engine when it answers its version, else puts the kept one back.
    void checkUpdatedEngine(const QString &engine, std::function<void()> restore);

    // A run with the engine environment; the caller connects and starts it. Counted as
    // running until it has ended.
    EngineRun *newEngineRun(const QString &program, const QStringList &arguments,
                            EngineRun::Output output = EngineRun::Output::lines,
                            bool readsStandardError = true, EngineRun::Limits limits = {});
    void countEngine(EngineRun *run);

    // Each setter assigns and notifies once when the value changes.
    // Today, from the platform's clock.
    QDate today() const { return m_platform.today ? m_platform.today() : QDate(); }

    void setIsRunning(bool value);
    void setYtDlpPath(const std::optional<QString> &value);
    void setFfmpegPath(const std::optional<QString> &value);
    void setUsesBundledYtDlp(bool value);
    void setEngineVersion(const std::optional<QString> &value);
    void setIsUpdatingEngine(bool value);
    void setIsAnalyzing(bool value);
    void setAnalysis(const std::optional<MediaAnalysis> &value);
    void setAnalysisError(const std::optional<QString> &value);

    Platform m_platform;

    // Published properties.
    QueueModel *m_queue = nullptr; // items
    // The file the queue is kept in; none while in memory only.
    std::unique_ptr<QueueStore> m_store;
    bool m_isRunning = false;
    BoundedLog m_log;
    std::optional<QString> m_alertMessage;
    std::optional<QString> m_ytDlpPath;
    std::optional<QString> m_ffmpegPath;
    std::optional<JsRuntime> m_jsRuntime;
    bool m_hasSearchedJsRuntime = false;
    bool m_usesBundledYtDlp = false;
    std::optional<QString> m_engineVersion;
    // What the engine in use said its version was, now or (the managed copy) at an earlier
    // start; an assumed version is never it.
    std::optional<QString> m_answeredEngineVersion;
    bool m_isUpdatingEngine = false;
    bool m_isAnalyzing = false;
    std::optional<MediaAnalysis> m_analysis;
    std::optional<QString> m_analysisError;

    // Private fields.
    std::optional<RunningDownload> m_running;
    // Each row's last run in the log, counted from the log's first character ever written.
    QHash<QUuid, qsizetype> m_logPositions;
    // One run of each kind at most; each deletes itself once it has ended.
    QPointer<EngineRun> m_analysisProcess;
    QPointer<EngineRun> m_updateProcess;
    // Version queries under way; none is owned, each is stopped at quitting.
    QList<QPointer<EngineRun>> m_versionQueries;
    std::optional<QString> m_managedYtDlpPath;
    bool m_triedEngineRepair = false;
    bool m_enginePrepared = false;
    // Runtime probes still waiting for their version, and what each answered.
    int m_pendingJsRuntimeProbes = 0;
    QList<JsRuntimeProbe> m_jsRuntimeProbes;
    // The user's Deno cache, once it is there.
    std::optional<QString> m_denoCacheFolder;
    // Engine runs started and not yet ended, of every kind.
    int m_runningEngines = 0;
    bool m_endCheckQueued = false;
};
