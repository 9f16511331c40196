#include "manager/downloadmanager.h"

#include <QStringDecoder>

namespace {

// Undecodable output counts as no output at all.
QString updateOutputText(const QByteArray &bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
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
    std::optional<QString> engine = m_managedYtDlpPath;
    if (!engine)
        engine = prepareManagedEngine();
    if (!engine) {
        setAlertMessage(QStringLiteral("No pude preparar la carpeta interna de actualizaciones."));
        return;
    }

    setYtDlpPath(engine);
    m_managedYtDlpPath = engine;
    setIsUpdatingEngine(true);
    appendLog(
        QStringLiteral("\n↻ Buscando actualizaciones del motor en el repositorio oficial…\n"));

    QProcess *process = newEngineProcess();
    process->setProgram(*engine);
    process->setArguments({QStringLiteral("--update-to"), QStringLiteral("nightly")});
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setProcessEnvironment(processEnvironment());
    m_updateProcess = process;

    connect(process, &QProcess::finished, this, [this, process](int exitCode) {
        if (process != m_updateProcess)
            return;
        QString output = updateOutputText(process->readAll());
        if (!output.endsWith(u'\n'))
            output += u'\n';
        appendLog(output);
        setIsUpdatingEngine(false);
        m_updateProcess = nullptr;
        if (exitCode != 0) {
            setAlertMessage(QStringLiteral("No se pudo actualizar el motor. La versión anterior "
                                           "sigue disponible; revisá el detalle técnico."));
            return;
        }
        readEngineVersion(true);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || process != m_updateProcess)
            return;
        setIsUpdatingEngine(false);
        m_updateProcess = nullptr;
        setAlertMessage(QStringLiteral("No se pudo iniciar la actualización: ") +
                        process->errorString());
    });
    process->start();
}
