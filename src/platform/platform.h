#pragma once

#include "platform/desktopconventions.h"
#include "platform/workspace.h"

#include <QProcessEnvironment>
#include <QSettings>
#include <QStringList>
#include <chrono>
#include <memory>

// Everything the program asks of the operating system, gathered in one value so tests can
// build their own with temporary folders, a private settings file and a recording workspace.
struct Platform {
    // The environment the program inherited; engines get it with PATH rebuilt.
    QProcessEnvironment environment;
    // Folders searched for executables before the inherited PATH.
    QStringList searchFolders;
    // Folders put in every engine's PATH after the tools' own folders.
    QStringList environmentFolders;
    // Where the engine resource "yt-dlp_macos" lives (share/pelorin beside bin/).
    QString resourceFolder;
    // The user's Application Support folder; empty when the system names none.
    QString dataFolder;
    // The user's Downloads folder; empty when the system names none.
    QString downloadsFolder;
    QString homeFolder;
    std::shared_ptr<QSettings> settings;
    std::shared_ptr<Workspace> workspace;
    // Names and choices that differ by desktop.
    DesktopConventions desktop = DesktopConventions::current();
    // How long an engine has to answer its version before it counts as not answering; a
    // machine under load may take seconds to start a packed Python program.
    std::chrono::milliseconds engineAnswerTime = std::chrono::seconds(20);

    // The real system. Needs a QCoreApplication with organisation and application name set.
    static Platform system();

    static QStringList fixedSearchFolders();
    static QStringList fixedEnvironmentFolders();
};
