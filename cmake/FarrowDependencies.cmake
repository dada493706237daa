# JUCE 8.0.6 and libopus 1.5 or later: taken from the machine when it has them, otherwise
# built from the source packages that scripts/setup-deps.sh unpacks into .deps/.

# The Windows build (scripts/build-windows.sh) takes its own: see cmake/FarrowWindows.cmake.
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    include("${CMAKE_CURRENT_LIST_DIR}/FarrowWindows.cmake")
    return()
endif()

set(FARROW_DEPS_DIR "${CMAKE_SOURCE_DIR}/.deps" CACHE PATH "Unpacked third-party sources")
include("${CMAKE_CURRENT_LIST_DIR}/FarrowOpus.cmake")

find_package(JUCE 8.0.6 CONFIG QUIET)
if(JUCE_FOUND)
    message(STATUS "Farrow: JUCE ${JUCE_VERSION} from the machine")
else()
    set(_juce_dir "${FARROW_DEPS_DIR}/juce-8.0.6")
    if(NOT EXISTS "${_juce_dir}/CMakeLists.txt")
        message(FATAL_ERROR "JUCE 8.0.6 not found: run scripts/setup-deps.sh first")
    endif()
    message(STATUS "Farrow: JUCE 8.0.6 from ${_juce_dir}")
    add_subdirectory("${_juce_dir}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)
endif()

find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
    pkg_check_modules(FARROW_SYSTEM_OPUS QUIET IMPORTED_TARGET "opus>=1.5")
endif()
if(FARROW_SYSTEM_OPUS_FOUND)
    message(STATUS "Farrow: libopus ${FARROW_SYSTEM_OPUS_VERSION} from the machine")
    add_library(farrow_opus INTERFACE)
    target_link_libraries(farrow_opus INTERFACE PkgConfig::FARROW_SYSTEM_OPUS)
else()
    farrow_add_opus_from_source("")
endif()
