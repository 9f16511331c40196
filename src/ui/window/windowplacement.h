#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QSize>
#include <optional>

class QWidget;

// Where the window opens: as the user left it, or at its preferred size within the screen.
namespace WindowPlacement {

// Room kept for the desktop's title bar and borders around the window's own area.
inline constexpr QSize frameAllowance{16, 48};
// How much of a window must lie on a screen for the user to grab it there.
inline constexpr QSize graspableArea{120, 48};

// The first size: `preferred`, shrunk to fit `available` with its frame, but never below
// `minimum` (the toolkit would not go below it anyway).
QSize defaultSize(QSize preferred, QSize minimum, QRect available);

// Where the first window's frame goes: `size` with its frame centred in `available`, and never
// above or left of it. Placed by the program, the window is inside the work area whether or not
// a window manager would place it.
QPoint defaultPosition(QSize size, QRect available);

// `frame` where it is when enough of it is on one of `screens`; else as large as fits and
// centred on `home`.
QRect broughtBack(QRect frame, const QList<QRect> &screens, QRect home);

// `frame` when it lies inside `available`; else no larger than the area with its frame allowance
// and moved into it. A window left on a screen whose scale has grown since would be larger than
// the screen now.
QRect keptInside(QRect frame, QRect available);

// Restores `saved` (the toolkit's own geometry record) or gives the window its default size
// `preferred` on the screen it will open on; either way it ends up within reach.
void place(QWidget *window, const std::optional<QByteArray> &saved, QSize preferred);

} // namespace WindowPlacement
