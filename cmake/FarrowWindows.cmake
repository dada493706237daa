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

# The version resource of a Windows module: the numbers that installers and the file's
# properties read (file and product version, the project's version in four parts, 0.1.0 ->
# 0.1.0.0; file type DLL) and, in the US English / Windows-1252 block, the company, the product
# name as file description and product name, and the version as file and product version. JUCE 7's
# CMake writes such a resource only for applications, and its writer gives only the file version,
# leaving the product version at 0.0.0.0 and the file type unknown.
function(_farrow_windows_version_resource target output)
    get_target_property(version ${target} JUCE_VERSION)
    get_target_property(company ${target} JUCE_COMPANY_NAME)
    get_target_property(product ${target} JUCE_PRODUCT_NAME)
    if(NOT version MATCHES "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?$")
        message(FATAL_ERROR "${target}: version '${version}' is not one to four numbers separated by dots")
    endif()
    string(REPLACE "." ";" parts "${version}")
    foreach(part IN LISTS parts)
        if(part GREATER 65535)
            message(FATAL_ERROR "${target}: a part of version '${version}' exceeds 65535")
        endif()
    endforeach()
    list(LENGTH parts count)
    while(count LESS 4)
        list(APPEND parts 0)
        math(EXPR count "${count} + 1")
    endwhile()
    list(JOIN parts "," numbers)
    # In a resource script's string a quote is written twice.
    string(REPLACE "\"" "\"\"" company "${company}")
    string(REPLACE "\"" "\"\"" product "${product}")

    file(CONFIGURE OUTPUT "${output}" @ONLY CONTENT [=[
#pragma code_page(65001)
#include <winresrc.h>

VS_VERSION_INFO VERSIONINFO
FILEVERSION     @numbers@
PRODUCTVERSION  @numbers@
FILEFLAGSMASK   VS_FFI_FILEFLAGSMASK
FILEFLAGS       0
FILEOS          VOS_NT_WINDOWS32
FILETYPE        VFT_DLL
FILESUBTYPE     VFT2_UNKNOWN
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904E4"
    BEGIN
      VALUE "CompanyName", "@company@\0"
      VALUE "FileDescription", "@product@\0"
      VALUE "FileVersion", "@version@\0"
      VALUE "ProductName", "@product@\0"
      VALUE "ProductVersion", "@version@\0"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x409, 1252
  END
END
]=])
endfunction()

# What only the Windows module of one plug-in has: its version resource. The module is linked
# without its symbol and debug sections, as a shipped module is.
function(farrow_windows_plugin target)
    set(resource "${CMAKE_CURRENT_BINARY_DIR}/${target}_artefacts/VersionResource.rc")
    _farrow_windows_version_resource(${target} "${resource}")
    target_sources(${target}_VST3 PRIVATE "${resource}")
    target_link_options(${target}_VST3 PRIVATE -s)
endfunction()
