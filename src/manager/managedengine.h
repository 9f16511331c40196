#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Path of the engine resource in the resource folder; none when the folder is not named or
// nothing is there.
std::optional<QString> engineResourcePath(const QString &resourceFolder);

// The managed copy's folder and file under the user's data folder.
QString managedEngineFolder(const QString &dataFolder);
QString managedEnginePath(const QString &dataFolder);

// The version text of a `--version` run: strict UTF-8, trimmed; none when the bytes are not
// UTF-8 or hold only white space.
std::optional<QString> versionText(const QByteArray &output);

// What a finished version query does.
struct VersionReply {
    // The version to show and store; none leaves the shown and stored versions as they were.
    std::optional<QString> version;
    // The alert to raise; none for a silent query.
    std::optional<QString> alert;
};

VersionReply versionReply(bool exitedNormally, int exitCode, const QByteArray &output,
                          const std::optional<QString> &previous, bool showResult);

// The alert of a version query whose engine could not be started.
QString versionLaunchFailedAlert();

// The engine's name in the header.
QString engineDisplayName(const std::optional<QString> &version);
