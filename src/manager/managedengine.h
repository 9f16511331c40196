#pragma once

#include <QString>
#include <optional>

class QDateTime;

// Path of the engine resource in the resource folder; none when the folder is not named or
// nothing is there.
std::optional<QString> engineResourcePath(const QString &resourceFolder);

// The managed copy's folder and file under the user's data folder.
QString managedEngineFolder(const QString &dataFolder);
QString managedEnginePath(const QString &dataFolder);

// Puts `from` in place of `to` in one step, replacing what is there; false when it could not.
bool replaceFile(const QString &from, const QString &to);

// The name beside `path` under which what took the copy's place is kept: dated, and numbered
// from the second attempt on.
QString asidePath(const QString &path, const QDateTime &when, int attempt);

// A regular file (or a link to one) that may be run.
bool isExecutableFile(const QString &path);

// Where the engine is kept while it updates itself, beside the managed copy; hidden.
QString keptEnginePath(const QString &dataFolder);

// Whether `text` has the engine's version form: a date (2026.10.26), optionally with a build
// number (2026.10.26.232628), at most versionTextLimit characters. Nothing else is shown or stored.
bool isEngineVersion(const QString &text);
inline constexpr qsizetype versionTextLimit = 64;

// The version text of a `--version` run's decoded output, trimmed; none when it is not of the
// engine's form (bytes that are not UTF-8, white space only, anything else).
std::optional<QString> versionText(const QString &output);

// The most of a `--version` run's output that is read; a version is a short line.
inline constexpr qsizetype versionOutputLimit = 4096;

// What a finished version query does.
struct VersionReply {
    // The version to show and store; none leaves the shown and stored versions as they were.
    std::optional<QString> version;
    // The alert to raise; none for a silent query.
    std::optional<QString> alert;
};

VersionReply versionReply(bool exitedNormally, int exitCode, const QString &output,
                          const std::optional<QString> &previous, bool showResult);

// The alert of a version query whose engine could not be started.
QString versionLaunchFailedAlert();

// The engine's name in the header.
QString engineDisplayName(const std::optional<QString> &version);
