#include "models/downloadstate.h"

namespace downloadState {

QString label(DownloadState state) {
    switch (state) {
    case DownloadState::waiting:
        return QStringLiteral("En espera");
    case DownloadState::downloading:
        return QStringLiteral("Descargando");
    case DownloadState::processing:
        return QStringLiteral("Procesando");
    case DownloadState::completed:
        return QStringLiteral("Completado");
    case DownloadState::failed:
        return QStringLiteral("Error");
    case DownloadState::cancelled:
        return QStringLiteral("Cancelado");
    }
    return {};
}

} // namespace downloadState

bool isFinished(DownloadState state) {
    return state == DownloadState::completed || state == DownloadState::failed ||
           state == DownloadState::cancelled;
}
