# Install layout: bin/pelorin beside share/pelorin (the engine resource folder) and lib/pelorin
# (Deno), plus the launcher entry, its icon and the AppStream metainfo under one application id.
include(GNUInstallDirs)

set(PELORIN_APP_ID io.github.pelorin.Pelorin)
set(PELORIN_RESOURCES_DIR ${CMAKE_SOURCE_DIR}/resources)

if(TARGET pelorin)
    install(TARGETS pelorin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The program looks for its resources at ../share/pelorin from its own folder, so this path
# stays fixed whatever CMAKE_INSTALL_DATADIR says.
install(DIRECTORY DESTINATION share/pelorin)

# The engine resource of the build tree (cmake/engine.cmake) becomes "yt-dlp_macos", unless a
# file is named at install or packing time in the environment variable PELORIN_ENGINE_RESOURCE.
install(CODE "
    set(_pelorin_engine \"\$ENV{PELORIN_ENGINE_RESOURCE}\")
    if(_pelorin_engine STREQUAL \"\")
        if(EXISTS \"${PELORIN_ENGINE_RESOURCE_FILE}\")
            set(_pelorin_engine \"${PELORIN_ENGINE_RESOURCE_FILE}\")
        elseif(${PELORIN_ENGINE_BUNDLED})
            message(FATAL_ERROR \"The engine resource ${PELORIN_ENGINE_RESOURCE_FILE} is not built\")
        endif()
    endif()
    if(_pelorin_engine)
        file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/pelorin\" TYPE FILE
             FILES \"\${_pelorin_engine}\" RENAME yt-dlp_macos
             PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                         WORLD_READ WORLD_EXECUTE)
    endif()
")

# Deno and its cache folder of the solver's libraries (cmake/deno.cmake) where the FHS puts a
# program's private executables; fixed like share/pelorin, whatever CMAKE_INSTALL_LIBDIR says.
if(PELORIN_DENO_BUNDLED)
    install(PROGRAMS ${PELORIN_DENO_FILE} DESTINATION lib/pelorin)
endif()
if(PELORIN_DENO_DIR_BUNDLED)
    install(DIRECTORY ${PELORIN_DENO_DIR}/ DESTINATION lib/pelorin/deno-dir)
endif()

# The packer, for the program to add bytecode to an engine its own update replaced.
install(PROGRAMS ${CMAKE_SOURCE_DIR}/scripts/pack-engine.py DESTINATION share/pelorin)

install(FILES ${PELORIN_RESOURCES_DIR}/${PELORIN_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PELORIN_RESOURCES_DIR}/${PELORIN_APP_ID}.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PELORIN_RESOURCES_DIR}/${PELORIN_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
