# The engine resource share/pelorin/yt-dlp_macos of the build tree, from which the program makes
# its managed, self-updating engine copy. By default it is packed from the yt_dlp Python package
# that Debian installs (scripts/pack-engine.py); -DPELORIN_ENGINE_RESOURCE=<file> ships that file
# instead, and -DPELORIN_BUNDLE_ENGINE=OFF ships none.
option(PELORIN_BUNDLE_ENGINE "Pack the installed yt_dlp Python package as the engine resource" ON)
set(PELORIN_ENGINE_RESOURCE "" CACHE FILEPATH "Engine executable installed as share/pelorin/yt-dlp_macos")
set(PELORIN_ENGINE_SOURCE /usr/lib/python3/dist-packages/yt_dlp CACHE PATH
    "The installed yt_dlp Python package the engine resource is packed from")
# The interpreter that compiles the bytecode is the one the resource names on its first line,
# so the bytecode always matches the interpreter that runs it.
set(PELORIN_ENGINE_PYTHON /usr/bin/python3 CACHE FILEPATH
    "Python interpreter the packed engine runs with")

set(PELORIN_ENGINE_RESOURCE_FILE ${CMAKE_BINARY_DIR}/share/pelorin/yt-dlp_macos)
set(PELORIN_ENGINE_BUNDLED OFF)

if(PELORIN_ENGINE_RESOURCE)
    configure_file(${PELORIN_ENGINE_RESOURCE} ${PELORIN_ENGINE_RESOURCE_FILE}
        COPYONLY
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                         WORLD_READ WORLD_EXECUTE)
elseif(PELORIN_BUNDLE_ENGINE)
    if(NOT EXISTS ${PELORIN_ENGINE_SOURCE}/version.py)
        message(FATAL_ERROR "No yt_dlp Python package at ${PELORIN_ENGINE_SOURCE} to pack as the "
            "engine resource: install Debian's yt-dlp (scripts/install-deps.sh), or configure "
            "with -DPELORIN_BUNDLE_ENGINE=OFF or -DPELORIN_ENGINE_RESOURCE=<file>.")
    endif()
    if(NOT EXISTS ${PELORIN_ENGINE_PYTHON})
        message(FATAL_ERROR "No Python interpreter at ${PELORIN_ENGINE_PYTHON} to pack the engine "
            "with (set PELORIN_ENGINE_PYTHON, or configure with -DPELORIN_BUNDLE_ENGINE=OFF).")
    endif()
    file(GLOB_RECURSE _pelorin_engine_sources CONFIGURE_DEPENDS ${PELORIN_ENGINE_SOURCE}/*.py)
    add_custom_command(OUTPUT ${PELORIN_ENGINE_RESOURCE_FILE}
        COMMAND ${PELORIN_ENGINE_PYTHON} ${CMAKE_SOURCE_DIR}/scripts/pack-engine.py
            --source ${PELORIN_ENGINE_SOURCE}
            --output ${PELORIN_ENGINE_RESOURCE_FILE}
            --interpreter ${PELORIN_ENGINE_PYTHON}
        DEPENDS ${CMAKE_SOURCE_DIR}/scripts/pack-engine.py ${_pelorin_engine_sources}
        COMMENT "Packing the engine resource from ${PELORIN_ENGINE_SOURCE}"
        VERBATIM)
    add_custom_target(pelorin_engine_resource ALL DEPENDS ${PELORIN_ENGINE_RESOURCE_FILE})
    set(PELORIN_ENGINE_BUNDLED ON)
else()
    # A resource left from an earlier configuration would still be found by the program.
    file(REMOVE ${PELORIN_ENGINE_RESOURCE_FILE})
endif()
