#pragma once

#include "models/downloaditem.h"

#include <QList>
#include <QString>
#include <array>

// What a person can do to one row of the queue, in the order its menu lists them.
enum class RowAction { open, reveal, showLog, retry, cancel, remove, copyLink };

struct RowActionInfo {
    RowAction action;
    // The Spanish text of its menu entry and of its accessible action.
    const char16_t *label;
};

inline constexpr std::array rowActionTable{
    RowActionInfo{RowAction::open, u"Abrir"},
    RowActionInfo{RowAction::reveal, u"Mostrar en la carpeta"},
    RowActionInfo{RowAction::showLog, u"Ver detalle técnico"},
    RowActionInfo{RowAction::retry, u"Reintentar"},
    RowActionInfo{RowAction::cancel, u"Cancelar"},
    RowActionInfo{RowAction::remove, u"Quitar de la lista"},
    RowActionInfo{RowAction::copyLink, u"Copiar enlace"},
};

namespace rowAction {
QString label(RowAction action);
// Whether `action` applies to the row now; `running` is the row whose run is under way.
bool applies(RowAction action, const DownloadItem &item, bool running);
// Every action that applies to the row, in menu order.
QList<RowAction> applicable(const DownloadItem &item, bool running);
// Whether the action can act on several selected rows at once.
bool actsOnSelection(RowAction action);
} // namespace rowAction
