#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// Why a download failed, read from the engine's error and warning lines (or an errno of ours),
// and what the row then says. The one table of those texts.
namespace failure {

enum class Reason {
    noSpace,
    permissionDenied,
    folderMissing,
    cookiesNotFound,
    privateVideo,
    ageRestricted,
    geoBlocked,
    unavailable,
    unsupportedLink,
    noJavaScriptRuntime,
    challengeFailed,
    formatUnavailable,
    notFound,
    serverError,
    tooManyRedirects,
    connectionLost,
    connectionRefused,
    sponsorBlockUnreachable,
};

// A line that may tell why: the engine's "ERROR:" and "WARNING:" lines, and the last line of
// its traceback when the browser's cookies are missing. Cheap, since it runs
// for every line of a download and most are progress markers.
bool isReasonLine(QStringView line);
// A reason line that says the run went wrong, not a warning: where the log is shown from.
bool isErrorLine(QStringView line);

// What one line says, if it says anything of the table.
std::optional<Reason> reason(QStringView line);

// What a run's reason lines say, the most telling first: a cause on this machine beats what the
// site answered, and what the site said of the video beats what the engine then failed to find.
std::optional<Reason> reason(const QStringList &lines);

// The reason of an errno from our own work on the destination.
std::optional<Reason> reasonOfErrno(int error);

// The row's message, in Spanish.
QString message(Reason reason);

// The reason leaves the downloaded file saved: the run counts as completed, with the message.
bool keepsFile(Reason reason);

// The message for a run's reason lines; none when no row of the table matches.
std::optional<QString> failureMessage(const QStringList &lines);

// A run that ended with an error code, explained: the row's message, and whether the file was
// saved all the same (its run then counts as completed, with the message as a note).
struct Explained {
    std::optional<QString> message;
    bool fileSaved = false;
};
Explained explain(const QStringList &lines, bool reportedFile);

// The row's message when the destination refused the working folder, or the finished file.
QString preparationFailureMessage(int error);
QString moveFailureMessage(int error);

} // namespace failure
