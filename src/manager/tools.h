#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

// The folders of a PATH value: split on ':', empty pieces dropped, none when PATH is unset.
QStringList pathFolders(const std::optional<QString> &pathVariable);

// The PATH of an environment, or none when it is unset.
std::optional<QString> pathVariable(const QProcessEnvironment &environment);

// First executable file `name` in the fixed folders, then in the folders of PATH; a folder
// named twice is tested twice. Relative folders are taken from the current directory.
std::optional<QString> findExecutableIn(const QString &name, const QStringList &fixed,
                                        const std::optional<QString> &pathVariable);

// The folder holding `file`: the path with its last component removed.
QString containingFolder(const QString &file);

// An engine's environment: the inherited one with PATH rebuilt as the tools' folders, the fixed
// environment folders and the inherited PATH, first occurrence kept, and unbuffered Python.
QProcessEnvironment engineEnvironment(const QProcessEnvironment &inherited,
                                      const std::optional<QString> &ytDlpPath,
                                      const std::optional<QString> &ffmpegPath,
                                      const QStringList &environmentFolders);

// Version assumed for the engine among the resources, and for the managed copy while no version
// is stored.
inline constexpr QLatin1StringView fallbackEngineVersion{"2026.08.19"};
inline constexpr QLatin1StringView engineResourceName{"yt-dlp_macos"};
