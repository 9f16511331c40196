#pragma once

#include "platform/workspace.h"

// The real desktop. On Linux each request goes down a chain until something takes it: the file
// manager's D-Bus service (org.freedesktop.FileManager1), then `xdg-open` on the folder, then the
// desktop portal (org.freedesktop.portal.OpenURI), which sandboxes and desktops without either
// still answer. On macOS `open -R` and `open`.
class SystemWorkspace final : public Workspace {
public:
    // `opener` is the program run for the second step.
    explicit SystemWorkspace(QString opener = defaultOpener());

    void showFileSelected(const QString &path, Opened done) override;
    void openFolder(const QUrl &folder, Opened done) override;
    void openFile(const QString &path, Opened done) override;

    static QString defaultOpener();

private:
    QString m_opener;
};
