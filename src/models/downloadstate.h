#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <optional>

enum class DownloadState {
    waiting,
    downloading,
    processing,
    completed,
    failed,
    cancelled,
    reading
};

// The hue a state is shown in; the theme gives each tone its colours.
enum class StateTone { neutral, active, success, failure };

// What the program knows of one state; one row of downloadStates a state.
struct DownloadStateInfo {
    DownloadState state;
    // The key the state is stored under; it never changes, whatever its label becomes.
    const char *key;
    // The Spanish label the queue list shows.
    const char16_t *label;
    // Clearing finished items removes it.
    bool finished;
    // Ending in it is worth a notification.
    bool notifies;
    // The row shows its progress bar instead of the error or the link.
    bool showsProgress;
    // The row offers to show the file, once the file is known.
    bool revealsFile;
    // The theme's symbol for the row's icon; empty for the spinner.
    const char *symbol;
    StateTone tone;
    // The row can be queued again with its options.
    bool canRetry;
    // The row's run can be stopped, or kept from starting.
    bool canCancel;
    // The row can leave the list: no run of it is under way.
    bool canRemove;
};

inline constexpr std::array downloadStates{
    DownloadStateInfo{DownloadState::waiting, "waiting", u"En espera", false, false, false, false,
                      "clock", StateTone::neutral, false, true, true},
    DownloadStateInfo{DownloadState::downloading, "downloading", u"Descargando", false, false, true,
                      false, "arrow.down.circle.fill", StateTone::active, false, true, false},
    DownloadStateInfo{DownloadState::processing, "processing", u"Procesando", false, false, true,
                      false, "", StateTone::active, false, true, false},
    DownloadStateInfo{DownloadState::completed, "completed", u"Completado", true, true, false, true,
                      "checkmark.circle.fill", StateTone::success, false, false, true},
    DownloadStateInfo{DownloadState::failed, "failed", u"Error", true, true, false, false,
                      "exclamationmark.triangle.fill", StateTone::failure, true, false, true},
    DownloadStateInfo{DownloadState::cancelled, "cancelled", u"Cancelado", true, false, false,
                      false, "xmark.circle.fill", StateTone::neutral, true, false, true},
    // A link the engine read as a list, while its entries are listed; they replace the row.
    DownloadStateInfo{DownloadState::reading, "reading", u"Leyendo lista…", false, false, false,
                      false, "list.bullet.rectangle", StateTone::active, false, true, false},
};

inline constexpr std::size_t downloadStateCount = downloadStates.size();

// The row of `state`; the table is in the enumeration's order.
constexpr const DownloadStateInfo &stateInfo(DownloadState state) {
    return downloadStates[std::size_t(state)];
}

namespace downloadState {
// The Spanish label the queue list shows for a state.
QString label(DownloadState state);
QString key(DownloadState state);
// The state stored under `key`, if any.
std::optional<DownloadState> fromKey(const QString &key);
} // namespace downloadState

// completed, failed and cancelled: the states that clearing finished items removes.
bool isFinished(DownloadState state);
