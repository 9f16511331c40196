#pragma once

#include <QWidget>

class ActionButton;
class DownloadManager;

// A capsule with a green or orange dot and a tool's name; tooltip "Disponible"/"No encontrado".
class ToolPill : public QWidget {
    Q_OBJECT
public:
    ToolPill(const QString &name, bool available, QWidget *parent = nullptr);

    QString name() const { return m_name; }
    bool isAvailable() const { return m_available; }
    void setName(const QString &name);
    void setAvailable(bool available);
    QColor dotColour() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    QString m_name;
    bool m_available;
};

// The program's square badge with the download glyph.
class AppBadge : public QWidget {
    Q_OBJECT
public:
    explicit AppBadge(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {58, 58}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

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
