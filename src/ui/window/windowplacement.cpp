/*
 * Works out where the window opens with plain rectangle functions, which place() then applies. A
 * saved geometry is restored first and corrected after: centred on the primary screen when too
 * little of it shows, then kept inside the screen that holds its centre. Without a record that
 * restores, the window gets its default size, centred in the work area.
 */
#include "ui/window/windowplacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace WindowPlacement {

QSize defaultSize(QSize preferred, QSize minimum, QRect available) {
    if (available.isEmpty())
        return preferred.expandedTo(minimum);
    // With 1280x720 available, 1264x672 is left, so a preferred 1400x600 becomes 1264x600. The
    // minimum is applied last and wins.
    return preferred.boundedTo(available.size() - frameAllowance).expandedTo(minimum);
}

QPoint defaultPosition(QSize size, QRect available) {
    QRect frame(QPoint(), size + frameAllowance);
    frame.moveCenter(available.center());
    // A frame larger than the area would be centred beyond its top left corner; the title bar has
    // to stay reachable.
    return {qMax(frame.left(), available.left()), qMax(frame.top(), available.top())};
}

QRect broughtBack(QRect frame, const QList<QRect> &screens, QRect home) {
    for (const QRect &screen : screens) {
        const QRect shown = screen.intersected(frame);
        // One screen alone must show enough; parts on two screens are not added up.
        if (shown.width() >= graspableArea.width() && shown.height() >= graspableArea.height())
            return frame;
    }
    QRect placed(QPoint(), frame.size().boundedTo(home.size()));
    placed.moveCenter(home.center());
    return placed;
}

QRect keptInside(QRect frame, QRect available) {
    if (available.isEmpty() || available.contains(frame))
        return frame;
    const QSize size = frame.size().boundedTo(available.size() - frameAllowance);
    const QSize framed = size + frameAllowance;
    // The framed size never exceeds the area, so the upper bound cannot fall below the lower one.
    const int left = qBound(available.left(), frame.left(),
                            available.left() + available.width() - framed.width());
    const int top = qBound(available.top(), frame.top(),
                           available.top() + available.height() - framed.height());
    return {QPoint(left, top), size};
}

void place(QWidget *window, const std::optional<QByteArray> &saved, QSize preferred) {
    QScreen *primary = QGuiApplication::primaryScreen();
    const QRect home = primary ? primary->availableGeometry() : QRect();
    if (saved && window->restoreGeometry(*saved)) {
        QList<QRect> screens;
        for (const QScreen *screen : QGuiApplication::screens())
            screens.append(screen->availableGeometry());
        const QRect frame = window->frameGeometry();
        QRect back = broughtBack(frame, screens, home);
        if (back != frame)
            back.setSize(back.size().boundedTo(home.size() - frameAllowance));
        // No screen holds the centre when it falls between screens; the primary one's area serves
        // then.
        const QScreen *screen = QGuiApplication::screenAt(back.center());
        back = keptInside(back, screen ? screen->availableGeometry() : home);
        if (back != frame) {
            window->resize(back.size().expandedTo(window->minimumSize()));
            window->move(back.topLeft());
        }
        return;
    }
    const QSize size = defaultSize(preferred, window->minimumSize(), home);
    window->resize(size);
    if (!home.isEmpty())
        window->move(defaultPosition(size, home));
}

} // namespace WindowPlacement
