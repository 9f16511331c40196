/*
 * Turns what is known of the machine into one JavaScript runtime for the engine: paths where Deno
 * may be are listed, the text a runtime answers is reduced to a version, the probes carrying those
 * versions are ranked, and the winner becomes arguments and an environment variable. Nothing here
 * keeps state or starts a process, so the caller must test the paths, ask the versions and fill in
 * the probes before choosing.
 */
#include "manager/jsruntime.h"

#include "manager/digits.h"
#include "manager/engineage.h"
#include "manager/tools.h"

#include <QDir>

namespace {

// The first release of the engine with --js-runtimes.
const QDate firstEngineWithJsRuntimes(2025, 11, 12);

// What a `--version` answer is read for: its first line, at most this many characters.
constexpr qsizetype versionLineLimit = 200;

// The name that goes before the colon in the engine's option, apart from the one shown to the
// user. Without a default case, a compiler that checks switches can point out a kind added later.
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
    // An unset or empty variable would otherwise add "/bin".
    if (!installFolder.isEmpty())
        folders.append(installFolder + QStringLiteral("/bin"));
    if (!homeFolder.isEmpty()) {
        folders.append(homeFolder + QStringLiteral("/.deno/bin"));
        folders.append(homeFolder + QStringLiteral("/.local/bin"));
    }
    folders += fixed;

    QStringList candidates;
    // The bundled copy goes in first, so it keeps its place even when its folder is also in PATH.
    if (!libFolder.isEmpty())
        candidates.append(bundledDenoPath(libFolder));
    for (const QString &folder : std::as_const(folders)) {
        // A relative folder is resolved against the working directory, and cleaning gives
        // "/usr/bin/" and "/usr/bin" the same text, which the duplicate test relies on. Symbolic
        // links are not followed, so two names for one file both stay.
        const QString path = QDir::cleanPath(QDir(folder).absoluteFilePath(QStringLiteral("deno")));
        if (!candidates.contains(path))
            candidates.append(path);
    }
    return candidates;
}

namespace {

// The "N.N" or "N.N.N" that starts `text`, with the length of each: what a runtime prints as its
// version: `full` is its length with a third number, `shortened` without one.
struct DottedVersion {
    qsizetype full = 0;
    qsizetype shortened = 0;
};

// Both lengths count from the start of the text: "2.1.4 (stable" gives full 5 and shortened 3,
// while "2.1" gives 3 for both. None when the first or second number has no digits.
std::optional<DottedVersion> dottedVersion(QStringView text) {
    const qsizetype major = digitsEnd(text, 0);
    if (major == 0 || major >= text.size() || text[major] != u'.')
        return std::nullopt;
    const qsizetype minor = digitsEnd(text, major + 1);
    if (minor == major + 1)
        return std::nullopt;
    qsizetype full = minor;
    if (minor < text.size() && text[minor] == u'.') {
        const qsizetype patch = digitsEnd(text, minor + 1);
        if (patch > minor + 1)
            full = patch;
    }
    return DottedVersion{full, minor};
}

bool isWordCharacter(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

} // namespace

std::optional<QString> runtimeVersion(JsRuntimeKind kind, const QString &output) {
    // Read by hand, not by a regular expression: the matcher cost every window 400 kB.
    const QString line = output.left(versionLineLimit).section(u'\n', 0, 0).trimmed();
    if (kind == JsRuntimeKind::deno) {
        // "deno 2.1.4 (stable, release, x86_64-unknown-linux-gnu)": the version ends a word.
        const QStringView name = u"deno ";
        if (!line.startsWith(name))
            return std::nullopt;
        const QStringView rest = QStringView(line).sliced(name.size());
        const std::optional<DottedVersion> version = dottedVersion(rest);
        if (!version)
            return std::nullopt;
        // With the third number followed by more of a word, the version is its first two.
        const qsizetype end = version->full < rest.size() && isWordCharacter(rest[version->full])
                                  ? version->shortened
                                  : version->full;
        // "2.1.4rc" gets here with end 3, where a dot follows, and yields "2.1"; "2.1rc" also has
        // end 3, but a letter follows, so it is refused.
        if (end < rest.size() && isWordCharacter(rest[end]))
            return std::nullopt;
        return rest.first(end).toString();
    }
    if (kind == JsRuntimeKind::node) {
        // "v20.11.1", and nothing else on the line.
        if (!line.startsWith(u'v'))
            return std::nullopt;
        const QStringView rest = QStringView(line).sliced(1);
        const std::optional<DottedVersion> version = dottedVersion(rest);
        // "22.0.0-rc" has full 6 but size 9, so it is refused.
        if (!version || version->full != rest.size())
            return std::nullopt;
        return rest.toString();
    }
    return std::nullopt;
}

bool versionAtLeast(const QString &version, int major, int minor) {
    const QStringList parts = version.split(u'.');
    bool majorOk = false;
    const int haveMajor = parts.value(0).toInt(&majorOk);
    bool minorOk = false;
    const int haveMinor = parts.value(1).toInt(&minorOk);
    // A missing part reads as an empty string, which does not convert, so "2" fails whatever the
    // minimum, as does a number too large for int.
    if (!majorOk || !minorOk)
        return false;
    // Compared as numbers, not as text: "2.10" passes 2.3 because 10 is at least 3. A third number
    // is ignored.
    return haveMajor > major || (haveMajor == major && haveMinor >= minor);
}

std::optional<JsRuntime> chooseJsRuntime(const QList<JsRuntimeProbe> &probes) {
    // The kind outranks the place in the list: a node 22 listed before a Deno 2.3 still loses to
    // it. Within a kind, list order decides among those that fit, so a Deno 2.2 is passed over for
    // a later 2.4.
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

// The environment is taken by value, so the caller's own stays as it was; without a Deno and a
// cache folder it comes back unchanged, with any DENO_DIR it already had.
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
