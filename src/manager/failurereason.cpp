/*
 * Turns the engine's output lines, or an errno, into one reason and that reason into a message for
 * the user. A single line is matched against the table of texts first and then by its HTTP status;
 * over several lines the reason declared earliest in the enumeration wins. The table's order and
 * the enumeration's order are therefore separate priorities: the first settles a line that matches
 * several rows, the second settles several lines. The functions keep no state, and callers get an
 * empty optional or a general message when nothing matches.
 */
#include "manager/failurereason.h"

#include <QLatin1StringView>
#include <cerrno>
#include <initializer_list>

namespace failure {

namespace {

using L = QLatin1StringView;

// The list does not own its texts. The arrays behind it live as long as the table because the rows
// are initialized in place; a Row copied from a temporary one would be left with a dangling list.
struct Row {
    Reason reason;
    std::initializer_list<L> texts;
};

// Looked up in this order, line by line: SponsorBlock's text comes first since it wraps the
// network error that made it.
const Row table[] = {
    {Reason::sponsorBlockUnreachable, {L("SponsorBlock API")}},
    {Reason::noSpace, {L("No space left on device"), L("[Errno 28]")}},
    {Reason::permissionDenied,
     {L("Permission denied"), L("[Errno 13]"), L("Read-only file system"), L("[Errno 30]")}},
    {Reason::folderMissing,
     {L("No such file or directory"), L("[Errno 2]"), L("Not a directory"), L("[Errno 20]")}},
    {Reason::cookiesNotFound, {L("cookies database"), L("cookie database")}},
    {Reason::privateVideo, {L("Private video"), L("This video is private")}},
    {Reason::ageRestricted, {L("confirm your age"), L("age-restricted"), L("age restricted")}},
    {Reason::geoBlocked,
     {L("available in your country"), L("geo restriction"), L("geo-restricted"),
      L("not available from your location")}},
    {Reason::unavailable,
     {L("Video unavailable"), L("This video is unavailable"), L("This video has been removed"),
      L("no longer available")}},
    {Reason::unsupportedLink, {L("Unsupported URL")}},
    {Reason::noJavaScriptRuntime, {L("No supported JavaScript runtime")}},
    {Reason::challengeFailed,
     {L("challenge solving failed"), L("Signature solving failed"), L("nsig extraction failed"),
      L("Signature extraction failed")}},
    {Reason::formatUnavailable,
     {L("Requested format is not available"), L("Only images are available"),
      L("No video formats found")}},
    {Reason::tooManyRedirects,
     {L("redirect loop detected"), L("would lead to an infinite loop"), L("TooManyRedirects"),
      L("Exceeded 30 redirects")}},
    {Reason::connectionLost,
     {L("timed out"), L("Connection reset"), L("Connection aborted"), L("IncompleteRead"),
      L("Did not get any data blocks"), L("bytes, expected"), L("more expected"),
      L("Remote end closed connection"), L("Broken pipe")}},
    {Reason::connectionRefused,
     {L("Connection refused"), L("Name or service not known"),
      L("Temporary failure in name resolution"), L("Network is unreachable"),
      L("No route to host")}},
};

// What a warning line may tell on its own: the engine goes on after it and fails later with a
// line that names only the effect.
bool toldByWarnings(Reason reason) {
    // A reason missing here is ignored when it comes from a warning: "WARNING: Connection reset"
    // explains nothing, since the engine may have retried and gone on.
    return reason == Reason::noJavaScriptRuntime || reason == Reason::challengeFailed ||
           reason == Reason::formatUnavailable;
}

// The status of the engine's "HTTP Error NNN" text, or 0.
int httpStatus(QStringView line) {
    const L mark("HTTP Error ");
    const qsizetype at = line.indexOf(mark);
    // The mark takes 11 characters and the status 3, and sliced() below needs all of them to
    // exist. "ERROR: HTTP Error 404" has the mark at 7 and 21 characters, so it just fits; one
    // digit fewer gives 0.
    if (at < 0 || at + mark.size() + 3 > line.size())
        return 0;
    int status = 0;
    for (QChar c : line.sliced(at + mark.size(), 3)) {
        // Anything but three digits gives 0, which reason() matches with nothing. For "404" the
        // status grows 4, 40, 404.
        if (c < u'0' || c > u'9')
            return 0;
        status = status * 10 + (c.unicode() - u'0');
    }
    return status;
}

} // namespace

// Only the start of the line is compared, with its exact case, so a progress line is turned down
// without searching through it.
bool isReasonLine(QStringView line) {
    // Debian 12's engine ends with a traceback when the browser's cookies are missing.
    return line.startsWith(L("ERROR:")) || line.startsWith(L("WARNING:")) ||
           line.startsWith(L("FileNotFoundError:"));
}

bool isErrorLine(QStringView line) {
    return isReasonLine(line) && !line.startsWith(L("WARNING:"));
}

// The first row with a matching text wins, whatever the case of the letters. A line with both
// "SponsorBlock API" and "timed out" is thus sponsorBlockUnreachable, not connectionLost.
std::optional<Reason> reason(QStringView line) {
    for (const Row &row : table) {
        for (L text : row.texts) {
            if (line.contains(text, Qt::CaseInsensitive))
                return row.reason;
        }
    }
    // The status is the last resort, so a text that says more wins over the number. 404 and 410
    // are notFound, 500 to 599 serverError; others, such as 403, leave the line without a reason.
    const int status = httpStatus(line);
    if (status == 404 || status == 410)
        return Reason::notFound;
    if (status >= 500 && status <= 599)
        return Reason::serverError;
    return std::nullopt;
}

// A warning "No supported JavaScript runtime" followed by an error "Requested format is not
// available" gives noJavaScriptRuntime, declared before formatUnavailable: the user is told the
// cause, not its effect. The order of the lines does not matter, and moving an enumerator changes
// which message wins.
std::optional<Reason> reason(const QStringList &lines) {
    std::optional<Reason> best;
    for (const QString &line : lines) {
        const std::optional<Reason> found = reason(line);
        if (!found || (line.startsWith(L("WARNING:")) && !toldByWarnings(*found)))
            continue;
        // The enumeration lists the reasons the most telling first.
        if (!best || *found < *best)
            best = found;
    }
    return best;
}

// Meant for errors on the destination, as the messages for these reasons speak of that folder. A
// used-up quota counts as a full disk and a read-only file system as a missing permission; 0 and
// other values have no reason.
std::optional<Reason> reasonOfErrno(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return Reason::noSpace;
    case EACCES:
    case EPERM:
    case EROFS:
        return Reason::permissionDenied;
    case ENOENT:
    case ENOTDIR:
        return Reason::folderMissing;
    default:
        return std::nullopt;
    }
}

