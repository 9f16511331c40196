#pragma once

#include <QWidget>

class ActionButton;
class DownloadManager;
class ToolPill;

// The top row: badge, name and tagline, the three tool pills (engine, ffmpeg, JavaScript runtime,
// the last shown once the runtime search has ended) and the engine update button.
// Object names: "appBadge", "appTitle", "appTagline", "enginePill", "ffmpegPill", "jsRuntimePill",
// "updateButton", "updateSpinner".
class Header : public QWidget {
    Q_OBJECT
public:
    explicit Header(DownloadManager *manager, QWidget *parent = nullptr);

private:
    void refresh();

    DownloadManager *m_manager;
    ToolPill *m_enginePill;
    ToolPill *m_ffmpegPill;
    ToolPill *m_jsRuntimePill;
    ActionButton *m_updateButton;
};
