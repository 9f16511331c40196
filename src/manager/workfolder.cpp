#include "manager/workfolder.h"

#include "platform/filemove.h"

#include <QFileInfo>
#include <cerrno>

namespace workfolder {

namespace {
// Beyond this many taken names something else is wrong.
constexpr int attemptLimit = 10000;
} // namespace

QString name(const QUuid &id) {
    return QStringLiteral(".pelorin-") + id.toString(QUuid::WithoutBraces);
}

QString path(const QString &destination, const QUuid &id) {
    return destination.endsWith(u'/') ? destination + name(id) : destination + u'/' + name(id);
}

QString candidateName(const QString &fileName, int attempt) {
    if (attempt <= 1)
        return fileName;
    // The extension is what follows the last dot, unless the dot starts the name.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const qsizetype cut = dot > 0 ? dot : fileName.size();
    return fileName.first(cut) + QStringLiteral(" (%1)").arg(attempt) + fileName.sliced(cut);
}

Fate fate(JobOutcome outcome, bool resumes) {
    switch (outcome) {
    case JobOutcome::completed:
        return Fate::moveOut;
    case JobOutcome::retryOverIPv4:
        return Fate::keep;
    case JobOutcome::cancelled:
    case JobOutcome::failedForbidden:
    case JobOutcome::failedExitCode:
        return resumes ? Fate::keep : Fate::remove;
    }
    return Fate::remove;
}

QStringList filesInside(const QString &folder, const QStringList &reported) {
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    QStringList inside;
    for (const QString &file : reported) {
        // Directly inside: the engine's name has no folder of its own.
        if (file.startsWith(prefix) && !file.sliced(prefix.size()).contains(u'/') &&
            !inside.contains(file))
            inside.append(file);
    }
    return inside;
}

Moved moveOut(const QString &file, const QString &destination) {
    const QString fileName = QFileInfo(file).fileName();
    const QString folder = destination.endsWith(u'/') ? destination : destination + u'/';
    for (int attempt = 1; attempt <= attemptLimit; ++attempt) {
        const QString target = folder + candidateName(fileName, attempt);
        const int error = renameWithoutReplacing(file, target);
        if (error == 0)
            return {target, 0};
        if (error != EEXIST)
            return {std::nullopt, error};
    }
    return {std::nullopt, EEXIST};
}

} // namespace workfolder

// Applied by the manager.

#include "manager/downloadmanager.h"
#include "manager/failurereason.h"

#include <QDir>

bool DownloadManager::prepareWorkFolder(const DownloadJob &job) {
    const QString destination = job.options.outputFolder.toLocalFile();
    // A destination not made yet (a new account's Downloads folder, a list's subfolder) is made
    // as the engine would; one that is a file, or cannot be made, fails below.
    if (!destination.isEmpty() && !QFileInfo::exists(destination))
        QDir().mkpath(destination);
    const QString folder = workfolder::path(destination, job.id);
    const int error = makePrivateFolder(folder);
    if (error == 0)
        return true;
    const QString message = failure::preparationFailureMessage(error);
    updateItem(job.id, [&message](DownloadItem &item) {
        item.state = DownloadState::failed;
        item.errorMessage = message;
    });
    appendLog(QStringLiteral("No se pudo crear la carpeta de trabajo ") + folder +
              QStringLiteral(": ") + qt_error_string(error) + u'\n');
    return false;
}

workfolder::Moved DownloadManager::settleWorkFolder(const DownloadJob &job, JobOutcome outcome) {
    const QString destination = job.options.outputFolder.toLocalFile();
    const QString folder = workfolder::path(destination, job.id);
    // A run stopped by quitting is taken up again at the next start.
    const bool resumes = m_running && m_running->stoppedForQuit;
    switch (workfolder::fate(outcome, resumes)) {
    case workfolder::Fate::keep:
        return {};
    case workfolder::Fate::remove:
        QDir(folder).removeRecursively();
        return {};
    case workfolder::Fate::moveOut:
        break;
    }
    workfolder::Moved last;
    const QStringList files =
        workfolder::filesInside(folder, m_running ? m_running->trail.files : QStringList());
    for (const QString &file : files) {
        const workfolder::Moved moved = workfolder::moveOut(file, destination);
        if (!moved.path) {
            // The folder stays, file and all: nothing the run made is thrown away.
            appendLog(QStringLiteral("No se pudo mover ") + file + QStringLiteral(" a ") +
                      destination + QStringLiteral(": ") + qt_error_string(moved.error) + u'\n');
            return moved;
        }
        last = moved;
    }
    // What the engine did not report is left where it is; an empty folder goes.
    if (files.isEmpty())
        QDir().rmdir(folder);
    else
        QDir(folder).removeRecursively();
    return last;
}
