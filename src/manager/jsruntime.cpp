#include "manager/jsruntime.h"

#include "manager/engineage.h"
#include "manager/tools.h"

#include <QDir>
#include <QRegularExpression>

namespace {

// The first release of the engine with --js-runtimes.
const QDate firstEngineWithJsRuntimes(2025, 11, 12);

// What a `--version` answer is read for: its first line, at most this many characters.
constexpr qsizetype versionLineLimit = 200;

QString engineName(JsRuntimeKind kind) {
    switch (kind) {
    case JsRuntimeKind::deno:
        return QStringLiteral("deno");
    case JsRuntimeKind::node:
        return QStringLiteral("node");
    case JsRuntimeKind::quickjs:
        return QStringLiteral("quickjs");
    }
    return {};
}

} // namespace

QString bundledDenoPath(const QString &libFolder) {
    return QDir::cleanPath(libFolder + QStringLiteral("/deno"));
}

QString denoCacheSeedFolder(const QString &libFolder) {
    return QDir::cleanPath(libFolder + QStringLiteral("/deno-dir"));
}

QString denoCacheFolder(const QString &cacheFolder) {
    return QDir::cleanPath(cacheFolder + QStringLiteral("/Pelorin/deno"));
}

QStringList denoCandidates(const QString &libFolder, const QProcessEnvironment &environment,
                           const QString &homeFolder, const QStringList &fixed) {
    QStringList folders = pathFolders(pathVariable(environment));
    const QString installFolder = environment.value(QStringLiteral("DENO_INSTALL"));
    if (!installFolder.isEmpty())
        folders.append(installFolder + QStringLiteral("/bin"));
    if (!homeFolder.isEmpty()) {
        folders.append(homeFolder + QStringLiteral("/.deno/bin"));
        folders.append(homeFolder + QStringLiteral("/.local/bin"));
    }
    folders += fixed;

    QStringList candidates;
    if (!libFolder.isEmpty())
        candidates.append(bundledDenoPath(libFolder));
    for (const QString &folder : std::as_const(folders)) {
        const QString path = QDir::cleanPath(QDir(folder).absoluteFilePath(QStringLiteral("deno")));
        if (!candidates.contains(path))
            candidates.append(path);
    }
    return candidates;
}

std::optional<QString> runtimeVersion(JsRuntimeKind kind, const QString &output) {
    const QString line = output.left(versionLineLimit).section(u'\n', 0, 0).trimmed();
    static const QRegularExpression deno(QStringLiteral("^deno (\\d+\\.\\d+(?:\\.\\d+)?)\\b"));
    static const QRegularExpression node(QStringLiteral("^v(\\d+\\.\\d+(?:\\.\\d+)?)$"));
    const QRegularExpression *pattern = nullptr;
    if (kind == JsRuntimeKind::deno)
        pattern = &deno;
    else if (kind == JsRuntimeKind::node)
        pattern = &node;
    if (!pattern)
        return std::nullopt;
    const QRegularExpressionMatch match = pattern->match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

bool versionAtLeast(const QString &version, int major, int minor) {
    const QStringList parts = version.split(u'.');
    bool majorOk = false;
    const int haveMajor = parts.value(0).toInt(&majorOk);
    bool minorOk = false;
    const int haveMinor = parts.value(1).toInt(&minorOk);
    if (!majorOk || !minorOk)
        return false;
    return haveMajor > major || (haveMajor == major && haveMinor >= minor);
}

std::optional<JsRuntime> chooseJsRuntime(const QList<JsRuntimeProbe> &probes) {
    const auto first = [&probes](JsRuntimeKind kind, auto fits) -> std::optional<JsRuntime> {
        for (const JsRuntimeProbe &probe : probes) {
            if (probe.kind == kind && fits(probe))
                return JsRuntime{probe.kind, probe.path, probe.version};
        }
        return std::nullopt;
    };
    if (auto deno = first(JsRuntimeKind::deno, [](const JsRuntimeProbe &probe) {
            return probe.version && versionAtLeast(*probe.version, 2, 3);
        }))
        return deno;
    if (auto node = first(JsRuntimeKind::node, [](const JsRuntimeProbe &probe) {
            return probe.version && versionAtLeast(*probe.version, 22, 0);
        }))
        return node;
    return first(JsRuntimeKind::quickjs, [](const JsRuntimeProbe &) { return true; });
}

bool engineKnowsJsRuntimes(const std::optional<QString> &engineVersion) {
    const std::optional<QDate> released = engineReleaseDate(engineVersion);
    return released && *released >= firstEngineWithJsRuntimes;
}

QStringList jsRuntimeArguments(const std::optional<JsRuntime> &runtime,
                               const std::optional<QString> &engineVersion) {
    if (!runtime || !engineKnowsJsRuntimes(engineVersion))
        return {};
    // Only the runtime found, so the engine neither looks for others nor takes another Deno.
    return {QStringLiteral("--no-js-runtimes"), QStringLiteral("--js-runtimes"),
            engineName(runtime->kind) + u':' + runtime->path};
}

QProcessEnvironment withJsRuntime(QProcessEnvironment environment,
                                  const std::optional<JsRuntime> &runtime,
                                  const std::optional<QString> &denoCacheFolder) {
    if (runtime && runtime->kind == JsRuntimeKind::deno && denoCacheFolder)
        environment.insert(QStringLiteral("DENO_DIR"), *denoCacheFolder);
    return environment;
}

QString jsRuntimeDisplayName(const JsRuntime &runtime) {
    QString name;
    switch (runtime.kind) {
    case JsRuntimeKind::deno:
        name = QStringLiteral("Deno");
        break;
    case JsRuntimeKind::node:
        name = QStringLiteral("Node.js");
        break;
    case JsRuntimeKind::quickjs:
        name = QStringLiteral("QuickJS");
        break;
    }
    if (runtime.version)
        name += u' ' + *runtime.version;
    return name;
}

QString missingJsRuntimeName() {
    return QStringLiteral("Sin JavaScript");
}

QString missingJsRuntimeAdvice() {
    return QStringLiteral("YouTube necesita un intérprete de JavaScript para sus descargas. "
                          "Instalá Deno con su instalador oficial y volvé a abrir Pelorin.");
}
