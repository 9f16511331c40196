#include "manager/managedengine.h"

#include "manager/downloadmanager.h"
#include "manager/tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUuid>

std::optional<QString> engineResourcePath(const QString &resourceFolder) {
    if (resourceFolder.isEmpty())
        return std::nullopt;
    const QString path = QDir::cleanPath(QDir(resourceFolder).absoluteFilePath(engineResourceName));
    if (!QFileInfo::exists(path))
        return std::nullopt;
    return path;
}

QString managedEngineFolder(const QString &dataFolder) {
    return QDir::cleanPath(dataFolder + QStringLiteral("/Pelorin/Engine"));
}

QString managedEnginePath(const QString &dataFolder) {
    return managedEngineFolder(dataFolder) + u'/' + engineResourceName;
}

std::optional<QString> versionText(const QByteArray &output) {
    // Stateless, so a sequence cut at the end counts as invalid instead of being held back.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(output);
    if (decoder.hasError())
        return std::nullopt;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

VersionReply versionReply(bool exitedNormally, int exitCode, const QByteArray &output,
                          const std::optional<QString> &previous, bool showResult) {
    VersionReply reply;
    const std::optional<QString> version =
        exitedNormally && exitCode == 0 ? versionText(output) : std::nullopt;
    if (version) {
        reply.version = version;
        if (showResult) {
            reply.alert =
                previous == version
                    ? QStringLiteral("El motor ya está actualizado (") + *version +
                          QStringLiteral(").")
                    : QStringLiteral("Motor actualizado correctamente a ") + *version + u'.';
        }
    } else if (showResult) {
        reply.alert =
            QStringLiteral("La actualización terminó, pero no pude comprobar la nueva versión.");
    }
    return reply;
}

QString versionLaunchFailedAlert() {
    return QStringLiteral("No pude comprobar la versión instalada.");
}

QString engineDisplayName(const std::optional<QString> &version) {
    if (version && !version->isEmpty())
        return QStringLiteral("yt-dlp ") + *version;
    return QStringLiteral("yt-dlp interno");
}

std::optional<QString> DownloadManager::prepareManagedEngine() {
    const std::optional<QString> resource = engineResourcePath(m_platform.resourceFolder);
    if (!resource || m_platform.dataFolder.isEmpty())
        return std::nullopt;

    const auto fail = [this](const QString &description) -> std::optional<QString> {
        appendLog(QStringLiteral("No se pudo preparar el motor actualizable: ") + description +
                  u'\n');
        return std::nullopt;
    };

    const QString folder = managedEngineFolder(m_platform.dataFolder);
    const QString copy = managedEnginePath(m_platform.dataFolder);
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("No se pudo crear la carpeta «%1».").arg(folder));

    // An existing copy may have been updated since, so it is never replaced.
    if (!QFileInfo::exists(copy)) {
        // Copied under a name of its own first, so an interrupted copy never passes for the
        // managed copy at a later start.
        const QString partial = folder + QStringLiteral("/.") + engineResourceName + u'.' +
                                QUuid::createUuid().toString(QUuid::Id128) +
                                QStringLiteral(".partial");
        QFile source(*resource);
        if (!source.copy(partial)) {
            QFile::remove(partial);
            return fail(source.errorString());
        }
        QFile placed(partial);
        if (!placed.rename(copy)) {
            const QString reason = placed.errorString();
            QFile::remove(partial);
            // Another instance may have put its own complete copy there meanwhile.
            if (!QFileInfo::exists(copy))
                return fail(reason);
        }
    }

    QFile file(copy);
    if (!file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                             QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                             QFile::ExeOther))
        return fail(file.errorString());

    const QFileInfo prepared(copy);
    if (!prepared.isFile() || !prepared.isExecutable())
        return std::nullopt;
    return copy;
}

void DownloadManager::readEngineVersion(bool showResult) {
    if (!m_ytDlpPath)
        return;

    QProcess *process = newEngineProcess();
    process->setProgram(*m_ytDlpPath);
    process->setArguments({QStringLiteral("--version")});
    process->setProcessEnvironment(processEnvironment());
    process->setStandardErrorFile(QProcess::nullDevice());

    // `this` as the context: a manager released meanwhile receives nothing.
    connect(process, &QProcess::errorOccurred, this, [this, showResult](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart && showResult)
            setAlertMessage(versionLaunchFailedAlert());
    });
    connect(process, &QProcess::finished, this,
            [this, process, showResult](int exitCode, QProcess::ExitStatus status) {
                const VersionReply reply =
                    versionReply(status == QProcess::NormalExit, exitCode,
                                 process->readAllStandardOutput(), m_engineVersion, showResult);
                if (reply.version) {
                    setEngineVersion(reply.version);
                    if (m_platform.settings) {
                        m_platform.settings->setValue(engineVersionKey, *reply.version);
                        m_platform.settings->sync();
                    }
                }
                if (reply.alert)
                    setAlertMessage(reply.alert);
            });
    process->start();
}

QString DownloadManager::engineDisplayName() const {
    return ::engineDisplayName(m_engineVersion);
}
