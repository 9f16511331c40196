#pragma once

#include <QString>
#include <optional>

// How a finished engine run ends its job.
enum class JobOutcome { cancelled, completed, retryOverIPv4, failedForbidden, failedExitCode };

JobOutcome outcome(bool cancelFlag, int exitCode, bool sawForbidden, bool forceIPv4);

// The item's error message for an outcome; none for the outcomes that are not failures.
std::optional<QString> errorMessage(JobOutcome outcome, int exitCode);

// The log line (without its line feed) of a retry over IPv4.
QString retryLogLine();
