/*
 * Updates the managed engine in place and goes back to the earlier one when the result does not
 * work. The steps are chained through callbacks: the updater runs, its end leads to recompiling,
 * and that leads to asking the new engine for its version. A copy made before the start is deleted
 * once the version arrives, or moved back if the updater fails or no version comes. The updating
 * flag stays set through the whole chain, so each way out of it has to clear it.
 */
#include "manager/downloadmanager.h"
#include "manager/launchfailure.h"
#include "manager/managedengine.h"
#include "platform/filecopy.h"

#include <QFile>

namespace {

QString failedUpdateAlert() {
    return QStringLiteral("No se pudo actualizar el motor. La versión anterior sigue disponible; "
                          "revisá el detalle técnico.");
}

} // namespace

void DownloadManager::updateEngine() {
    if (m_isUpdatingEngine)
        return;
    if (m_isRunning || m_isAnalyzing) {
        setAlertMessage(
            QStringLiteral("Esperá a que termine la descarga o el análisis antes de actualizar."));
        return;
    }
    prepareEngine();
    checkEngineCopy();
    std::optional<QString> engine = m_managedYtDlpPath;
    if (!engine)
        engine = prepareManagedEngine();
    // The engine's updater rewrites its own file: a copy kept beside it is what a failed
    // update goes back to.
    const QString kept = keptEnginePath(m_platform.dataFolder);
    if (engine) {
        // A copy left by an earlier update goes first, so the kept file can only be the engine as
        // it is now. Clearing the path below leads to the same alert as having no engine, and no
        // update starts.
        QFile::remove(kept);
        if (copyFile(*engine, kept))
            engine.reset();
    }
    if (!engine) {
        setAlertMessage(QStringLiteral("No pude preparar la carpeta interna de actualizaciones."));
        return;
    }

    setYtDlpPath(engine);
    // updateEnded() takes the engine's path from this member, so it has to be set before the run
    // starts.
    m_managedYtDlpPath = engine;
    setIsUpdatingEngine(true);
    appendLog(
        QStringLiteral("\n↻ Buscando actualizaciones del motor en el repositorio oficial…\n"));

    EngineRun *run =
        newEngineRun(*engine, {QStringLiteral("--update-to"), QStringLiteral("nightly")},
                     EngineRun::Output::whole);
    m_updateProcess = run;
    connect(run, &EngineRun::ended, this, &DownloadManager::updateEnded);
    run->start();
}

void DownloadManager::updateEnded(const EngineRunEnd &end) {
    m_updateProcess = nullptr;
    const QString engine = m_managedYtDlpPath.value_or(QString());
    if (end.kind == EngineRunEnd::Kind::failedToStart) {
        // The updater never ran, so the engine is untouched and the copy is dropped, not moved
        // back.
        QFile::remove(keptEnginePath(m_platform.dataFolder));
        setIsUpdatingEngine(false);
        setAlertMessage(QStringLiteral("No se pudo iniciar la actualización: ") +
                        launchFailureDescription(QProcess::FailedToStart, end.startErrno));
        return;
    }
    QString output = end.rest;
    if (!output.endsWith(u'\n'))
        output += u'\n';
    appendLog(output);

    // Captured by value, since it may be called long after this function returns, from the version
    // check. The flag is cleared and the alert shown even when the copy could not be moved back;
    // only the log line depends on that.
    const auto restore = [this, engine] {
        const QString kept = keptEnginePath(m_platform.dataFolder);
        if (replaceFile(kept, engine))
            appendLog(QStringLiteral("Se restauró la versión anterior del motor.\n"));
        setIsUpdatingEngine(false);
        setAlertMessage(failedUpdateAlert());
    };
    // A killed updater counts as failed too: it may have left the engine half written.
    if (end.kind != EngineRunEnd::Kind::exited || end.code != 0) {
        restore();
        return;
    }
    // An update that reports success has still to leave an engine that answers, once it has
    // its bytecode back.
    recompileEngine(engine, [this, engine, restore] { checkUpdatedEngine(engine, restore); });
}

void DownloadManager::checkUpdatedEngine(const QString &engine, std::function<void()> restore) {
    queryVersion(engine, [this, restore](const EngineRunEnd &check) {
        const std::optional<QString> version = answeredVersion(check);
        if (!version) {
            appendLog(QStringLiteral("El motor actualizado no respondió su versión.\n"));
            restore();
            return;
        }
        // From here on there is no going back, so the copy is deleted only after the new engine
        // has answered.
        QFile::remove(keptEnginePath(m_platform.dataFolder));
        // Built before storeEngineVersion() gets the new version, while m_engineVersion is still
        // the one known before the update.
        const VersionReply reply = versionReply(true, 0, *version, m_engineVersion, true);
        storeEngineVersion(*version);
        setIsUpdatingEngine(false);
        if (reply.alert)
            setAlertMessage(reply.alert);
    });
}
