# cmake -DROOT=<checkout> -P CheckLayout.cmake
# Every include of the project's own headers names its folder below one root:
# src/ for the libraries ("data/Connection.h"), the build's src/ for the
# generated headers ("generated/qav_version.h"), apps/ for the programs
# ("qav-web/RequestRouter.h"), tests/ for the tests ("support/TestDatabase.h");
# bench/ and fuzz/ include their own few headers by name. An include that
# none of these places is a fault, wherever it stands.
#
# The folders of src/ stand in the order of dependence: a file includes only
# headers of its own folder and of folders of an earlier rank. Folders of one
# rank (the three controls) do not include each other, and nothing of src/
# includes from apps/ or tests/. In apps/, the programs include the shared
# connection folder and never each other. The tests of a part (tests/<folder>
# for a folder of src/) include nothing of a later rank, so that the engine's
# tests, say, stay without widgets.
cmake_minimum_required(VERSION 3.25)
set(_ranks platform=0 data=1 engine=2 item=3 icons=4 hosting=5 panel=6 editor=6 preview=6 plugin=7)
# What the build makes: the export and version headers and the icon table.
set(_generated generated/qav_export.h generated/qavcore_export.h generated/qavdetail_export.h
    generated/qav_version.h icons/IconTable.inc)
set(_shared_app_folders connection)

foreach(entry IN LISTS _ranks)
    string(REPLACE "=" ";" pair ${entry})
    list(GET pair 0 folder)
    list(GET pair 1 rank)
    set(_rank_${folder} ${rank})
endforeach()

set(_faults "")

# The quoted includes of `source`, in `out`; Qt's generated .moc files left out.
function(_includes_of source out)
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"]+\"")
    set(result "")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" header "${line}")
        if(NOT header MATCHES "\\.moc$")
            list(APPEND result ${header})
        endif()
    endforeach()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# Where `header` lives: "src", "generated", "apps", "tests" or "own" (beside
# `source`, for bench/ and fuzz/ only), in `out`; empty when nowhere.
function(_place_of source header own_allowed out)
    set(place "")
    get_filename_component(first ${header} DIRECTORY)
    if(header IN_LIST _generated)
        set(place generated)
    elseif(first AND EXISTS ${ROOT}/src/${header} AND NOT IS_DIRECTORY ${ROOT}/src/${header})
        set(place src)
    elseif(first AND EXISTS ${ROOT}/apps/${header} AND NOT IS_DIRECTORY ${ROOT}/apps/${header})
        set(place apps)
    elseif(first AND EXISTS ${ROOT}/tests/${header} AND NOT IS_DIRECTORY ${ROOT}/tests/${header})
        set(place tests)
    elseif(own_allowed AND NOT first)
        get_filename_component(dir ${source} DIRECTORY)
        if(EXISTS ${dir}/${header})
            set(place own)
        endif()
    endif()
    set(${out} ${place} PARENT_SCOPE)
endfunction()

# The first folder of a path below a root ("data" of "data/Connection.h").
function(_top_of path out)
    string(REGEX REPLACE "/.*" "" top "${path}")
    set(${out} ${top} PARENT_SCOPE)
endfunction()

# src/: every include placed in src/ or generated, and in the order.
file(GLOB_RECURSE _sources RELATIVE ${ROOT} ${ROOT}/src/*.h ${ROOT}/src/*.cpp)
foreach(name IN LISTS _sources)
    string(REGEX REPLACE "^src/([^/]+)/.*" "\\1" folder ${name})
    _includes_of(${ROOT}/${name} includes)
    foreach(header IN LISTS includes)
        _place_of(${ROOT}/${name} ${header} FALSE place)
        _top_of(${header} home)
        if(place STREQUAL "generated")
            continue()
        elseif(NOT place STREQUAL "src")
            list(APPEND _faults "${name} includes \"${header}\", which is no header of src/ (name its folder)")
        elseif(NOT home STREQUAL folder AND NOT _rank_${home} LESS _rank_${folder})
            list(APPEND _faults "${name} includes ${header}")
        endif()
    endforeach()
endforeach()

# apps/: the libraries, the build's headers, the shared folder, one's own.
file(GLOB_RECURSE _sources RELATIVE ${ROOT} ${ROOT}/apps/*.h ${ROOT}/apps/*.cpp)
foreach(name IN LISTS _sources)
    string(REGEX REPLACE "^apps/([^/]+)/.*" "\\1" folder ${name})
    _includes_of(${ROOT}/${name} includes)
    foreach(header IN LISTS includes)
        _place_of(${ROOT}/${name} ${header} FALSE place)
        _top_of(${header} home)
        if(place STREQUAL "src" OR place STREQUAL "generated")
            continue()
        elseif(NOT place STREQUAL "apps")
            list(APPEND _faults "${name} includes \"${header}\", which is no header of src/ or apps/ (name its folder)")
        elseif(NOT home STREQUAL folder AND (folder IN_LIST _shared_app_folders OR NOT home IN_LIST _shared_app_folders))
            list(APPEND _faults "${name} includes apps/${header}")
        endif()
    endforeach()
endforeach()

# tests/, bench/, fuzz/: anything placed; a part's tests keep to its rank.
file(GLOB_RECURSE _sources RELATIVE ${ROOT} ${ROOT}/tests/*.h ${ROOT}/tests/*.cpp ${ROOT}/bench/*.h
    ${ROOT}/bench/*.cpp ${ROOT}/fuzz/*.h ${ROOT}/fuzz/*.cpp)
foreach(name IN LISTS _sources)
    string(REGEX REPLACE "^([^/]+)/([^/]+)/.*" "\\2" folder ${name})
    set(own_allowed FALSE)
    if(name MATCHES "^(bench|fuzz)/")
        set(own_allowed TRUE)
    endif()
    _includes_of(${ROOT}/${name} includes)
    foreach(header IN LISTS includes)
        _place_of(${ROOT}/${name} ${header} ${own_allowed} place)
        _top_of(${header} home)
        if(NOT place)
            list(APPEND _faults "${name} includes \"${header}\", which is placed nowhere (name its folder)")
        elseif(name MATCHES "^tests/" AND place STREQUAL "src" AND DEFINED _rank_${folder}
               AND _rank_${home} GREATER _rank_${folder})
            list(APPEND _faults "${name} includes ${header}")
        endif()
    endforeach()
endforeach()

file(GLOB _folders LIST_DIRECTORIES true RELATIVE ${ROOT}/src ${ROOT}/src/*)
foreach(folder IN LISTS _folders)
    if(IS_DIRECTORY ${ROOT}/src/${folder} AND NOT DEFINED _rank_${folder})
        list(APPEND _faults "src/${folder} has no place in the order (cmake/CheckLayout.cmake)")
    endif()
endforeach()

if(_faults)
    list(JOIN _faults "\n  " text)
    message(FATAL_ERROR "Includes against the layout:\n  ${text}")
endif()
