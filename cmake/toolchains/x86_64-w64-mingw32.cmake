# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers (the posix threading variant:
# the win32 one lacks std::mutex and std::thread).
#
# Libraries are looked up only in the MinGW sysroot and in the folders listed in
# FARROW_WINDOWS_PREFIX (where scripts/build-windows.sh installs the target libraries it builds);
# programs come from the build machine.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_farrow_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_farrow_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_farrow_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_farrow_triple}-windres)
set(CMAKE_AR ${_farrow_triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_farrow_triple}-ranlib CACHE FILEPATH "")

# The prefix reaches try_compile projects too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES FARROW_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${_farrow_triple} ${FARROW_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything the compiler brings (libgcc, libstdc++, winpthread) is linked in: a module that
# needs the MinGW run-time DLLs beside it fails to load in a host that does not ship them.
foreach(_farrow_kind EXE SHARED MODULE)
    set(CMAKE_${_farrow_kind}_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
endforeach()
