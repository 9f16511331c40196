#pragma once

#include "models/downloadoptions.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <optional>

// The settings file, typed: the only place that reads or writes it. A read never fails: a value
// that is missing, of the wrong type or out of bounds reads as absent (or keeps its default). A
// write says whether it reached the disk, so the caller can tell the user when it did not.
class Settings {
public:
    // The file at `fileName`, in `format` (an INI file on Linux).
    explicit Settings(QString fileName, QSettings::Format format = QSettings::IniFormat);
    // The user's own settings file. Needs a QCoreApplication.
    static Settings system();

    // The destination folder's path as the user chose it; not checked here.
    std::optional<QString> outputFolder() const;
    bool setOutputFolder(const QString &path);

    // The text the engine last gave as its version; its form is the manager's to judge.
    std::optional<QString> engineVersion() const;
    bool setEngineVersion(const QString &version);

    // The form's choices (all of DownloadOptions but the folder), stored by their keys; each one
    // missing or unreadable keeps its value in `defaults`.
    DownloadOptions formChoices(const DownloadOptions &defaults) const;
    bool setFormChoices(const DownloadOptions &options);

    // The window's size and place as the toolkit saves them; opaque here.
    std::optional<QByteArray> windowGeometry() const;
    bool setWindowGeometry(const QByteArray &geometry);

    // Longer values are not ours (a path, a version, a key): they read as absent.
    static constexpr qsizetype maxTextLength = 4096;
    static constexpr qsizetype maxGeometrySize = 64 * 1024;

private:
    std::optional<QString> text(QLatin1StringView key) const;
    // Writes every pair at once; true when the file holds them afterwards.
    bool write(std::initializer_list<std::pair<QLatin1StringView, QVariant>> values);

    QString m_fileName;
    QSettings::Format m_format;
};
