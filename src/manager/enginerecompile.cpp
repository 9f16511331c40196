/*
 * Gives an updated engine its bytecode back by running a packer script under the interpreter that
 * the engine's own first line names. The first line is read from the file, turned into a program
 * and its arguments, and started as an engine run. Each path ends by calling the caller's
 * callback, whether the packer succeeded, failed or was never started, so the steps that follow an
 * update do not depend on this one. A failure is only logged, as an engine without bytecode still
 * works.
 */
#include "manager/enginerecompile.h"

#include "manager/downloadmanager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The kernel reads no more of a script's first line than this.
constexpr qint64 firstLineLimit = 256;

QString firstLineOf(const QString &path) {
    // An engine that cannot be opened gives an empty string, which recompileCommand() then turns
    // down like a line without "#!". With no line break in the bytes read, all of them count as
    // the line.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(firstLineLimit);
    const qsizetype end = head.indexOf('\n');
    return QString::fromUtf8(end < 0 ? head : head.left(end));
}

} // namespace

std::optional<RecompileCommand> recompileCommand(const QString &firstLine, const QString &packer,
                                                 const QString &engine) {
    if (!firstLine.startsWith(QStringLiteral("#!")))
        return std::nullopt;
    const QString interpreter = firstLine.mid(2).trimmed();
    if (interpreter.isEmpty())
        return std::nullopt;
    const qsizetype gap = interpreter.indexOf(QRegularExpression(QStringLiteral("[ \\t]")));
    RecompileCommand command;
    command.program = gap < 0 ? interpreter : interpreter.left(gap);
    // All the text after the gap stays one argument: "#!/usr/bin/env python3" has its gap at 12
    // and gives "/usr/bin/env" with "python3", while "-s -E" would stay the single argument "-s
    // -E".
    if (gap >= 0)
        command.arguments.append(interpreter.mid(gap).trimmed());
    command.arguments << packer << QStringLiteral("--recompile") << engine;
    return command;
}

void DownloadManager::recompileEngine(const QString &engine, std::function<void()> done) {
    const QString packer = m_platform.resourceFolder.isEmpty()
                               ? QString()
                               : QDir(m_platform.resourceFolder).absoluteFilePath(enginePackerName);
    // Without a packer there is nothing to run, so the update goes on without a word in the log.
    if (packer.isEmpty() || !QFileInfo(packer).isFile()) {
        done();
        return;
    }
    const QString slower =
        QStringLiteral("El motor actualizado queda como está: funciona, pero arranca más lento.\n");
    const std::optional<RecompileCommand> command =
        recompileCommand(firstLineOf(engine), packer, engine);
    if (!command) {
        appendLog(QStringLiteral("No se pudo compilar el motor actualizado: su primera línea no "
                                 "nombra un intérprete. ") +
                  slower);
        done();
        return;
    }
    EngineRun *run = newEngineRun(command->program, command->arguments, EngineRun::Output::whole);
    m_updateProcess = run;
    connect(run, &EngineRun::ended, this,
            [this, slower, done = std::move(done)](const EngineRunEnd &end) {
                // The run deletes itself after this signal, so the pointer is cleared first,
                // before done() can start another run.
                m_updateProcess = nullptr;
                if (end.kind != EngineRunEnd::Kind::exited || end.code != 0) {
                    // A run that never started has no output; Qt's error text stands in for it.
                    QString output =
                        end.kind == EngineRunEnd::Kind::failedToStart ? end.startError : end.rest;
                    if (!output.isEmpty() && !output.endsWith(u'\n'))
                        output += u'\n';
                    appendLog(output +
                              QStringLiteral("No se pudo compilar el motor actualizado. ") +
                              slower);
                }
                done();
            });
    run->start();
}
