#pragma once

namespace Theme {

// Qt's own dialogs (the folder chooser) take their icons from the desktop's theme: Adwaita is
// the fallback on a bare X server. Idempotent.
void installIconTheme();

} // namespace Theme
