#include "manager/managedengine.h"

#include "manager/downloadmanager.h"
#include "manager/engineage.h"
#include "manager/tools.h"
#include "platform/filecopy.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cstdio>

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

QString keptEnginePath(const QString &dataFolder) {
    return managedEngineFolder(dataFolder) + QStringLiteral("/.") + engineResourceName +
           QStringLiteral(".kept");
}

bool replaceFile(const QString &from, const QString &to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool isEngineVersion(const QString &text) {
    if (text.size() > versionTextLimit)
        return false;
    return engineVersionForm(text).has_value();
}

QString asidePath(const QString &path, const QDateTime &when, int attempt) {
    QString aside =
        path + QStringLiteral(".aside-") + when.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (attempt > 1)
        aside += u'-' + QString::number(attempt);
    return aside;
}

bool isExecutableFile(const QString &path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

std::optional<QString> versionText(const QString &output) {
    // No version is this long, white space and all: a flood is not copied to find that out.
    if (output.size() > 4 * versionTextLimit)
        return std::nullopt;
    QString trimmed = output.trimmed();
    if (!isEngineVersion(trimmed))
        return std::nullopt;
    return trimmed;
}

VersionReply versionReply(bool exitedNormally, int exitCode, const QString &output,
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

namespace {

const QFile::Permissions engineMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                      QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::ExeOther;

// A copy of `source` at `target`, made under a name of its own first, so an interrupted copy
// never passes for a whole one; the error text on failure.
std::optional<QString> placeCopy(const QString &source, const QString &target) {
    const QFileInfo info(target);
    const QString partial = info.absolutePath() + QStringLiteral("/.") + info.fileName() + u'.' +
                            QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".partial");
    if (const std::optional<QString> error = copyFile(source, partial))
        return error;
    QFile(partial).setPermissions(engineMode);
    if (!replaceFile(partial, target)) {
        QFile::remove(partial);
        return QStringLiteral("No se pudo reemplazar «%1».").arg(target);
    }
    return std::nullopt;
}

// Moves what is at `path` to a free dated name beside it; that name, none when it could not.
std::optional<QString> moveAside(const QString &path) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int attempt = 1; attempt < 100; ++attempt) {
        const QString aside = asidePath(path, now, attempt);
        if (QFileInfo::exists(aside) || QFileInfo(aside).isSymLink())
            continue;
        if (replaceFile(path, aside))
            return aside;
        break;
    }
    return std::nullopt;
}

} // namespace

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

    // A kept engine means that an update did not finish: the engine it kept goes back.
    const QString kept = keptEnginePath(m_platform.dataFolder);
    if (QFileInfo::exists(kept)) {
        if (replaceFile(kept, copy))
            appendLog(QStringLiteral("Se restauró el motor anterior: una actualización no había "
                                     "terminado.\n"));
        else
            QFile::remove(kept);
    }

    // A folder or anything else but a file in the copy's place is kept, out of the way.
    if (QFileInfo::exists(copy) && !QFileInfo(copy).isFile()) {
        const std::optional<QString> aside = moveAside(copy);
        if (!aside)
            return fail(QStringLiteral("No se pudo apartar «%1».").arg(copy));
        appendLog(QStringLiteral("Lo que ocupaba el lugar de la copia del motor no era un archivo; "
                                 "se apartó como «%1».\n")
                      .arg(*aside));
    }

    // An existing copy may have been updated since, so it is not replaced here; one that does
    // not answer its version is made again after the first query (repairManagedEngine).
    if (!QFileInfo::exists(copy)) {
        if (const std::optional<QString> error = placeCopy(*resource, copy);
            error && !QFileInfo::exists(copy)) // another instance may have put its copy there
            return fail(*error);
    }

    QFile file(copy);
    if (!file.setPermissions(engineMode))
        return fail(file.errorString());

    if (!isExecutableFile(copy))
        return std::nullopt;
    return copy;
}

void DownloadManager::checkEngineCopy() {
    // The update owns the copy while it runs.
    if (!m_managedYtDlpPath || m_isUpdatingEngine || isExecutableFile(*m_managedYtDlpPath))
        return;
    appendLog(QStringLiteral("La copia del motor faltaba o no era un archivo ejecutable; se hace "
                             "de nuevo a partir del motor del programa.\n"));
    settleEngine(true);
    // The stored version was the old copy's: what runs now tells its own.
    setEngineVersion(std::nullopt);
}

