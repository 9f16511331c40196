#pragma once

#include "manager/enginerun.h"
#include "manager/playlist.h"
#include "manager/runtrail.h"
#include "models/downloadjob.h"

#include <QPointer>

// The download under way: its job, its engine run and what its output and the user did to it.
// The manager holds at most one and drops it whole once the run has ended.
struct RunningDownload {
    DownloadJob job;
    // Deletes itself once it has ended.
    QPointer<EngineRun> run;
    bool cancellationRequested = false;
    // Stopped by quitting: the next start takes it up again, so its row waits and its partial
    // files stay.
    bool stoppedForQuit = false;
    bool sawForbidden = false;
    // The partial line that already set the item processing.
    bool appliedPartialPost = false;
    // The engine read the link as a list: the download run is stopped and the entries read.
    bool isList = false;
    QList<playlist::Entry> listed;
    // The lines that may tell why it failed and the files it reported.
    RunTrail trail;
};
