# The engine resource share/pelorin/yt-dlp_macos of the build tree, from which the program makes
# its managed, self-updating engine copy. By default it is packed (scripts/pack-engine.py) from
# the yt_dlp module of the newest yt-dlp package of the PELORIN_ENGINE_SUITE suite of the Debian
# archive this machine's apt uses (scripts/fetch-engine.py, at configure time); with the suite
# empty, or when the archive cannot be reached, from the module Debian installed here.
# -DPELORIN_ENGINE_RESOURCE=<file> ships that file instead, and -DPELORIN_BUNDLE_ENGINE=OFF ships
# none. engine/engine-version.txt of the build tree says which engine was packed.
option(PELORIN_BUNDLE_ENGINE "Pack the installed yt_dlp Python package as the engine resource" ON)
set(PELORIN_ENGINE_RESOURCE "" CACHE FILEPATH "Engine executable installed as share/pelorin/yt-dlp_macos")
set(PELORIN_ENGINE_SOURCE /usr/lib/python3/dist-packages/yt_dlp CACHE PATH
    "The installed yt_dlp Python package packed when no package of the archive is fetched")
set(PELORIN_ENGINE_SUITE unstable CACHE STRING
    "Suite of the machine's Debian archive whose yt-dlp is packed; empty packs PELORIN_ENGINE_SOURCE")
set(PELORIN_ENGINE_VERSION "" CACHE STRING
    "Version of the suite's yt-dlp package to pack (e.g. 2026.10.26-1 or 2026.10.26*); empty: the newest")
# The interpreter that compiles the bytecode is the one the resource names on its first line,
# so the bytecode always matches the interpreter that runs it.
set(PELORIN_ENGINE_PYTHON /usr/bin/python3 CACHE FILEPATH
    "Python interpreter the packed engine runs with")

set(PELORIN_ENGINE_RESOURCE_FILE ${CMAKE_BINARY_DIR}/share/pelorin/yt-dlp_macos)
set(PELORIN_ENGINE_BUNDLED OFF)
set(PELORIN_ENGINE_WORK_DIR ${CMAKE_BINARY_DIR}/engine)
set(PELORIN_ENGINE_VERSION_FILE ${PELORIN_ENGINE_WORK_DIR}/engine-version.txt)
# The fetched package, whose dependencies the .deb declares (empty: the installed yt-dlp's).
set(PELORIN_ENGINE_DEB "")
# The yt_dlp module that is packed, also read by the Deno cache (cmake/deno.cmake).
set(PELORIN_ENGINE_MODULE "")
file(REMOVE ${PELORIN_ENGINE_VERSION_FILE})

