/*
 * Answers a state's label, key and finished flag by indexing the shared table, and finds the state
 * for a stored key by searching it. The compile-time check is what lets an enumerator's number
 * serve as its row's index.
 */
#include "models/downloadstate.h"

namespace {

// Each row in the enumeration's place, so stateInfo() is an index.
constexpr bool inOrder() {
    for (std::size_t i = 0; i < downloadStates.size(); ++i) {
        if (std::size_t(downloadStates[i].state) != i)
            return false;
    }
    return true;
}
static_assert(inOrder());

} // namespace

namespace downloadState {

QString label(DownloadState state) {
    return QString::fromUtf16(stateInfo(state).label);
}

QString key(DownloadState state) {
    return QString::fromLatin1(stateInfo(state).key);
}

std::optional<DownloadState> fromKey(const QString &key) {
    for (const DownloadStateInfo &info : downloadStates) {
        // The match is exact and case-sensitive: "failed" finds its row, "Failed" ends in nullopt.
        if (key == QLatin1StringView(info.key))
            return info.state;
    }
    return std::nullopt;
}

} // namespace downloadState

bool isFinished(DownloadState state) {
    return stateInfo(state).finished;
}
