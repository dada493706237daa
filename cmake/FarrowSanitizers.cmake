# Build kinds for proving the code sound (scripts/test.sh asan|tsan): FARROW_SANITIZER instruments
# everything compiled below the top folder, the framework and the codec included, so that a fault
# the project provokes inside them is caught there too.
#   address  AddressSanitizer with UndefinedBehaviorSanitizer (LeakSanitizer comes with it); with
#            clang also coverage instrumentation, which the fuzz targets (fuzz/) need.
#   thread   ThreadSanitizer.

set(FARROW_SANITIZER "" CACHE STRING "address, thread or empty")
if(FARROW_SANITIZER AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "Sanitizer builds use clang (scripts/build.sh asan|tsan sets it)")
endif()
set_property(CACHE FARROW_SANITIZER PROPERTY STRINGS "" address thread)

set(FARROW_FUZZ_TARGETS OFF)

if(FARROW_SANITIZER STREQUAL "address")
    set(_farrow_sanitize -fsanitize=address,undefined)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        add_compile_options(-fsanitize=fuzzer-no-link)
        set(FARROW_FUZZ_TARGETS ON)
    endif()
elseif(FARROW_SANITIZER STREQUAL "thread")
    set(_farrow_sanitize -fsanitize=thread)
elseif(NOT FARROW_SANITIZER STREQUAL "")
    message(FATAL_ERROR "FARROW_SANITIZER must be address, thread or empty, not '${FARROW_SANITIZER}'")
endif()

if(_farrow_sanitize)
    # Built as RelWithDebInfo (which the framework's flags leave alone) at -O1: fast enough to run
    # the whole suite; line tables are enough for readable reports and cost little to compile.
    foreach(_lang C CXX)
        set(CMAKE_${_lang}_FLAGS_RELWITHDEBINFO "-O1 -gline-tables-only -DNDEBUG" CACHE STRING "" FORCE)
    endforeach()
    add_compile_options(${_farrow_sanitize} -fno-omit-frame-pointer)
    add_link_options(${_farrow_sanitize})
    # The instrumented modules are large; the default linker takes minutes over each of them.
    find_program(FARROW_LLD ld.lld)
    if(FARROW_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
    message(STATUS "Farrow: sanitizer build (${FARROW_SANITIZER})")
endif()