if(PELORIN_ENGINE_RESOURCE)
    configure_file(${PELORIN_ENGINE_RESOURCE} ${PELORIN_ENGINE_RESOURCE_FILE}
        COPYONLY
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                         WORLD_READ WORLD_EXECUTE)
elseif(PELORIN_BUNDLE_ENGINE)
    set(_pelorin_engine_module ${PELORIN_ENGINE_SOURCE})
    set(_pelorin_engine_origin "the installed module ${PELORIN_ENGINE_SOURCE}")
    if(NOT PELORIN_ENGINE_SUITE STREQUAL "")
        set(_pelorin_fetch_version)
        if(NOT PELORIN_ENGINE_VERSION STREQUAL "")
            set(_pelorin_fetch_version --version ${PELORIN_ENGINE_VERSION})
        endif()
        execute_process(
            COMMAND ${PELORIN_ENGINE_PYTHON} ${CMAKE_SOURCE_DIR}/scripts/fetch-engine.py
                --work ${PELORIN_ENGINE_WORK_DIR} --suite ${PELORIN_ENGINE_SUITE}
                ${_pelorin_fetch_version}
            OUTPUT_VARIABLE _pelorin_fetched ERROR_VARIABLE _pelorin_fetch_error
            RESULT_VARIABLE _pelorin_fetch_status
            OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
        if(_pelorin_fetch_status EQUAL 0 AND _pelorin_fetched MATCHES "^([^\t]+)\t([^\t]+)\t([^\t]+)$")
            set(_pelorin_engine_module ${CMAKE_MATCH_1})
            set(PELORIN_ENGINE_DEB ${CMAKE_MATCH_3})
            set(_pelorin_engine_origin
                "Debian's yt-dlp ${CMAKE_MATCH_2} of the suite ${PELORIN_ENGINE_SUITE}")
            message(STATUS "Engine: ${_pelorin_engine_origin}")
        else()
            string(REGEX REPLACE "\n.*" "" _pelorin_fetch_error "${_pelorin_fetch_error}")
            string(REGEX REPLACE "^fetch-engine: " "" _pelorin_fetch_error "${_pelorin_fetch_error}")
            message(NOTICE "Engine: no yt-dlp of ${PELORIN_ENGINE_SUITE} (${_pelorin_fetch_error}); "
                "packing the installed module ${PELORIN_ENGINE_SOURCE} instead")
        endif()
    endif()
    set(PELORIN_ENGINE_MODULE ${_pelorin_engine_module})
    if(NOT EXISTS ${PELORIN_ENGINE_MODULE}/version.py)
        message(FATAL_ERROR "No yt_dlp Python package at ${PELORIN_ENGINE_SOURCE} to pack as the "
            "engine resource: install Debian's yt-dlp (scripts/install-deps.sh), or configure "
            "with -DPELORIN_BUNDLE_ENGINE=OFF or -DPELORIN_ENGINE_RESOURCE=<file>.")
    endif()
    if(NOT EXISTS ${PELORIN_ENGINE_PYTHON})
        message(FATAL_ERROR "No Python interpreter at ${PELORIN_ENGINE_PYTHON} to pack the engine "
            "with (set PELORIN_ENGINE_PYTHON, or configure with -DPELORIN_BUNDLE_ENGINE=OFF).")
    endif()
    file(STRINGS ${PELORIN_ENGINE_MODULE}/version.py _pelorin_engine_version
        REGEX "^__version__ *=" LIMIT_COUNT 1)
    string(REGEX REPLACE "^__version__ *= *['\"]([^'\"]*)['\"].*" "\\1" _pelorin_engine_version
        "${_pelorin_engine_version}")
    file(WRITE ${PELORIN_ENGINE_VERSION_FILE}
        "${_pelorin_engine_version}\n${_pelorin_engine_origin}\n")
    file(GLOB_RECURSE _pelorin_engine_sources CONFIGURE_DEPENDS ${PELORIN_ENGINE_MODULE}/*)
    add_custom_command(OUTPUT ${PELORIN_ENGINE_RESOURCE_FILE}
        COMMAND ${PELORIN_ENGINE_PYTHON} ${CMAKE_SOURCE_DIR}/scripts/pack-engine.py
            --source ${PELORIN_ENGINE_MODULE}
            --output ${PELORIN_ENGINE_RESOURCE_FILE}
            --interpreter ${PELORIN_ENGINE_PYTHON}
        DEPENDS ${CMAKE_SOURCE_DIR}/scripts/pack-engine.py ${_pelorin_engine_sources}
        COMMENT "Packing the engine resource from ${_pelorin_engine_origin}"
        VERBATIM)
    add_custom_target(pelorin_engine_resource ALL DEPENDS ${PELORIN_ENGINE_RESOURCE_FILE})
    set(PELORIN_ENGINE_BUNDLED ON)
else()
    # A resource left from an earlier configuration would still be found by the program.
    file(REMOVE ${PELORIN_ENGINE_RESOURCE_FILE})
endif()

# The packer beside the resource: the program adds bytecode with it to the managed copy that the
# engine's own update replaced (pack-engine.py --recompile FILE).
configure_file(${CMAKE_SOURCE_DIR}/scripts/pack-engine.py
    ${CMAKE_BINARY_DIR}/share/pelorin/pack-engine.py
    COPYONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                     WORLD_READ WORLD_EXECUTE)
