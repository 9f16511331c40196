#pragma once

#include "platform/workspace.h"

// The real desktop: org.freedesktop.FileManager1 over D-Bus, falling back to opening the
// containing folder; on macOS `open -R` and `open`.
class SystemWorkspace final : public Workspace {
public:
    void showFileSelected(const QString &path) override;
    void openFolder(const QUrl &folder) override;
    void openFile(const QString &path) override;
};
