#pragma once

#include "manager/completion.h"

#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

// Each download runs in a hidden folder of its own inside the destination, where the engine
// writes its partial, intermediate and converted files; only the finished file comes out, under
// a name nothing else holds, so no run sees, reuses or deletes a file it did not make.
namespace workfolder {

// ".pelorin-<id>": the same for every run of one item, so a retry finds what the last run left.
QString name(const QUuid &id);
QString path(const QString &destination, const QUuid &id);

// The name of the `attempt`-th try for `fileName` in the destination (1 is the name itself):
// "clip [x].mp3", "clip [x] (2).mp3", … before the extension.
QString candidateName(const QString &fileName, int attempt);

// What happens to the folder once a run has ended.
enum class Fate { moveOut, remove, keep };
// `resumes`: the queue takes the run up again later, so its partial files stay.
Fate fate(JobOutcome outcome, bool resumes);

// The files to move out of `folder`: those the engine reported inside it.
QStringList filesInside(const QString &folder, const QStringList &reported);

// A file moved into the destination, or the errno that kept it in.
struct Moved {
    std::optional<QString> path;
    int error = 0;
};
// Moves `file` into `destination` under its name or the first free candidate.
Moved moveOut(const QString &file, const QString &destination);

} // namespace workfolder
