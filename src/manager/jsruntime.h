#pragma once

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

// The JavaScript runtimes the engine can use to answer YouTube's challenges.
enum class JsRuntimeKind { deno, node, quickjs };

// One runtime executable found on disk, with the version its `--version` answered.
struct JsRuntimeProbe {
    JsRuntimeKind kind = JsRuntimeKind::deno;
    QString path;
    // None when it did not answer, or for QuickJS, which has no version option.
    std::optional<QString> version;
};

// The runtime handed to the engine.
struct JsRuntime {
    JsRuntimeKind kind = JsRuntimeKind::deno;
    QString path;
    std::optional<QString> version;

    bool operator==(const JsRuntime &) const = default;
};

// Where a Deno is looked for, in order: the bundled one, the inherited PATH, $DENO_INSTALL/bin,
// ~/.deno/bin, ~/.local/bin, then `fixed` (/usr/local/bin). Files, not yet tested as such.
QStringList denoCandidates(const QString &libFolder, const QProcessEnvironment &environment,
                           const QString &homeFolder, const QStringList &fixed);

// The version in the first line of `deno --version` ("deno 2.9.6 (stable, …)") or of
// `node --version` ("v22.11.0"); none when the output does not start that way.
std::optional<QString> runtimeVersion(JsRuntimeKind kind, const QString &output);

// Whether `version` ("2.9.6") is at least major.minor.
bool versionAtLeast(const QString &version, int major, int minor);

// The runtime to use among the probes, which come in search order: the first Deno of at least
// 2.3, else the first node of at least 22, else the first QuickJS; none when nothing fits.
std::optional<JsRuntime> chooseJsRuntime(const QList<JsRuntimeProbe> &probes);

// Whether an engine of `engineVersion` (its release date, "2025.11.12[.build]") knows
// `--js-runtimes`; an older one refuses the option.
bool engineKnowsJsRuntimes(const std::optional<QString> &engineVersion);

// What an engine run gets to use `runtime`: only that runtime, at its path; nothing for an
// engine that does not know the option or when there is no runtime.
QStringList jsRuntimeArguments(const std::optional<JsRuntime> &runtime,
                               const std::optional<QString> &engineVersion);

// The engine's environment with the Deno cache named, when the runtime is Deno and the cache
// folder is there.
QProcessEnvironment withJsRuntime(QProcessEnvironment environment,
                                  const std::optional<JsRuntime> &runtime,
                                  const std::optional<QString> &denoCacheFolder);

// The runtime's name in the header ("Deno 2.9.6").
QString jsRuntimeDisplayName(const JsRuntime &runtime);

// The header's text and tooltip when no runtime was found.
QString missingJsRuntimeName();
QString missingJsRuntimeAdvice();

// Where the bundled Deno and its cache seed live, and where the seed is copied for the user.
QString bundledDenoPath(const QString &libFolder);
QString denoCacheSeedFolder(const QString &libFolder);
QString denoCacheFolder(const QString &cacheFolder);
