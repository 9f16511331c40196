#pragma once

#include <QWidget>

class ActionButton;
class DownloadManager;
class ToolPill;

// The top row: badge, name and tagline, the two tool pills and the engine update button.
// Object names: "appBadge", "appTitle", "appTagline", "enginePill", "ffmpegPill", "updateButton",
// "updateSpinner".
class Header : public QWidget {
    Q_OBJECT
public:
    explicit Header(DownloadManager *manager, QWidget *parent = nullptr);

private:
    void refresh();

    DownloadManager *m_manager;
    ToolPill *m_enginePill;
    ToolPill *m_ffmpegPill;
    ActionButton *m_updateButton;
};
