#pragma once

#include <QString>
#include <optional>

// How a finished engine run ends its job.
enum class JobOutcome { cancelled, completed, retryOverIPv4, failedForbidden, failedExitCode };

namespace completion {

// What is known of a download run once it has ended.
struct RunFacts {
    bool cancellationRequested = false;
    int exitCode = 0;
    bool sawForbidden = false;
    bool forcedIPv4 = false;
};

JobOutcome outcome(const RunFacts &facts);

// The item's error message for an outcome; none for the outcomes that are not failures.
// `browserAdvice` names two browsers whose cookies the engine can read here.
std::optional<QString> errorMessage(JobOutcome outcome, int exitCode, const QString &browserAdvice);

// The log line (without its line feed) of a retry over IPv4.
QString retryLogLine();

} // namespace completion
