#pragma once

#include "models/vocabulary.h"

#include <QList>
#include <QString>

// The desktops the program knows how to speak to.
enum class DesktopSystem {
    macOS,
    // Linux and the other desktops that follow freedesktop.org.
    freedesktop,
};

// What the program offers and names differently by desktop: which browsers' cookies the engine
// can read there, the two browsers its advice names, and what the file manager is called.
struct DesktopConventions {
    // In the order the form offers them, "none" first.
    QList<BrowserCookies> cookieChoices;
    // Two browsers of cookieChoices, as the failure texts name them ("Safari o Chrome").
    QString browserAdvice;
    // The reveal button's tooltip and accessible name.
    QString revealAction;

    bool operator==(const DesktopConventions &) const = default;

    static DesktopConventions of(DesktopSystem system);
    // The desktop the program was built for.
    static DesktopSystem running();
    static DesktopConventions current() { return of(running()); }
};
