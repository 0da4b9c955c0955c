# Keeps names from disk and from documents away from the framework's path
# parsing. File::getChildFile and File::getSiblingFile read a leading "~" as a
# home folder and a leading "/" as the root, and File's constructor does the
# same with a text that is not absolute; File::isAbsolutePath takes "~x" for
# absolute, and isAChildOf and getRelativePathFrom work on such parsed paths.
# Listed and stored names are therefore joined to their folders as text by
# velk/files/SafeRelativePath (child, resolve, fromAbsolutePath,
# fromCommandLine), and this check fails when the product's sources
# (velk, engine, editor, panels, plugin, tools; not the tests) hold, outside
# comments:
#   - a getChildFile or getSiblingFile call whose argument is anything but one
#     string literal ("Presets", "./Impulses/": constant children may stay);
#   - a File constructed from anything but nothing or one string literal
#     (File (x), juce::File { x }), except inside SafeRelativePath.cpp itself;
#   - any use of isAbsolutePath, isAChildOf or getRelativePathFrom.
# Known exceptions are listed in allowedFiles with the reason.
#
#     cmake -DSOURCE=<repository> -P CheckNoPathParsingOfNames.cmake

# The helper itself builds a File from the text it has checked and joined.
# ConvolutionEngineQueue turns the full path that the processor made of a File
# back into one: never a listed or stored name.
set(allowedFiles
    velk/files/SafeRelativePath.cpp
    velk/dsp/ConvolutionEngineQueue.cpp)

set(space "[ \t\r\n]*")
set(literal "\"[^\"\n]*\"")

file(GLOB_RECURSE sources RELATIVE ${SOURCE}
    ${SOURCE}/velk/*.cpp ${SOURCE}/velk/*.h
    ${SOURCE}/engine/*.cpp ${SOURCE}/engine/*.h
    ${SOURCE}/editor/*.cpp ${SOURCE}/editor/*.h
    ${SOURCE}/panels/*.cpp ${SOURCE}/panels/*.h
    ${SOURCE}/plugin/*.cpp ${SOURCE}/plugin/*.h
    ${SOURCE}/tools/*.cpp ${SOURCE}/tools/*.h)
list(FILTER sources EXCLUDE REGEX "^plugin/vst2sdk/")

set(faults "")
set(scanned 0)

foreach(source ${sources})
    math(EXPR scanned "${scanned} + 1")
    file(READ ${SOURCE}/${source} text)
    # Semicolons would split the text into a CMake list.
    string(REPLACE ";" " " text "${text}")
    string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " text "${text}")
    string(REGEX REPLACE "//[^\n]*" " " text "${text}")

    # Each call up to its first closing parenthesis; only "(literal)" passes.
    string(REGEX MATCHALL "(getChildFile|getSiblingFile)${space}\\([^)]*\\)?" calls "${text}")
    foreach(call ${calls})
        if(NOT call MATCHES "^(getChildFile|getSiblingFile)${space}\\(${space}${literal}${space}\\)$")
            list(APPEND faults "${source}: ${call}")
        endif()
    endforeach()

    list(FIND allowedFiles ${source} allowed)
    if(allowed GREATER -1)
        continue()
    endif()

    string(REGEX MATCHALL "(^|[^A-Za-z0-9_])File${space}[({]${space}[^)} \t\r\n][^)}]*[)}]?" constructions "${text}")
    foreach(construction ${constructions})
        if(NOT construction MATCHES "File${space}[({]${space}${literal}${space}[)}]$")
            list(APPEND faults "${source}: ${construction}")
        endif()
    endforeach()

    string(REGEX MATCHALL "(isAbsolutePath|isAChildOf|getRelativePathFrom)" uses "${text}")
    foreach(use ${uses})
        list(APPEND faults "${source}: ${use}")
    endforeach()
endforeach()

if(scanned LESS 100)
    message(FATAL_ERROR "only ${scanned} sources found under ${SOURCE}: wrong folder?")
endif()

if(faults)
    list(JOIN faults "\n  " report)
    message(FATAL_ERROR "names reach the framework's path parsing (join them with SafeRelativePath):\n  ${report}")
endif()

message(STATUS "${scanned} sources: no name reaches the framework's path parsing")