QString message(Reason reason) {
    // There is no default label, so a compiler that checks switches over enumerations can warn
    // when a new reason has no message. A value outside the enumeration gives an empty string.
    switch (reason) {
    case Reason::noSpace:
        return QStringLiteral("No queda espacio en el disco de la carpeta de destino. Liberá "
                              "espacio y volvé a intentar.");
    case Reason::permissionDenied:
        return QStringLiteral("No hay permiso para escribir en la carpeta de destino. Elegí otra "
                              "carpeta.");
    case Reason::folderMissing:
        return QStringLiteral("La carpeta de destino ya no existe o no es una carpeta. Elegí otra "
                              "carpeta.");
    case Reason::cookiesNotFound:
        return QStringLiteral("No se pudieron leer las cookies del navegador elegido. Abrilo al "
                              "menos una vez o elegí otro en Opciones avanzadas.");
    case Reason::privateVideo:
        return QStringLiteral("El video es privado. Si tenés acceso, elegí las cookies de tu "
                              "navegador en Opciones avanzadas.");
    case Reason::ageRestricted:
        return QStringLiteral("El sitio pide confirmar tu edad. Elegí las cookies de un navegador "
                              "con tu sesión en Opciones avanzadas.");
    case Reason::geoBlocked:
        return QStringLiteral("El video no está disponible en tu país.");
    case Reason::unavailable:
        return QStringLiteral("El video no está disponible: lo quitaron o el enlace está mal.");
    case Reason::unsupportedLink:
        return QStringLiteral("yt-dlp no sabe descargar de este enlace.");
    case Reason::noJavaScriptRuntime:
        return QStringLiteral("YouTube necesita un intérprete de JavaScript (Deno) y no encontré "
                              "ninguno. Instalá Deno y volvé a intentar.");
    case Reason::challengeFailed:
        return QStringLiteral("No se pudo resolver el desafío de YouTube. Actualizá yt-dlp y volvé "
                              "a intentar.");
    case Reason::formatUnavailable:
        return QStringLiteral(
            "El sitio no ofrece un formato descargable con estas opciones (o solo "
            "ofrece imágenes).");
    case Reason::notFound:
        return QStringLiteral("El sitio respondió que ese archivo no existe o ya no está. Revisá "
                              "el enlace.");
    case Reason::serverError:
        return QStringLiteral("El sitio tuvo un error propio (5xx). Probá de nuevo más tarde.");
    case Reason::tooManyRedirects:
        return QStringLiteral("El sitio redirige sin fin y la descarga nunca llega al archivo.");
    case Reason::connectionLost:
        return QStringLiteral("Se cortó la conexión o el sitio dejó de responder. Revisá la "
                              "conexión y volvé a intentar.");
    case Reason::connectionRefused:
        return QStringLiteral("No se pudo conectar con el sitio. Revisá la conexión y el enlace.");
    case Reason::sponsorBlockUnreachable:
        return QStringLiteral("Se guardó el archivo sin quitar los segmentos: SponsorBlock no "
                              "respondió.");
    }
    return {};
}

// This reason is declared last, so reason() picks it for a run only when no other reason was
// found. Another failure beside it therefore never counts as a saved file.
bool keepsFile(Reason reason) {
    return reason == Reason::sponsorBlockUnreachable;
}

std::optional<QString> failureMessage(const QStringList &lines) {
    if (const std::optional<Reason> found = reason(lines))
        return message(*found);
    return std::nullopt;
}

Explained explain(const QStringList &lines, bool reportedFile) {
    const std::optional<Reason> found = reason(lines);
    if (!found)
        return {};
    // Both halves are needed: the reason must be one that leaves the file, and the run must have
    // reported one. SponsorBlock failing before any file was reported gives the message with
    // fileSaved false.
    return {message(*found), reportedFile && keepsFile(*found)};
}

// ENOSPC gives the message about disk space; an errno without a reason, such as EIO, gives the
// general text, so the result is never empty.
QString preparationFailureMessage(int error) {
    if (const std::optional<Reason> found = reasonOfErrno(error))
        return message(*found);
    return QStringLiteral("No se pudo preparar la carpeta de destino. Revisá el detalle técnico.");
}

// Shares the errno reasons with preparationFailureMessage(); only the general text differs, as
// here the file is already finished and just could not be put in its place.
QString moveFailureMessage(int error) {
    if (const std::optional<Reason> found = reasonOfErrno(error))
        return message(*found);
    return QStringLiteral("No se pudo dejar el archivo terminado en la carpeta de destino. Revisá "
                          "el detalle técnico.");
}

} // namespace failure
