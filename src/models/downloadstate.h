#pragma once

#include <QString>

enum class DownloadState { waiting, downloading, processing, completed, failed, cancelled };

namespace downloadState {
// The Spanish label the queue list shows for a state.
QString label(DownloadState state);
} // namespace downloadState

// completed, failed and cancelled: the states that clearing finished items removes.
bool isFinished(DownloadState state);
