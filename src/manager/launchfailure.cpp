/*
 * Recovers the cause of a failed start from the process's error text, since QProcess offers no
 * errno, and words it for the user. The process overload reads the error and its text together,
 * launchErrno turns the text into a code, and the two-argument overload picks the sentence.
 */
#include "manager/launchfailure.h"

#include <array>
#include <cerrno>

namespace {

// Keep in step with the inner switch of launchFailureDescription: a code with a sentence there but
// absent here comes back as 0 and gets the general sentence.
constexpr std::array knownCodes{EACCES, ENOENT, ENOEXEC, E2BIG};

} // namespace

int launchErrno(const QString &errorString) {
    // Qt writes the failed call, ": ", then qt_error_string(errno); the same function gives the
    // text to compare with, in whatever language the system speaks.
    const qsizetype colon = errorString.lastIndexOf(QStringLiteral(": "));
    // "execve: Permission denied" has its colon at 6, so the text starts at 8; without a colon the
    // whole string is compared.
    const QString text = (colon < 0 ? errorString : errorString.mid(colon + 2)).trimmed();
    if (text.isEmpty())
        return 0;
    for (int code : knownCodes) {
        if (text == qt_error_string(code))
            return code;
    }
    return 0;
}

QString launchFailureDescription(QProcess::ProcessError error, int errnoValue) {
    switch (error) {
    case QProcess::FailedToStart:
        switch (errnoValue) {
        case EACCES:
            return QStringLiteral("Permiso denegado: el archivo no tiene permiso de ejecución.");
        case ENOENT:
            return QStringLiteral("No se encontró el archivo.");
        case ENOEXEC:
            return QStringLiteral("El archivo no tiene un formato ejecutable.");
        case E2BIG:
            return QStringLiteral("La lista de argumentos es demasiado larga.");
        default:
            break;
        }
        // launchErrno does not return such a code; this serves callers that pass their own errno.
        if (errnoValue != 0)
            return QStringLiteral("El sistema no pudo iniciar el programa (error %1).")
                .arg(errnoValue);
        break;
    case QProcess::Crashed:
        return QStringLiteral("El programa terminó de forma inesperada.");
    case QProcess::Timedout:
        return QStringLiteral("El programa no respondió a tiempo.");
    case QProcess::ReadError:
    case QProcess::WriteError:
        return QStringLiteral("Falló la comunicación con el programa.");
    case QProcess::UnknownError:
        break;
    }
    return QStringLiteral("El sistema no pudo iniciar el programa.");
}

QString launchFailureDescription(const QProcess &process) {
    return launchFailureDescription(process.error(), launchErrno(process.errorString()));
}
