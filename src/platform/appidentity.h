#pragma once

#include <QLatin1StringView>

// Who the program is to the desktop.
namespace AppIdentity {
// Application, organisation and window name.
inline constexpr QLatin1StringView name{"Pelorin"};
// The launcher entry's and the notifications' application id.
inline constexpr QLatin1StringView desktopId{"io.github.pelorin.Pelorin"};
} // namespace AppIdentity
