# The framework for Windows builds (the plug-ins and tools/winhost): JUCE 7.0.5 from Debian's
# juce-modules-source, in the copy that scripts/build-windows.sh patches, whose CMake helper
# (juceaide) is the build machine's own program, and the image libraries that Debian's framework
# sources use instead of copies of their own (libpng, libjpeg-turbo, zlib), built for the target
# into FARROW_WINDOWS_PREFIX by scripts/build-windows.sh. Defines farrow_windows_image_libraries,
# which every target that links the framework's graphics links too.

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
    message(FATAL_ERROR "cmake/FarrowWindowsFramework.cmake is for the Windows build (scripts/build-windows.sh)")
endif()

set(FARROW_JUCE7_CONFIG_DIR "/usr/lib/x86_64-linux-gnu/cmake" CACHE PATH
    "Where JUCE 7.0.5's CMake configuration is (scripts/build-windows.sh: its patched copy)")

find_package(JUCE 7.0.5 EXACT CONFIG REQUIRED
    PATHS "${FARROW_JUCE7_CONFIG_DIR}" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
message(STATUS "Farrow (Windows): JUCE ${JUCE_VERSION} from ${JUCE_MODULES_DIR}")

find_library(FARROW_WIN_PNG NAMES png16 png REQUIRED)
find_library(FARROW_WIN_JPEG NAMES jpeg REQUIRED)
find_library(FARROW_WIN_ZLIB NAMES libz.a z REQUIRED)
find_path(FARROW_WIN_IMAGE_INCLUDES NAMES png.h jpeglib.h jpegint.h REQUIRED)
# jpeglib.h as the framework reads it (see build-windows.sh), ahead of the library's own.
find_path(FARROW_WIN_JPEG_SHIM NAMES jpeglib.h PATHS "${FARROW_WINDOWS_PREFIX}/shim"
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_library(farrow_windows_image_libraries INTERFACE)
target_include_directories(farrow_windows_image_libraries INTERFACE
    "${FARROW_WIN_JPEG_SHIM}" "${FARROW_WIN_IMAGE_INCLUDES}")
target_link_libraries(farrow_windows_image_libraries INTERFACE
    "${FARROW_WIN_PNG}" "${FARROW_WIN_JPEG}" "${FARROW_WIN_ZLIB}")

