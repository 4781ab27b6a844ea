# cmake -DSOURCE_DIR=<src> -P CheckLayout.cmake
# The folders of src/ stand in the order of dependence: a file includes only
# headers of its own folder and of folders of an earlier rank. Folders of one
# rank (the three controls) do not include each other.
set(_ranks platform=0 data=1 engine=2 item=3 icons=4 hosting=5 panel=6 editor=6 preview=6 plugin=7)

foreach(entry IN LISTS _ranks)
    string(REPLACE "=" ";" pair ${entry})
    list(GET pair 0 folder)
    list(GET pair 1 rank)
    set(_rank_${folder} ${rank})
    file(GLOB headers RELATIVE ${SOURCE_DIR}/${folder} ${SOURCE_DIR}/${folder}/*.h)
    foreach(header IN LISTS headers)
        set(_home_${header} ${folder})
    endforeach()
endforeach()

set(_faults "")
foreach(entry IN LISTS _ranks)
    string(REPLACE "=" ";" pair ${entry})
    list(GET pair 0 folder)
    file(GLOB sources ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
    foreach(source IN LISTS sources)
        file(STRINGS ${source} includes REGEX "^#include \"[^\"]+\"")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
            if(NOT DEFINED _home_${header})
                continue() # generated, or of another project
            endif()
            set(home ${_home_${header}})
            if(NOT home STREQUAL folder AND NOT _rank_${home} LESS _rank_${folder})
                file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
                list(APPEND _faults "${name} includes ${home}/${header}")
            endif()
        endforeach()
    endforeach()
endforeach()

file(GLOB _folders LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
foreach(folder IN LISTS _folders)
    if(IS_DIRECTORY ${SOURCE_DIR}/${folder} AND NOT DEFINED _rank_${folder})
        list(APPEND _faults "src/${folder} has no place in the order (cmake/CheckLayout.cmake)")
    endif()
endforeach()

if(_faults)
    list(JOIN _faults "\n  " text)
    message(FATAL_ERROR "Includes against the order of the folders:\n  ${text}")
endif()
