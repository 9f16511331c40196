#pragma once

// A Platform for tests: temporary data, resource and search folders, a private settings file,
// a recording workspace and an explicit environment. Nothing touches the user's real folders.

#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

class RecordingWorkspace final : public Workspace {
public:
    void showFileSelected(const QString &path, Opened done) override {
        shownFiles.append(path);
        if (done)
            done(opens);
    }
    void openFolder(const QUrl &folder, Opened done) override {
        openedFolders.append(folder);
        if (done)
            done(opens);
    }
    void openFile(const QString &path, Opened done) override {
        openedFiles.append(path);
        if (done)
            done(opens);
    }

    // What each request reports.
    bool opens = true;
    QStringList shownFiles;
    QList<QUrl> openedFolders;
    QStringList openedFiles;
};

class TestPlatform {
public:
    TestPlatform() {
        QDir root(m_root.path());
        for (const char *name :
             {"data", "resources", "search", "downloads", "home", "settings", "lib", "cache"})
            root.mkpath(QString::fromLatin1(name));
        m_platform.environment = QProcessEnvironment::systemEnvironment();
        m_platform.environment.insert(QStringLiteral("HOME"), path("home"));
        m_platform.searchFolders = {path("search")};
        m_platform.environmentFolders = Platform::fixedEnvironmentFolders();
        m_platform.resourceFolder = path("resources");
        m_platform.libFolder = path("lib");
        m_platform.cacheFolder = path("cache");
        m_platform.dataFolder = path("data");
        m_platform.downloadsFolder = path("downloads");
        m_platform.homeFolder = path("home");
        m_platform.settings = Settings(settingsFile());
        m_platform.workspace = workspace;
        // Suites expect the names of a Linux desktop wherever they run.
        m_platform.desktop = DesktopConventions::of(DesktopSystem::freedesktop);
        // A fixed day, so an engine's age reads the same whenever the suites run: the fake
        // engine's 2023.03.04 is 28 days old.
        m_platform.today = [] { return QDate(2023, 4, 1); };
        // A fixed time, so the log's run headers read the same in every run.
        m_platform.now = [] { return QTime(12, 34, 56); };
    }

    // A folder of this platform's root, such as "search", "data" or "resources".
    QString path(const QString &name) const { return m_root.filePath(name); }

    // Writes an executable shell script `name` into `folder` (a folder of this root).
    QString writeScript(const QString &folder, const QString &name, const QString &body) const {
        const QString file = path(folder) + u'/' + name;
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        out.write("#!/bin/sh\n");
        out.write(body.toUtf8());
        out.write("\n");
        out.close();
        out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                           QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        return file;
    }

    // The private settings file the platform starts with.
    QString settingsFile() const { return path("settings") + QStringLiteral("/Pelorin.conf"); }

    Platform &platform() { return m_platform; }

    std::shared_ptr<RecordingWorkspace> workspace = std::make_shared<RecordingWorkspace>();

private:
    QTemporaryDir m_root;
    Platform m_platform;
};
