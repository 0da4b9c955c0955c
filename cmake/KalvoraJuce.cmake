# JUCE's modules are header-plus-source "interface" libraries: every target that
# links them compiles them again. We compile them once into static libraries and
# hand their include paths and definitions on to everything that links them.

set(KALVORA_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1)

function(kalvora_add_juce_library name)
    cmake_parse_arguments(ARG "" "" "MODULES;DEFINITIONS;INCLUDES" ${ARGN})
    add_library(${name} STATIC)
    target_link_libraries(${name}
        PRIVATE ${ARG_MODULES}
        PUBLIC juce::juce_recommended_config_flags PkgConfig::JUCE_SYSTEM_LIBS)
    target_compile_definitions(${name} PUBLIC ${KALVORA_JUCE_DEFINITIONS} ${ARG_DEFINITIONS})
    if(ARG_INCLUDES)
        target_include_directories(${name} PUBLIC ${ARG_INCLUDES})
    endif()
    # Re-export what the modules give their users (include paths and the
    # JUCE_MODULE_AVAILABLE_* flags) without re-exporting their sources.
    target_include_directories(${name} INTERFACE
        $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} INTERFACE
        $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
    set_target_properties(${name} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    # JUCE's own sources warn plenty under GCC 12; those are not ours to fix.
    target_compile_options(${name} PRIVATE -w)
endfunction()

# Everything the plug-in, the host tool, the tests and the benchmarks need,
# compiled once: the GUI modules alone are most of JUCE's compile time.
kalvora_add_juce_library(kalvora_juce
    MODULES
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_dsp
        juce::juce_opengl
        juce::juce_gui_extra)

# VST3 and VST2 hosting for the console host. All of JUCE's hosting code lives
# in the audio_processors unit, so only that unit is compiled with it; the
# definitions and the include path stay off everything that links the library,
# so the deliverables' VST2 client still reads plugin/vst2sdk while the hosting
# code reads the host-side speaker-arrangement shim (tools/vst2host). Targets
# that host plug-ins add KALVORA_JUCE_HOSTING_DEFINITIONS to their own.
set(KALVORA_JUCE_HOSTING_DEFINITIONS JUCE_PLUGINHOST_VST3=1 JUCE_PLUGINHOST_VST=1)
get_target_property(KALVORA_JUCE_PROCESSORS_SOURCES juce::juce_audio_processors INTERFACE_SOURCES)
list(FILTER KALVORA_JUCE_PROCESSORS_SOURCES INCLUDE REGEX "/juce_audio_processors\\.cpp$")
set_source_files_properties(${KALVORA_JUCE_PROCESSORS_SOURCES} PROPERTIES
    COMPILE_DEFINITIONS "${KALVORA_JUCE_HOSTING_DEFINITIONS}"
    INCLUDE_DIRECTORIES ${CMAKE_CURRENT_SOURCE_DIR}/tools/vst2host)
