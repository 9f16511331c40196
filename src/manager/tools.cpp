/*
 * Finds the external programs, builds the environment engine runs get and settles which yt-dlp is
 * used. prepareEngine does its work once: it settles the engine, restores the queue, looks for the
 * JavaScript runtime and may then start a waiting job. settleEngine prefers the managed copy, then
 * the one among the resources, then one found in the search folders or PATH. processEnvironment
 * reads the paths settled here, so a run's environment follows the engine in use at that moment.
 */
#include "manager/tools.h"

#include "manager/downloadmanager.h"
#include "manager/managedengine.h"
#include "manager/queuemodel.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

QStringList pathFolders(const std::optional<QString> &pathVariable) {
    if (!pathVariable)
        return {};
    // By POSIX custom an empty piece means the current directory; dropping it keeps that directory
    // out of the search.
    return pathVariable->split(u':', Qt::SkipEmptyParts);
}

std::optional<QString> pathVariable(const QProcessEnvironment &environment) {
    const QString name = QStringLiteral("PATH");
    // value() gives an empty string for an unset name too, so only contains() tells unset from
    // empty.
    if (!environment.contains(name))
        return std::nullopt;
    return environment.value(name);
}

std::optional<QString> findExecutableIn(const QString &name, const QStringList &fixed,
                                        const std::optional<QString> &pathVariable) {
    for (const QString &folder : fixed + pathFolders(pathVariable)) {
        // A folder has the execute bit too, so only a file counts.
        const QFileInfo candidate(QDir(folder).filePath(name));
        // cleanPath tidies the text but does not resolve symbolic links, so a linked tool keeps
        // the folder it was found in.
        if (candidate.isFile() && candidate.isExecutable())
            return QDir::cleanPath(candidate.absoluteFilePath());
    }
    return std::nullopt;
}

QString containingFolder(const QString &file) {
    return QFileInfo(file).path();
}

QProcessEnvironment engineEnvironment(const QProcessEnvironment &inherited,
                                      const std::optional<QString> &ytDlpPath,
                                      const std::optional<QString> &ffmpegPath,
                                      const QStringList &environmentFolders) {
    // The order is the priority: with yt-dlp in /a, ffmpeg in /b, /b as environment folder and
    // PATH /usr/bin:/a, the result is /a:/b:/usr/bin.
    QStringList preferred;
    if (ytDlpPath)
        preferred.append(containingFolder(*ytDlpPath));
    if (ffmpegPath)
        preferred.append(containingFolder(*ffmpegPath));
    preferred += environmentFolders;
    preferred += pathFolders(pathVariable(inherited));

    // Exact text comparison: "/usr/bin" and "/usr/bin/" are two folders.
    QStringList folders;
    QSet<QString> seen;
    for (const QString &folder : std::as_const(preferred)) {
        if (!seen.contains(folder)) {
            seen.insert(folder);
            folders.append(folder);
        }
    }

    QProcessEnvironment environment = inherited;
    environment.insert(QStringLiteral("PATH"), folders.join(u':'));
    // Python holds back output written to a pipe; unbuffered, progress lines arrive as they are
    // printed.
    environment.insert(QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1"));
    return environment;
}

// Searches the inherited PATH, not the one rebuilt for engine runs, which itself depends on the
// paths found.
std::optional<QString> DownloadManager::findExecutable(const QString &name) const {
    return findExecutableIn(name, m_platform.searchFolders, pathVariable(m_platform.environment));
}

QProcessEnvironment DownloadManager::processEnvironment() const {
    return withJsRuntime(engineEnvironment(m_platform.environment, m_ytDlpPath, m_ffmpegPath,
                                           m_platform.environmentFolders),
                         m_jsRuntime, m_denoCacheFolder);
}

void DownloadManager::prepareEngine() {
    if (m_enginePrepared)
        return;
    // Set before the work, so a call made from within one of these steps returns at once.
    m_enginePrepared = true;
    settleEngine(true);
    // After the engine, so that an engine that cannot be made ready says so first.
    restoreQueue();
    seedDenoCache();
    findJsRuntime();
    // The steps above may have set a run going, so the state is tested again here.
    if (!m_isRunning && m_ytDlpPath && m_queue->waitingCount() > 0)
        startNextJob();
}

void DownloadManager::settleEngine(bool prepare) {
    const std::optional<QString> resource = engineResourcePath(m_platform.resourceFolder);
    std::optional<QString> managed;
    // Without `prepare` the managed path is only worked out, and no version is read in any branch
    // below.
    if (prepare)
        managed = prepareManagedEngine();
    else if (resource && !m_platform.dataFolder.isEmpty())
        managed = managedEnginePath(m_platform.dataFolder);

    if (managed) {
        setYtDlpPath(managed);
        m_managedYtDlpPath = managed;
        setUsesBundledYtDlp(true);
        std::optional<QString> stored =
            m_platform.settings ? m_platform.settings->engineVersion() : std::nullopt;
        // A stored text not of the engine's form counts as none stored; a stored one was answered.
        if (!stored || !isEngineVersion(*stored)) {
            stored = QString(fallbackEngineVersion);
            // The fallback is shown but not recorded as answered, which keeps an assumed version
            // apart from a known one.
            m_answeredEngineVersion.reset();
        } else {
            m_answeredEngineVersion = stored;
        }
        setEngineVersion(stored);
        if (prepare)
            readEngineVersion(false);
    } else if (resource && QFileInfo(*resource).isFile() && QFileInfo(*resource).isExecutable()) {
        setYtDlpPath(resource);
        // This copy runs straight from the resources: bundled, yet not managed.
        m_managedYtDlpPath.reset();
        setUsesBundledYtDlp(true);
        // Assumed until the packed engine tells its own.
        m_answeredEngineVersion.reset();
        setEngineVersion(QString(fallbackEngineVersion));
        if (prepare)
            readEngineVersion(false);
    } else {
        // The search may find nothing; the path is then empty and prepareEngine starts no job.
        setYtDlpPath(findExecutable(QStringLiteral("yt-dlp")));
        m_managedYtDlpPath.reset();
        setUsesBundledYtDlp(false);
        m_answeredEngineVersion.reset();
        setEngineVersion(std::nullopt);
        if (prepare)
            readEngineVersion(false);
    }
}
