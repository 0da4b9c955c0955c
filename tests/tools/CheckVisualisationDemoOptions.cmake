# Runs the visualisation demo inside an empty folder with options and a folder
# argument, and checks what each run printed, answered and left behind:
# --help prints the usage and writes nothing, an unknown option is refused
# with a non-zero exit and writes nothing, and a folder argument gets the six
# pictures.
#
#     cmake -DDEMO=<tool> -DWORK=<folder> -P CheckVisualisationDemoOptions.cmake

function(run_demo)
    file(REMOVE_RECURSE ${WORK})
    file(MAKE_DIRECTORY ${WORK})
    execute_process(COMMAND ${DEMO} ${ARGN} WORKING_DIRECTORY ${WORK}
        RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    file(GLOB_RECURSE left RELATIVE ${WORK} LIST_DIRECTORIES true ${WORK}/*)
    set(result "${result}" PARENT_SCOPE)
    set(out "${out}" PARENT_SCOPE)
    set(err "${err}" PARENT_SCOPE)
    set(left "${left}" PARENT_SCOPE)
endfunction()

foreach(option --help -h)
    run_demo(${option})
    if(NOT result EQUAL 0 OR NOT out MATCHES "^usage: kalvora_visualisation_demo")
        message(FATAL_ERROR "${option}: exit ${result}, printed '${out}' '${err}'")
    endif()
    if(left)
        message(FATAL_ERROR "${option} wrote: ${left}")
    endif()
endforeach()

foreach(arguments "--bogus" "pictures;--help-me" "one;two")
    run_demo(${arguments})
    if(result EQUAL 0 OR NOT result MATCHES "^[0-9]+$" OR NOT err MATCHES "usage: kalvora_visualisation_demo")
        message(FATAL_ERROR "'${arguments}': exit ${result}, printed '${out}' '${err}'")
    endif()
    if(left)
        message(FATAL_ERROR "'${arguments}' wrote: ${left}")
    endif()
endforeach()

run_demo(pictures)
file(GLOB pictures RELATIVE ${WORK}/pictures ${WORK}/pictures/*.png)
list(LENGTH pictures count)
if(NOT result EQUAL 0 OR NOT count EQUAL 6)
    message(FATAL_ERROR "a folder: exit ${result}, wrote ${count} pictures (${pictures}): ${err}")
endif()
file(REMOVE_RECURSE ${WORK})
