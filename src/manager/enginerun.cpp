#include "manager/enginerun.h"

#include "manager/launchfailure.h"

#include <QMetaObject>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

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
    // A group of its own, so a stop reaches what the engine started too (ffmpeg).
    m_process->setChildProcessModifier([] { ::setpgid(0, 0); });

    m_escalation.setSingleShot(true);
    m_escalation.setInterval(stopGraceMs);
    connect(&m_escalation, &QTimer::timeout, this, [this] { signalGroup(SIGKILL); });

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
                if (m_stopRequested)
                    signalGroup(SIGKILL);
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

EngineRun::~EngineRun() = default;

void EngineRun::start() {
    m_process->start();
    m_processId = m_process->processId();
}

void EngineRun::requestStop() {
    if (m_stopRequested || m_hasEnded)
        return;
    m_stopRequested = true;
    if (m_process->state() == QProcess::NotRunning)
        return;
    signalGroup(SIGTERM);
    m_escalation.start();
}

void EngineRun::readAvailable() {
    const QByteArray bytes = m_process->readAll();
    if (bytes.isEmpty())
        return;
    if (m_setup.output == Output::whole) {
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
    result.stopRequested = m_stopRequested;
    emit ended(result);
    deleteLater();
}

void EngineRun::signalGroup(int signal) const {
    // The group's id is the engine's process id, which stays reserved while any member lives.
    if (m_processId > 0)
        ::kill(-pid_t(m_processId), signal);
}
