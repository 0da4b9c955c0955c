# Runs the panel gallery once into a fresh folder and checks what it wrote: at
# least one file, every file it names is a non-empty PNG image whose width is
# the one in its name (429 or 858), and each panel comes for both halves at both widths.
#
#     cmake -DGALLERY=<tool> -DOUTPUT=<folder> -P CheckPanelGallery.cmake

file(REMOVE_RECURSE ${OUTPUT})
execute_process(COMMAND ${GALLERY} ${OUTPUT}
    RESULT_VARIABLE result OUTPUT_VARIABLE written ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the gallery failed (${result}): ${errors}")
endif()

string(STRIP "${written}" written)
string(REPLACE "\n" ";" written "${written}")
list(LENGTH written count)
if(count EQUAL 0)
    message(FATAL_ERROR "the gallery wrote no file")
endif()

foreach(png IN LISTS written)
    if(NOT EXISTS ${png})
        message(FATAL_ERROR "${png} is missing")
    endif()
    file(SIZE ${png} size)
    if(size EQUAL 0)
        message(FATAL_ERROR "${png} is empty")
    endif()

    file(READ ${png} signature LIMIT 8 HEX)
    if(NOT signature STREQUAL "89504e470d0a1a0a")
        message(FATAL_ERROR "${png} is not a PNG image")
    endif()

    # The width is the first field of the IHDR chunk, big-endian, at byte 16.
    file(READ ${png} width LIMIT 4 OFFSET 16 HEX)
    if(png MATCHES "_429\\.png$")
        set(expected 000001ad)
        string(REGEX REPLACE "_429\\.png$" "_858.png" partner ${png})
    elseif(png MATCHES "_858\\.png$")
        set(expected 0000035a)
        string(REGEX REPLACE "_858\\.png$" "_429.png" partner ${png})
    else()
        message(FATAL_ERROR "${png} names no width")
    endif()
    if(NOT width STREQUAL expected)
        message(FATAL_ERROR "${png} is 0x${width} pixels wide")
    endif()
    if(png MATCHES "_Attack_")
        string(REPLACE "_Attack_" "_Sustain_" otherHalf ${png})
    elseif(png MATCHES "_Sustain_")
        string(REPLACE "_Sustain_" "_Attack_" otherHalf ${png})
    else()
        message(FATAL_ERROR "${png} names no half")
    endif()
    foreach(other IN ITEMS ${partner} ${otherHalf})
        list(FIND written ${other} found)
        if(found EQUAL -1)
            message(FATAL_ERROR "${png} has no counterpart ${other}")
        endif()
    endforeach()
endforeach()

message(STATUS "${count} panel images checked")
