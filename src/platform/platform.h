#pragma once

#include "platform/desktopconventions.h"
#include "platform/settings.h"
#include "platform/workspace.h"

#include <QDate>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTime>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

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
    // The program's private executables and their data (lib/pelorin beside bin/): the bundled
    // Deno and its cache seed.
    QString libFolder;
    // The user's cache folder; empty when the system names none.
    QString cacheFolder;
    // Folders searched for a user's own Deno after the inherited PATH, $DENO_INSTALL/bin,
    // ~/.deno/bin and ~/.local/bin.
    QStringList denoFolders;
    // The user's Application Support folder; empty when the system names none.
    QString dataFolder;
    // The user's Downloads folder; empty when the system names none.
    QString downloadsFolder;
    QString homeFolder;
    // The user's runtime folder (XDG_RUNTIME_DIR), where the running window can be found; empty
    // when the system names none.
    QString runtimeFolder;
    // Absent: nothing is read or kept between runs.
    std::optional<Settings> settings;
    std::shared_ptr<Workspace> workspace;
    // Names and choices that differ by desktop.
    DesktopConventions desktop = DesktopConventions::current();
    // Today's date, for the engine's age; tests fix it.
    std::function<QDate()> today = [] { return QDate::currentDate(); };
    // The time of day, for the log's run headers.
    std::function<QTime()> now = [] { return QTime::currentTime(); };
    // How long an engine has to answer its version before it counts as not answering; a
    // machine under load may take seconds to start a packed Python program.
    std::chrono::milliseconds engineAnswerTime = std::chrono::seconds(20);

    // The real system. Needs a QCoreApplication with organisation and application name set.
    static Platform system();

    static QStringList fixedSearchFolders();
    static QStringList fixedEnvironmentFolders();
};
