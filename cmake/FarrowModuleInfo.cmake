# moduleinfo.json for a plug-in bundle: the file in <bundle>/Contents/Resources/ from which a
# host learns the module's classes without loading it.
#
# The framework's helper that writes it loads the plug-in, and a loaded plug-in starts its
# network thread and broadcasts at once. So the helper runs only with the network cut off
# (cmake/without-network.sh: `unshare -n` as root, `unshare -rn` otherwise). Where neither works
# on the build machine, configuring says so and the bundles go without the file.

set(FARROW_WITHOUT_NETWORK "${CMAKE_CURRENT_LIST_DIR}/without-network.sh")

# Whether a command can be run with the network cut off here; decided once per configure run.
function(_farrow_check_network_cut_off)
    get_property(checked GLOBAL PROPERTY FARROW_NETWORK_CUT_OFF_CHECKED)
    if(checked)
        return()
    endif()
    execute_process(COMMAND "${FARROW_WITHOUT_NETWORK}" true
        RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
    if(result EQUAL 0)
        set_property(GLOBAL PROPERTY FARROW_NETWORK_CUT_OFF TRUE)
    else()
        string(STRIP "${error}" error)
        message(WARNING "The bundles go without moduleinfo.json: writing it loads the plug-in, "
            "which is done only with the network cut off, and neither `unshare -n` (as root) nor "
            "`unshare -rn` works on this machine (${error}).")
        set_property(GLOBAL PROPERTY FARROW_NETWORK_CUT_OFF FALSE)
    endif()
    set_property(GLOBAL PROPERTY FARROW_NETWORK_CUT_OFF_CHECKED TRUE)
endfunction()

# Writes moduleinfo.json into the bundle of a plug-in made with juce_add_plugin (which must have
# VST3_AUTO_MANIFEST FALSE: the framework's own step would load the plug-in unguarded), each
# time its module is linked.
function(farrow_add_module_info shared_code_target)
    # A cross build's helper is a program of the target machine, which this one cannot run.
    if(CMAKE_CROSSCOMPILING)
        return()
    endif()
    _farrow_check_network_cut_off()
    get_property(can_cut_off GLOBAL PROPERTY FARROW_NETWORK_CUT_OFF)
    if(NOT can_cut_off)
        return()
    endif()

    set(module_target ${shared_code_target}_VST3)
    get_target_property(bundle ${module_target} JUCE_PLUGIN_ARTEFACT_FILE)
    get_target_property(version ${shared_code_target} JUCE_VERSION)
    if(NOT bundle OR NOT version)
        message(FATAL_ERROR "farrow_add_module_info: ${shared_code_target} is not a VST3 plug-in target")
    endif()

    # The framework's helper program (target juce_vst3_helper), built once for all plug-ins.
    _juce_add_vst3_manifest_helper_target()
    add_dependencies(${module_target} juce_vst3_helper)

    # In the sanitizer build kinds the helper and the module are instrumented: they run with
    # the test suite's runtime options and suppressions.
    set(environment)
    if(FARROW_SANITIZER)
        set(environment bash -c "source \"$1\" && shift && exec \"$@\"" farrow-sanitized
            "${CMAKE_SOURCE_DIR}/scripts/sanitizer-env.sh")
    endif()

    # Runs after the framework's own step that removes a stale file.
    set(resources "${bundle}/Contents/Resources")
    add_custom_command(TARGET ${module_target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory "${resources}"
        COMMAND ${environment} "${FARROW_WITHOUT_NETWORK}" "$<TARGET_FILE:juce_vst3_helper>"
            -create -version "${version}" -path "${bundle}" -output "${resources}/moduleinfo.json"
        COMMENT "Writing moduleinfo.json of ${shared_code_target}, with the network cut off"
        VERBATIM)
endfunction()
