#include "manager/enginerun.h"

#include "manager/launchfailure.h"

#include <QMetaObject>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Every descriptor but `keep` closed.
void closeAllBut(int keep) {
    if ((keep == 0 || ::close_range(0, unsigned(keep) - 1, 0) == 0) &&
        ::close_range(unsigned(keep) + 1, ~0U, 0) == 0)
        return;
    for (int fd = 0; fd < 65536; ++fd) {
        if (fd != keep)
            ::close(fd);
    }
}

// The watchdog: waits for the end of its pipe, then kills its group, the run's. Between fork and
// exit, so async-signal-safe calls only.
[[noreturn]] void watchGroup(int pipeEnd) {
    // A stop of the group (SIGTERM) or a terminal's signal is not for it; the group's SIGKILL is.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE})
        ::sigaction(signal, &ignore, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Neither the engine's output pipe nor Qt's start pipe may stay open in here.
    closeAllBut(pipeEnd);
    char byte = 0;
    while (::read(pipeEnd, &byte, 1) != 0 && errno == EINTR) {
    }
    ::kill(0, SIGKILL);
    ::_exit(0);
}

// In the engine's process between fork and exec, so async-signal-safe calls only.
void prepareChild(pid_t program, int watchdogPipe) {
    // A group of its own, so a stop reaches what the engine started too (ffmpeg).
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The program may have died before the line above, and the signal with it.
    if (::getppid() != program)
        ::_exit(127);
    // The death signal reaches the engine alone; its group goes with the watchdog. Without one
    // (the fork failed) the engine still dies with the program.
    if (watchdogPipe >= 0 && ::_Fork() == 0)
        watchGroup(watchdogPipe);
}

} // namespace

EngineRun::EngineRun(Setup setup) : m_setup(std::move(setup)), m_process(new QProcess(this)) {
    m_process->setProgram(m_setup.program);
    m_process->setArguments(m_setup.arguments);
    m_process->setProcessEnvironment(m_setup.environment);
    // An engine that reads its input gets an immediate end of file instead of waiting forever.
    m_process->setStandardInputFile(QProcess::nullDevice());
    if (m_setup.readsStandardError)
        m_process->setProcessChannelMode(QProcess::MergedChannels);
    else
        m_process->setStandardErrorFile(QProcess::nullDevice());

    m_escalation.setSingleShot(true);
    m_escalation.setInterval(stopGraceMs);
    connect(&m_escalation, &QTimer::timeout, this, [this] { signalGroup(SIGKILL); });
    m_timeLimit.setSingleShot(true);
    connect(&m_timeLimit, &QTimer::timeout, this, &EngineRun::stopForLimit);

    connect(m_process, &QProcess::readyRead, this, &EngineRun::readAvailable);
    // The one place where a started run ends; a crash reports Crashed first and then arrives
    // here with the signal number as its code.
    connect(m_process, &QProcess::finished, this,
            [this](int exitCode, QProcess::ExitStatus status) {
                readAvailable();
                EngineRunEnd result;
                result.kind = status == QProcess::NormalExit ? EngineRunEnd::Kind::exited
                                                             : EngineRunEnd::Kind::signalled;
                result.code = exitCode;
                if (m_setup.output == Output::whole) {
                    result.rest = QString::fromUtf8(m_whole);
                    m_whole.clear();
                } else {
                    result.rest = m_splitter.flush().value_or(QString());
                }
                // What the engine left running in its group goes with it once it was stopped.
                if (m_stopRequested || m_limitReached)
                    signalGroup(SIGKILL);
                // Whatever the engine left in its group goes with the watchdog.
                closeWatchdogPipe();
                end(std::move(result));
            });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        EngineRunEnd result;
        result.kind = EngineRunEnd::Kind::failedToStart;
        result.startError = m_process->errorString();
        result.startErrno = launchErrno(result.startError);
        // Qt may report this from inside start(); the end always arrives from the event loop.
        QMetaObject::invokeMethod(
            this, [this, result = std::move(result)]() mutable { end(std::move(result)); },
            Qt::QueuedConnection);
    });
}

EngineRun::~EngineRun() {
    closeWatchdogPipe();
}

void EngineRun::start() {
    // Both ends close on exec: the read end stays only in the watchdog, the write end only here.
    int watchdogPipe[2] = {-1, -1};
    if (::pipe2(watchdogPipe, O_CLOEXEC) != 0)
        watchdogPipe[0] = watchdogPipe[1] = -1;
    m_watchdogPipe = watchdogPipe[1];
    const pid_t program = ::getpid();
    const int watchdogEnd = watchdogPipe[0];
    m_process->setChildProcessModifier(
        [program, watchdogEnd] { prepareChild(program, watchdogEnd); });
    m_process->start();
    if (watchdogEnd >= 0)
        ::close(watchdogEnd);
    m_processId = m_process->processId();
    if (m_setup.limits.time.count() > 0 && m_processId > 0)
        m_timeLimit.start(m_setup.limits.time);
}

void EngineRun::requestStop() {
    if (m_stopRequested || m_hasEnded)
        return;
    m_stopRequested = true;
    if (m_process->state() == QProcess::NotRunning || m_escalation.isActive())
        return;
    signalGroup(SIGTERM);
    m_escalation.start();
}

void EngineRun::stopForLimit() {
    if (m_limitReached || m_hasEnded)
        return;
    m_limitReached = true;
    m_timeLimit.stop();
    if (m_process->state() == QProcess::NotRunning || m_escalation.isActive())
        return;
    signalGroup(SIGTERM);
    m_escalation.start();
}

void EngineRun::closeWatchdogPipe() {
    if (m_watchdogPipe >= 0)
        ::close(m_watchdogPipe);
    m_watchdogPipe = -1;
}

void EngineRun::readAvailable() {
    const QByteArray bytes = m_process->readAll();
    if (bytes.isEmpty())
        return;
    if (m_setup.output == Output::whole) {
        const qsizetype limit = m_setup.limits.outputBytes;
        if (limit > 0 && m_whole.size() + bytes.size() > limit) {
            // Nothing more is read: the pipe closes, and the run is stopped.
            m_whole += bytes.left(limit - m_whole.size());
            m_process->closeReadChannel(m_process->readChannel());
            stopForLimit();
            return;
        }
        m_whole += bytes;
        return;
    }
    const QString text = m_decoder.decode(bytes);
    const QStringList lines = m_splitter.push(text);
    // A handler may ask the run to stop; the run itself lives until its end is emitted, so
    // the rest of the read is still delivered.
    for (const QString &line : lines)
        emit this->line(line);
    if (!m_splitter.buffer().isEmpty())
        emit partial();
}

void EngineRun::end(EngineRunEnd result) {
    if (m_hasEnded)
        return;
    m_hasEnded = true;
    m_escalation.stop();
    m_timeLimit.stop();
    closeWatchdogPipe();
    result.stopRequested = m_stopRequested;
    result.limitReached = m_limitReached;
    emit ended(result);
    deleteLater();
}

void EngineRun::signalGroup(int signal) const {
    // The group's id is the engine's process id, which stays reserved while any member lives.
    if (m_processId > 0)
        ::kill(-pid_t(m_processId), signal);
}
