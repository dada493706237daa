# libopus 1.5.2 from the source package that scripts/setup-deps.sh unpacks into .deps/, built as
# a static library with its symbols hidden (it goes into both plug-in modules, each keeping its
# copy to itself), and the target farrow_opus that links it. Both the Linux and the Windows
# build use it; the Windows build first turns off what MinGW lacks.
function(farrow_add_opus_from_source build_label)
    set(opus_dir "${FARROW_DEPS_DIR}/opus-1.5.2")
    if(NOT EXISTS "${opus_dir}/CMakeLists.txt")
        message(FATAL_ERROR "libopus 1.5.2 not found: run scripts/setup-deps.sh first")
    endif()
    message(STATUS "Farrow${build_label}: libopus 1.5.2 from ${opus_dir}")
    set(OPUS_BUILD_SHARED_LIBRARY OFF CACHE BOOL "" FORCE)
    set(OPUS_BUILD_TESTING OFF CACHE BOOL "" FORCE)
    set(OPUS_BUILD_PROGRAMS OFF CACHE BOOL "" FORCE)
    set(OPUS_INSTALL_PKG_CONFIG_MODULE OFF CACHE BOOL "" FORCE)
    set(OPUS_INSTALL_CMAKE_CONFIG_MODULE OFF CACHE BOOL "" FORCE)
    set(OPUS_DRED OFF CACHE BOOL "" FORCE)
    set(OPUS_OSCE OFF CACHE BOOL "" FORCE)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    add_subdirectory("${opus_dir}" "${CMAKE_BINARY_DIR}/opus" EXCLUDE_FROM_ALL)
    set_target_properties(opus PROPERTIES C_VISIBILITY_PRESET hidden)
    add_library(farrow_opus INTERFACE)
    target_link_libraries(farrow_opus INTERFACE opus)
endfunction()
