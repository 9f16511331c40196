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
# The Qt libraries and the platform plugins, the SQLite driver that keeps the queue and SQLite
# itself (a paste's rows are written through its own interface), the SVG icon engine and Adwaita
# for the icons of Qt's own folder chooser on a bare X server (the window's symbols are drawn by
# the program), Qt's own Spanish texts, the engine and ffmpeg it drives, and xdg-open for opening
# files and folders.
set(PELORIN_PACKAGE_DEPENDS
    "libc6, libstdc++6, libgcc-s1, libqt6core6, libqt6gui6, libqt6widgets6, libqt6dbus6, \
libqt6sql6-sqlite, libsqlite3-0, qt6-qpa-plugins, libqt6svg6, qt6-translations-l10n, yt-dlp, ffmpeg, xdg-utils, adwaita-icon-theme, \
hicolor-icon-theme")
# The packed engine runs on python3 with the Python modules its Debian package depends on: the
# same list, read from the fetched package or else from the installed one it was packed from.
if(PELORIN_ENGINE_BUNDLED)
    if(PELORIN_ENGINE_DEB)
        set(_pelorin_depends_query dpkg-deb -f ${PELORIN_ENGINE_DEB} Depends)
    else()
        set(_pelorin_depends_query dpkg-query -W -f=\${Depends} yt-dlp)
    endif()
    execute_process(COMMAND ${_pelorin_depends_query}
        OUTPUT_VARIABLE _pelorin_engine_depends RESULT_VARIABLE _pelorin_dpkg_status
        ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT _pelorin_dpkg_status EQUAL 0 OR _pelorin_engine_depends STREQUAL "")
        message(WARNING "No dependencies of yt-dlp known: the package declares python3 alone "
            "for the bundled engine")
        set(_pelorin_engine_depends python3)
    endif()
    # "python3:any" is how an Architecture: all package names the interpreter.
    string(REPLACE "python3:any" "python3" _pelorin_engine_depends "${_pelorin_engine_depends}")
    string(APPEND PELORIN_PACKAGE_DEPENDS ", ${_pelorin_engine_depends}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${PELORIN_PACKAGE_DEPENDS}")

include(CPack)
