# `make package`: one .deb whose dependencies are the Debian packages the program needs at run
# time. Named explicitly rather than through dpkg-shlibdeps, which would also pull in whatever a
# sanitizer build links and knows nothing of the engine, ffmpeg or the icon theme.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelorin)
set(CPACK_PACKAGE_VENDOR Pelorin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Descargas simples, con la potencia de yt-dlp")
set(CPACK_PACKAGE_DESCRIPTION
    "Pelorin downloads video or audio from web pages by driving yt-dlp: paste links, choose\n\
video with a height cap or audio with a format and a bitrate, and follow each download's\n\
progress. The interface is in Spanish.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Pelorin developers <pelorin@pelorin.github.io>")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://pelorin.github.io/)
# The Qt libraries and the platform plugins, the SVG icon engine for the symbols, the engine and
# ffmpeg it drives, and Adwaita as the fallback theme that gives every symbol on a bare X server.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6, libstdc++6, libgcc-s1, libqt6core6, libqt6gui6, libqt6widgets6, libqt6dbus6, \
qt6-qpa-plugins, libqt6svg6, yt-dlp, ffmpeg, adwaita-icon-theme, hicolor-icon-theme")

include(CPack)
