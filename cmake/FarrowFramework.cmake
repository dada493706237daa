# The framework's modules, compiled once for the whole build.
#
# The framework's modules are interface libraries that hand their source files to every target
# that links them, so each plug-in, test and tool would compile its own copy. Here the sources of
# the modules that the plug-ins need are compiled once, into farrow_framework, and taken off the
# modules; the core library, both plug-in shells and every test link that one copy. The plug-in
# client module is among them, so the framework is compiled as plug-in code, as it would be
# inside each plug-in. farrow_compile_framework_modules lets a tool that needs other settings
# (the headless host hosts plug-ins) compile a copy of its own from the saved sources.

set(FARROW_FRAMEWORK_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_REPORT_APP_USAGE=0)

# Every framework module that the given targets reach through their link interfaces.
function(_farrow_framework_closure out_var)
    set(pending ${ARGN})
    set(seen)
    while(pending)
        list(POP_FRONT pending item)
        string(REGEX REPLACE "^juce::" "" name "${item}")
        if(NOT name MATCHES "^juce_[a-z0-9_]+$" OR NOT TARGET ${name} OR name IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${name})
        get_target_property(links ${name} INTERFACE_LINK_LIBRARIES)
        if(links)
            list(APPEND pending ${links})
        endif()
    endwhile()
    set(${out_var} ${seen} PARENT_SCOPE)
endfunction()

# Saves and removes the module sources of every framework module the build knows, so that linking
# a module no longer compiles it.
function(_farrow_take_framework_sources)
    get_property(modules GLOBAL PROPERTY _juce_module_names)
    foreach(module IN LISTS modules)
        if(NOT TARGET ${module})
            continue()
        endif()
        get_target_property(sources ${module} INTERFACE_SOURCES)
        if(NOT sources)
            set(sources "")
        endif()
        set_property(GLOBAL PROPERTY FARROW_FRAMEWORK_SOURCES_${module} "${sources}")
        set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES "")
    endforeach()
endfunction()

# Adds to target the saved sources of the given modules and of every module they depend on.
function(farrow_compile_framework_modules target)
    _farrow_framework_closure(modules ${ARGN})
    foreach(module IN LISTS modules)
        get_property(sources GLOBAL PROPERTY FARROW_FRAMEWORK_SOURCES_${module})
        target_sources(${target} PRIVATE ${sources})
    endforeach()
endfunction()

_farrow_take_framework_sources()

# What goes into a plug-in module keeps its symbols to itself, as the framework does for the code
# of its own plug-in targets: a host that loads both plug-ins (and has a framework of its own)
# must never have one module's calls land in another module's copy.
function(farrow_hide_symbols)
    foreach(target IN LISTS ARGN)
        set_target_properties(${target} PROPERTIES
            VISIBILITY_INLINES_HIDDEN TRUE
            C_VISIBILITY_PRESET hidden
            CXX_VISIBILITY_PRESET hidden)
    endforeach()
endfunction()

add_library(farrow_framework STATIC)
farrow_compile_framework_modules(farrow_framework
    juce_audio_plugin_client juce_audio_processors juce_gui_basics)
target_compile_definitions(farrow_framework PUBLIC ${FARROW_FRAMEWORK_DEFINITIONS}
                                                  ${FARROW_WINDOWS_FRAMEWORK_DEFINITIONS})
farrow_hide_symbols(farrow_framework)
target_link_libraries(farrow_framework
    PUBLIC
        juce::juce_audio_plugin_client
        juce::juce_audio_processors
        juce::juce_gui_basics
        juce::juce_recommended_config_flags)

# Debian's framework sources use the system's image libraries instead of bundled copies; the
# framework hands them to the targets it makes itself, so a library of its code has to as well.
if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_link_libraries(farrow_framework PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()
target_link_libraries(farrow_framework PUBLIC ${FARROW_WINDOWS_FRAMEWORK_LIBRARIES})
