#pragma once

#include <QString>
#include <QUrl>

// The desktop's file manager, as far as the program uses it.
class Workspace {
public:
    virtual ~Workspace() = default;
    // Shows the file selected in the file manager; nothing is reported back.
    virtual void showFileSelected(const QString &path) = 0;
    // Opens a folder in the file manager; the result is ignored.
    virtual void openFolder(const QUrl &folder) = 0;
    // Opens a file with the desktop's default application for it; the result is ignored.
    virtual void openFile(const QString &path) = 0;
};
