#pragma once

// Enter and keypad Enter press the focused push or tool button, as GNOME and KDE do; Qt's own
// buttons answer only Space outside a dialog. Dialog buttons that Qt already presses with Enter
// (auto-default ones) are left to it. Installed once for the whole application; idempotent.
void installEnterPressesButtons();
