# Deno for the engine's YouTube solver, in the build tree as lib/pelorin/deno, with the Deno cache
# folder lib/pelorin/deno-dir/ that holds the npm libraries the packed engine's solver imports.
# Both are fetched at configure time by scripts/fetch-deno.py: Deno from npm's
# @deno/linux-x64-glibc at the pinned version and integrity, the libraries by Deno itself.
# Results already in place are kept. When npm cannot be reached the build carries no Deno;
# -DPELORIN_BUNDLE_DENO=OFF leaves it out.
option(PELORIN_BUNDLE_DENO "Carry a pinned Deno and the engine's solver libraries" ON)
set(PELORIN_DENO_VERSION 2.9.6 CACHE STRING "Version of npm's @deno/linux-x64-glibc to carry")
set(PELORIN_DENO_INTEGRITY
    "sha512-3md4TKLCuzsLDmfOoC5KN7NAZaxSVkMgm64vg6foD00JBADCpYS2/5QqXfzgnP5ZQz3iLP9vBQJtEgc116OAoQ=="
    CACHE STRING "npm integrity of that version's tarball")

set(PELORIN_DENO_FILE ${CMAKE_BINARY_DIR}/lib/pelorin/deno)
set(PELORIN_DENO_DIR ${CMAKE_BINARY_DIR}/lib/pelorin/deno-dir)
set(PELORIN_DENO_BUNDLED OFF)
set(PELORIN_DENO_DIR_BUNDLED OFF)

if(PELORIN_BUNDLE_DENO)
    set(_pelorin_deno_engine)
    if(PELORIN_ENGINE_MODULE)
        set(_pelorin_deno_engine --engine ${PELORIN_ENGINE_MODULE} --deno-dir ${PELORIN_DENO_DIR})
    endif()
    execute_process(
        COMMAND ${PELORIN_ENGINE_PYTHON} ${CMAKE_SOURCE_DIR}/scripts/fetch-deno.py
            --work ${CMAKE_BINARY_DIR}/deno --version ${PELORIN_DENO_VERSION}
            --integrity ${PELORIN_DENO_INTEGRITY} --deno ${PELORIN_DENO_FILE}
            ${_pelorin_deno_engine}
        OUTPUT_VARIABLE _pelorin_deno_output ERROR_VARIABLE _pelorin_deno_error
        RESULT_VARIABLE _pelorin_deno_status
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
    string(REGEX REPLACE "\n.*" "" _pelorin_deno_error "${_pelorin_deno_error}")
    string(REGEX REPLACE "^fetch-deno: " "" _pelorin_deno_error "${_pelorin_deno_error}")
    if(_pelorin_deno_status EQUAL 0 OR _pelorin_deno_status EQUAL 2)
        set(PELORIN_DENO_BUNDLED ON)
        message(STATUS "Deno: ${PELORIN_DENO_FILE} ${PELORIN_DENO_VERSION}")
    endif()
    if(_pelorin_deno_status EQUAL 0 AND PELORIN_ENGINE_MODULE)
        set(PELORIN_DENO_DIR_BUNDLED ON)
    elseif(_pelorin_deno_status EQUAL 2)
        message(NOTICE "Deno: no cache folder of the solver's libraries (${_pelorin_deno_error})")
    elseif(NOT _pelorin_deno_status EQUAL 0)
        message(NOTICE "Deno: none carried (${_pelorin_deno_error})")
    endif()
endif()
# What an earlier configuration left would still be found and installed.
if(NOT PELORIN_DENO_BUNDLED)
    file(REMOVE ${PELORIN_DENO_FILE})
endif()
if(NOT PELORIN_DENO_DIR_BUNDLED)
    file(REMOVE_RECURSE ${PELORIN_DENO_DIR})
endif()
