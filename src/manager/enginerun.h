#pragma once

#include "manager/linesplitter.h"
#include "manager/utf8chunkdecoder.h"

#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTimer>
#include <chrono>

// How one engine run ended.
struct EngineRunEnd {
    enum class Kind { failedToStart, exited, signalled };

    Kind kind = Kind::exited;
    // exited: the exit code; signalled: the signal number.
    int code = 0;
    // failedToStart: Qt's description of the failure and the system's error number, when known.
    QString startError;
    int startErrno = 0;
    // The output not yet delivered as a line: the trailing partial line of a run read by lines,
    // the whole output of one read to the end.
    QString rest;
    // Whether requestStop() was called before the end.
    bool stopRequested = false;
    // Whether the run went past its output or time limit and was stopped for it.
    bool limitReached = false;
};

// One run of the engine: a process in a group of its own with the null device as its input,
// whose output is decoded as UTF-8 (a byte that is not UTF-8 becomes U+FFFD) and either split
// into lines as it arrives or kept to the end. Emits ended() exactly once, from the event loop,
// then deletes itself. It has no parent: a run whose owner goes away keeps running, and its
// signals reach nobody. Nothing of the run outlives the program: the engine gets SIGKILL when
// the program dies (PR_SET_PDEATHSIG), and a watchdog in the run's group, holding the read end
// of a pipe whose write end only the program holds, kills the whole group with SIGKILL once that
// end closes: when the run has ended, or when the program dies, even by SIGKILL.
class EngineRun final : public QObject {
    Q_OBJECT
public:
    enum class Output {
        lines, // line() for each complete non-empty line, partial() for a pending one
        whole, // everything in ended()'s rest
    };

    // Where a run is cut short; 0 is no limit.
    struct Limits {
        // Whole output only: past this many bytes nothing more is read and the run is stopped.
        qsizetype outputBytes = 0;
        // The run is stopped once it has taken this long.
        std::chrono::milliseconds time{0};
    };

    struct Setup {
        QString program;
        QStringList arguments;
        QProcessEnvironment environment;
        Output output = Output::lines;
        // false: standard error goes to the null device and only standard output is read.
        bool readsStandardError = true;
        Limits limits{};
    };

    // How long a stopped run has to end after SIGTERM before its group gets SIGKILL.
    static constexpr int stopGraceMs = 3000;

    // Connect to the signals, then call start().
    explicit EngineRun(Setup setup);
    ~EngineRun() override;

    void start();
    // SIGTERM to the run's process group, SIGKILL after the grace; the end still arrives
    // through ended(). Repeated requests change nothing.
    void requestStop();

    bool stopRequested() const { return m_stopRequested; }
    bool hasEnded() const { return m_hasEnded; }
    qint64 processId() const { return m_processId; }
    const Setup &setup() const { return m_setup; }
    // The partial line waiting for its line break.
    const QString &pendingLine() const { return m_splitter.buffer(); }

signals:
    void line(const QString &text);
    // A read left a partial line waiting; pendingLine() holds it.
    void partial();
    void ended(const EngineRunEnd &end);

private:
    void readAvailable();
    void end(EngineRunEnd end);
    void signalGroup(int signal) const;
    // The output or time limit was reached: stopped as requestStop() does, and reported so.
    void stopForLimit();
    void closeWatchdogPipe();

    Setup m_setup;
    QProcess *m_process = nullptr;
    QTimer m_escalation;
    QTimer m_timeLimit;
    Utf8ChunkDecoder m_decoder;
    LineSplitter m_splitter;
    QByteArray m_whole;
    qint64 m_processId = 0;
    // The write end of the watchdog's pipe; -1 once closed.
    int m_watchdogPipe = -1;
    bool m_stopRequested = false;
    bool m_limitReached = false;
    bool m_hasEnded = false;
};
