/*
 * Supplies the cookie choices, browser advice and reveal text for a desktop. running() is settled
 * when the program is built, while of() answers for either desktop on any platform.
 */
#include "platform/desktopconventions.h"

DesktopConventions DesktopConventions::of(DesktopSystem system) {
    using B = BrowserCookies;
    switch (system) {
    case DesktopSystem::macOS:
        return {{B::none, B::safari, B::chrome, B::firefox, B::brave, B::edge},
                QStringLiteral("Safari o Chrome"),
                QStringLiteral("Mostrar en Finder")};
    case DesktopSystem::freedesktop:
        // Goes on to the return after the switch, which a value without a case reaches too.
        break;
    }
    // The engine reads Safari's cookies on macOS only; elsewhere it ends with "unsupported
    // platform".
    return {{B::none, B::chrome, B::firefox, B::brave, B::edge},
            QStringLiteral("Firefox o Chrome"),
            QStringLiteral("Mostrar en la carpeta")};
}

DesktopSystem DesktopConventions::running() {
#ifdef Q_OS_MACOS
    return DesktopSystem::macOS;
#else
    return DesktopSystem::freedesktop;
#endif
}
