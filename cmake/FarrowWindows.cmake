# What the Windows x64 build (scripts/build-windows.sh) needs around the sources, in place of
# cmake/FarrowDependencies.cmake:
#   - JUCE 7.0.5 from Debian's juce-modules-source: JUCE 8 does not build with MinGW. Its CMake
#     helper (juceaide) is the build machine's own program.
#   - libpng, libjpeg-turbo and zlib built for the target: Debian's framework sources use these
#     libraries instead of copies of their own. build-windows.sh installs them into the folder
#     that FARROW_WINDOWS_PREFIX names.
#   - libopus 1.5.2 from the same unpacked source as the Linux build.
# farrow_windows_plugin() adds to each plug-in what only the Windows module has.

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
    message(FATAL_ERROR "cmake/FarrowWindows.cmake is for the Windows build (scripts/build-windows.sh)")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/FarrowWindowsFramework.cmake")

set(FARROW_DEPS_DIR "${CMAKE_SOURCE_DIR}/.deps" CACHE PATH "Unpacked third-party sources")
# MinGW's C library has no _FORTIFY_SOURCE checked functions (__memcpy_chk and the like) and
# its stack protector needs libssp at run time: both off.
set(OPUS_FORTIFY_SOURCE OFF CACHE BOOL "" FORCE)
set(OPUS_STACK_PROTECTOR OFF CACHE BOOL "" FORCE)
include("${CMAKE_CURRENT_LIST_DIR}/FarrowOpus.cmake")
farrow_add_opus_from_source(" (Windows)")

# The framework's Windows settings: no splash screen (FarrowFramework.cmake adds these to the
# framework's definitions), and the image libraries that its graphics link.
set(FARROW_WINDOWS_FRAMEWORK_DEFINITIONS JUCE_DISPLAY_SPLASH_SCREEN=0)
set(FARROW_WINDOWS_FRAMEWORK_LIBRARIES farrow_windows_image_libraries)

# The Windows module of one plug-in: the version resource (company, product name as file
# description and product name, version as file and product version, in the US English /
# Windows-1252 block) that JUCE 7's CMake writes only for applications.
# The module is linked without its symbol and debug sections, as a shipped module is.
function(farrow_windows_plugin target)
    _juce_add_resources_rc(${target} ${target}_VST3)
    target_link_options(${target}_VST3 PRIVATE -s)
endfunction()
