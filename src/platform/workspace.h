#pragma once

#include <QString>
#include <QUrl>
#include <functional>

// The desktop's file manager, as far as the program uses it. Each call reports once, perhaps
// after it returns, whether anything on the desktop took the request.
class Workspace {
public:
    using Opened = std::function<void(bool opened)>;

    virtual ~Workspace() = default;
    // Shows the file selected in the file manager, or at least its folder.
    virtual void showFileSelected(const QString &path, Opened done) = 0;
    // Opens a folder in the file manager.
    virtual void openFolder(const QUrl &folder, Opened done) = 0;
    // Opens a file with the desktop's default application for it.
    virtual void openFile(const QString &path, Opened done) = 0;
};
