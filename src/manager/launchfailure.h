#pragma once

// Why an engine could not be started, in the window's language. Qt reports a failed start in
// English with the system's error text ("execve: Permission denied"); these turn the error and
// its errno into a Spanish sentence.

#include <QProcess>
#include <QString>

// The errno behind a start failure's text, among the codes launchFailureDescription tells
// apart; 0 when the text names none of them.
int launchErrno(const QString &errorString);

// One Spanish sentence for the error; errnoValue 0 when it is unknown.
QString launchFailureDescription(QProcess::ProcessError error, int errnoValue);

// The description of a process that has just failed.
QString launchFailureDescription(const QProcess &process);
