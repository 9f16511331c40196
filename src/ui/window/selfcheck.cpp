#include "ui/window/selfcheck.h"

#include "manager/downloadmanager.h"
#include "ui/theme/theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

QString found(const std::optional<QString> &path) {
    return path ? QStringLiteral("yes (") + *path + u')' : QStringLiteral("no");
}

// Symbols of the header and the form; a name missing from the symbol table draws nothing.
bool symbolsShown() {
    for (const char *symbol :
         {"arrow.down.to.line.compact", "arrow.triangle.2.circlepath", "folder"}) {
        if (Theme::pixmap(QLatin1String(symbol), 16).isNull())
            return false;
    }
    return true;
}

// Watches the whole application: the window's own area may be covered by its children, so the
// first paint of the window or of any widget inside it marks the first frame.
class FirstFrameWatcher final : public QObject {
public:
    FirstFrameWatcher(QWidget *window, const DownloadManager &manager)
        : QObject(window), m_window(window), m_manager(&manager) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && !m_seen && m_window) {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (widget && (widget == m_window || m_window->isAncestorOf(widget))) {
                m_seen = true;
                QCoreApplication::instance()->removeEventFilter(this);
                // Queued, so the report comes once this frame has been painted and flushed.
                QTimer::singleShot(0, this, [this] { report(); });
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void report() {
        const QString line =
            QStringLiteral("pelorin: window %1; engine found: %2; bundled engine: %3; "
                           "ffmpeg found: %4; symbols shown: %5\n")
                .arg(m_window && m_window->isVisible() ? QStringLiteral("shown")
                                                       : QStringLiteral("hidden"),
                     found(m_manager->ytDlpPath()),
                     m_manager->usesBundledYtDlp() ? QStringLiteral("yes") : QStringLiteral("no"),
                     found(m_manager->ffmpegPath()),
                     symbolsShown() ? QStringLiteral("yes") : QStringLiteral("no"));
        std::fputs(line.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
        QCoreApplication::exit(0);
    }

    QPointer<QWidget> m_window;
    const DownloadManager *m_manager;
    bool m_seen = false;
};

} // namespace

void installSelfCheck(QWidget *window, const DownloadManager &manager) {
    if (!window || qEnvironmentVariable("PELORIN_EXIT_AFTER_FIRST_FRAME") != QLatin1String("1"))
        return;
    new FirstFrameWatcher(window, manager);
}
