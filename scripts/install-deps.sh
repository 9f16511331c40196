#!/bin/sh
# Installs the Debian packages that building, running and testing Pelorin need.
# Does nothing when every package is already present.
set -eu

PACKAGES="
build-essential cmake ninja-build pkg-config clang-format
qt6-base-dev qt6-base-dev-tools libgl-dev libqt6svg6 libqt6sql6-sqlite qt6-qpa-plugins qt6-translations-l10n
yt-dlp ffmpeg xdg-utils debian-archive-keyring
adwaita-icon-theme hicolor-icon-theme
xvfb xauth xdotool x11-utils imagemagick dbus dbus-x11
at-spi2-core python3 python3-pyatspi openssl
libbenchmark-dev libxdamage-dev libsqlite3-dev
desktop-file-utils appstream
"

missing=""
for pkg in $PACKAGES; do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    case "$status" in
        *"install ok installed"*) ;;
        *) missing="$missing $pkg" ;;
    esac
done

# npm fetches the bundled Deno; any npm will do, also one that comes with another node package.
command -v npm >/dev/null 2>&1 || missing="$missing npm"

if [ -z "$missing" ]; then
    exit 0
fi

echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
else
    SUDO="sudo"
fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
