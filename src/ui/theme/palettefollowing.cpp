/*
 * Keeps colours derived from an inherited palette current. setTextTone() wraps a tone function for
 * followPalette(), which attaches an event filter to the widget; the filter applies the colours at
 * once and again on palette or parent changes.
 */
#include "ui/theme/palettefollowing.h"

#include "ui/theme/colours.h"
#include "ui/theme/fonts.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>

namespace Theme {

namespace {

// Re-applies a widget's derived colours when its palette changes. Setting them changes the
// palette once more; the second pass computes the same colours and Qt drops it as a no-op.
class PaletteFollower final : public QObject {
public:
    PaletteFollower(QWidget *widget, std::function<void(const QPalette &)> apply)
        : QObject(widget), m_widget(widget), m_apply(std::move(apply)) {
        widget->installEventFilter(this);
        run();
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        // setPalette() sends PaletteChange before it returns, so `apply` lands here again while
        // run() is active; the flag stops that recursion.
        if (watched == m_widget && !m_running &&
            (event->type() == QEvent::PaletteChange ||
             event->type() == QEvent::ApplicationPaletteChange ||
             event->type() == QEvent::ParentChange))
            run();
        return false;
    }

private:
    void run() {
        m_running = true;
        const QWidget *parent = m_widget->parentWidget();
        // The widget's own palette already holds the colours `apply` set, so the source is the
        // parent's or, for a widget without one, the application's.
        m_apply(parent ? parent->palette() : QApplication::palette(m_widget));
        m_running = false;
    }

    QWidget *m_widget;
    std::function<void(const QPalette &)> m_apply;
    bool m_running = false;
};

} // namespace

QLabel *sectionLabel(const QString &textValue, QWidget *parent) {
    auto *label = new QLabel(textValue, parent);
    label->setFont(withWeight(captionFont(), QFont::DemiBold));
    setTextTone(label, secondaryText);
    return label;
}

void setTextColour(QWidget *widget, const QColor &colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

void followPalette(QWidget *widget, std::function<void(const QPalette &inherited)> apply) {
    // The widget owns the follower as its child and deletes it. A second call adds another
    // follower beside the first instead of replacing it.
    new PaletteFollower(widget, std::move(apply));
}

void setTextTone(QWidget *widget, QColor (*tone)(const QPalette &)) {
    followPalette(widget, [widget, tone](const QPalette &inherited) {
        setTextColour(widget, tone(inherited));
    });
}

} // namespace Theme