void DownloadManager::queryVersion(const QString &program,
                                   std::function<void(const EngineRunEnd &)> done) {
    // A version is one short line soon: an engine that writes on or does not end counts as
    // not answering.
    EngineRun *run =
        newEngineRun(program, {QStringLiteral("--version")}, EngineRun::Output::whole, false,
                     {.outputBytes = versionOutputLimit, .time = m_platform.engineAnswerTime});
    m_versionQueries.removeAll(nullptr);
    m_versionQueries.append(run);
    // `this` as the context: a manager released meanwhile receives nothing.
    connect(run, &EngineRun::ended, this,
            [this, program, done = std::move(done)](const EngineRunEnd &end) {
                if (end.limitReached)
                    appendLog(QStringLiteral("«%1 --version» tardó o escribió demasiado; se "
                                             "detuvo y cuenta como sin respuesta.\n")
                                  .arg(program));
                done(end);
            });
    run->start();
}

std::optional<QString> DownloadManager::answeredVersion(const EngineRunEnd &end) {
    if (end.kind != EngineRunEnd::Kind::exited || end.code != 0 || end.limitReached)
        return std::nullopt;
    return versionText(end.rest);
}

void DownloadManager::readEngineVersion(bool showResult) {
    if (!m_ytDlpPath)
        return;
    const QString program = *m_ytDlpPath;
    queryVersion(program, [this, showResult, program](const EngineRunEnd &end) {
        // Stopped for quitting: nothing more is started.
        if (end.stopRequested)
            return;
        const bool isManagedCopy = program == m_managedYtDlpPath;
        // The packed engine's version is shown while it runs; the stored one is the copy's.
        const bool isPacked = program == engineResourcePath(m_platform.resourceFolder);
        if (end.kind == EngineRunEnd::Kind::failedToStart) {
            if (showResult)
                setAlertMessage(versionLaunchFailedAlert());
            else if (isManagedCopy)
                repairManagedEngine();
            return;
        }
        const VersionReply reply =
            versionReply(end.kind == EngineRunEnd::Kind::exited && !end.limitReached, end.code,
                         end.rest, m_engineVersion, showResult);
        if (reply.version && isPacked) {
            m_answeredEngineVersion = reply.version;
            setEngineVersion(*reply.version);
        } else if (reply.version) {
            storeEngineVersion(*reply.version);
        } else if (!showResult && isManagedCopy) {
            repairManagedEngine();
        }
        if (reply.alert)
            setAlertMessage(reply.alert);
    });
}

void DownloadManager::repairManagedEngine() {
    const std::optional<QString> resource = engineResourcePath(m_platform.resourceFolder);
    // A copy that does not run never shows a stored version; one repair a start is enough.
    if (!resource || !m_managedYtDlpPath || m_triedEngineRepair) {
        setEngineVersion(std::nullopt);
        return;
    }
    m_triedEngineRepair = true;
    const QString copy = *m_managedYtDlpPath;
    queryVersion(*resource, [this, resource = *resource, copy](const EngineRunEnd &end) {
        if (!answeredVersion(end)) {
            setEngineVersion(std::nullopt);
            return;
        }
        if (const std::optional<QString> error = placeCopy(resource, copy)) {
            appendLog(QStringLiteral("No se pudo preparar el motor actualizable: ") + *error +
                      u'\n');
            setEngineVersion(std::nullopt);
            return;
        }
        appendLog(QStringLiteral("La copia del motor no respondía; se hizo de nuevo a partir del "
                                 "motor del programa.\n"));
        readEngineVersion(false);
    });
}

void DownloadManager::storeEngineVersion(const QString &version) {
    m_answeredEngineVersion = version;
    setEngineVersion(version);
    if (m_platform.settings && !m_platform.settings->setEngineVersion(version))
        appendLog(QStringLiteral("No se pudo guardar la versión del motor en la configuración.\n"));
}

QString DownloadManager::engineDisplayName() const {
    return ::engineDisplayName(m_engineVersion);
}
