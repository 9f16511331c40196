/*
 * Decides which menu actions a queue row offers, from the flags of its state, the data it holds
 * and whether its run is under way. applicable() puts each action of the table through applies(),
 * so the menu follows the table's order.
 */
#include "models/rowaction.h"

namespace {

// label() indexes by enumerator, so swapping two rows stops the build here.
constexpr bool inOrder() {
    for (std::size_t i = 0; i < rowActionTable.size(); ++i) {
        if (std::size_t(rowActionTable[i].action) != i)
            return false;
    }
    return true;
}
static_assert(inOrder());

} // namespace

namespace rowAction {

QString label(RowAction action) {
    return QString::fromUtf16(rowActionTable[std::size_t(action)].label);
}

bool applies(RowAction action, const DownloadItem &item, bool running) {
    const DownloadStateInfo &state = stateInfo(item.state);
    switch (action) {
    case RowAction::open:
        return item.state == DownloadState::completed && item.outputPath.has_value();
    case RowAction::reveal:
        // A completed row without a known path has nothing to show, so the flag alone is not
        // enough.
        return state.revealsFile && item.outputPath.has_value();
    case RowAction::showLog:
        return item.state == DownloadState::failed;
    case RowAction::retry:
        // A cancelled row whose run is still ending cannot be queued again until `running` turns
        // false.
        return state.canRetry && !running;
    case RowAction::cancel:
        return state.canCancel;
    case RowAction::remove:
        return state.canRemove && !running;
    case RowAction::copyLink:
        return !item.url.isEmpty();
    }
    return false;
}

QList<RowAction> applicable(const DownloadItem &item, bool running) {
    QList<RowAction> actions;
    for (const RowActionInfo &info : rowActionTable) {
        if (applies(info.action, item, running))
            actions.append(info.action);
    }
    return actions;
}

bool actsOnSelection(RowAction action) {
    return action == RowAction::retry || action == RowAction::remove;
}

} // namespace rowAction
