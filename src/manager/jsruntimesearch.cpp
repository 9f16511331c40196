// The manager's side of the JavaScript runtime: the Deno cache seeded for the user, the
// runtimes found asked their versions, the one chosen published and handed to engine runs.

#include "manager/downloadmanager.h"
#include "manager/jsruntime.h"
#include "platform/appidentity.h"
#include "platform/foldercopy.h"

#include <QFileInfo>

std::optional<QString> DownloadManager::jsRuntimePath() const {
    if (!m_jsRuntime)
        return std::nullopt;
    return m_jsRuntime->path;
}

std::optional<QString> DownloadManager::jsRuntimeName() const {
    if (!m_jsRuntime)
        return std::nullopt;
    return jsRuntimeDisplayName(*m_jsRuntime);
}

void DownloadManager::setJsRuntime(const std::optional<JsRuntime> &runtime) {
    if (m_hasSearchedJsRuntime && runtime == m_jsRuntime)
        return;
    m_jsRuntime = runtime;
    m_hasSearchedJsRuntime = true;
    emit jsRuntimeChanged();
}

QStringList DownloadManager::engineRunOptions() const {
    // Only a version the engine answered counts: the one assumed for a copy not yet asked may be
    // newer than the engine, which would refuse the option.
    const bool answered = m_engineVersion && m_answeredEngineVersion == m_engineVersion;
    return jsRuntimeArguments(m_jsRuntime, answered ? m_engineVersion : std::nullopt);
}

void DownloadManager::seedDenoCache() {
    if (m_platform.cacheFolder.isEmpty())
        return;
    const QString target = denoCacheFolder(m_platform.cacheFolder);
    const QString seed = denoCacheSeedFolder(m_platform.libFolder);
    const bool seeded = QFileInfo::exists(target);
    if (!m_platform.libFolder.isEmpty() && QFileInfo(seed).isDir()) {
        // Deno writes to its cache, so the user gets a copy of the one that ships; a newer
        // program's seed adds the libraries its engine wants and keeps what Deno wrote.
        const std::optional<QString> error =
            seeded ? copyMissingFiles(seed, target) : copyFolder(seed, target);
        if (error)
            appendLog(QStringLiteral("No se pudo preparar la caché de Deno: ") + *error + u'\n');
    }
    if (QFileInfo(target).isDir())
        m_denoCacheFolder = target;
}

void DownloadManager::findJsRuntime() {
    m_jsRuntimeProbes.clear();
    for (const QString &path : denoCandidates(m_platform.libFolder, m_platform.environment,
                                              m_platform.homeFolder, m_platform.denoFolders)) {
        const QFileInfo file(path);
        if (file.isFile() && file.isExecutable())
            m_jsRuntimeProbes.append({JsRuntimeKind::deno, path, std::nullopt});
    }
    if (const std::optional<QString> node = findExecutable(QStringLiteral("node")))
        m_jsRuntimeProbes.append({JsRuntimeKind::node, *node, std::nullopt});
    if (const std::optional<QString> qjs = findExecutable(QStringLiteral("qjs")))
        m_jsRuntimeProbes.append({JsRuntimeKind::quickjs, *qjs, std::nullopt});

    // QuickJS has no version option; the others are asked theirs, all at once.
    const QList<JsRuntimeProbe> probes = m_jsRuntimeProbes;
    m_pendingJsRuntimeProbes = 0;
    for (const JsRuntimeProbe &probe : probes)
        m_pendingJsRuntimeProbes += probe.kind == JsRuntimeKind::quickjs ? 0 : 1;
    if (m_pendingJsRuntimeProbes == 0) {
        setJsRuntime(chooseJsRuntime(m_jsRuntimeProbes));
        return;
    }
    for (qsizetype index = 0; index < probes.size(); ++index) {
        const JsRuntimeProbe &probe = probes.at(index);
        if (probe.kind == JsRuntimeKind::quickjs)
            continue;
        queryVersion(probe.path, [this, index, kind = probe.kind](const EngineRunEnd &end) {
            // A runtime answers in its own form ("deno 2.9.6 (stable, …)"), not the engine's.
            if (end.kind == EngineRunEnd::Kind::exited && end.code == 0)
                m_jsRuntimeProbes[index].version = runtimeVersion(kind, end.rest);
            if (--m_pendingJsRuntimeProbes == 0)
                setJsRuntime(chooseJsRuntime(m_jsRuntimeProbes));
        });
    }
}
