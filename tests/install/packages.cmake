# Makes the Debian packages of the build in a scratch folder, as
# `cpack --config build/CPackConfig.cmake` makes them, and checks them:
# - how they are split: each shared library with a soname alone in a package
#   named after it (Debian's libNAME<major>), qav-web needing that library
#   and not the desktop's package;
# - the files that a Linux user meets (manual pages, completions, the menu
#   entry and its icon, the demo's examples) are in them;
# - lintian, whose whole output is printed, finds no error and no tag of the
#   refused list.
# -DBUILD_DIR=... -DWORK_DIR=... -DCPACK=... -DLINTIAN=... -DDPKG_DEB=...
file(REMOVE_RECURSE ${WORK_DIR})
if(NOT EXISTS "${LINTIAN}")
    message(FATAL_ERROR "lintian is missing (./run installs it)")
endif()
execute_process(COMMAND ${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(GLOB packages ${WORK_DIR}/*.deb)
if(NOT result EQUAL 0 OR NOT packages)
    message(FATAL_ERROR "cpack made no packages (${result}):\n${output}")
endif()

function(control package field out)
    execute_process(COMMAND ${DPKG_DEB} --field ${package} ${field} OUTPUT_VARIABLE value
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

# --- the split ----------------------------------------------------------------
set(names "")
set(contents "")
foreach(package IN LISTS packages)
    control(${package} Package name)
    list(APPEND names ${name})
    control(${package} Depends depends)
    set(depends_of_${name} "${depends}")
    execute_process(COMMAND ${DPKG_DEB} --contents ${package} OUTPUT_VARIABLE listing RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "dpkg-deb cannot read ${package}")
    endif()
    string(APPEND contents "${listing}")
    # The versioned libraries of the library folder (a plug-in has no soname).
    string(REGEX MATCHALL "\\./usr/lib/[^ \n]*lib[A-Za-z0-9_]+\\.so\\.[0-9]+ " libraries "${listing}")
    list(LENGTH libraries count)
    foreach(library IN LISTS libraries)
        string(STRIP "${library}" library)
        get_filename_component(soname ${library} NAME)
        string(REGEX REPLACE "^(lib.*)\\.so\\.([0-9]+)$" "\\1\\2" expected ${soname})
        string(TOLOWER ${expected} expected)
        if(NOT name STREQUAL expected OR NOT count EQUAL 1)
            message(FATAL_ERROR "${name} holds ${soname} (of ${count} libraries): it belongs alone in ${expected}")
        endif()
    endforeach()
endforeach()
list(SORT names)
if(NOT names STREQUAL "libqavcore2;libqavdetail2;qav;qav-dev;qav-web")
    message(FATAL_ERROR "cpack made the packages ${names}")
endif()
if(NOT depends_of_qav-web MATCHES "(^|, )libqavcore2 \\(= " OR depends_of_qav-web MATCHES "(^|, )qav( |,|$)")
    message(FATAL_ERROR "qav-web depends on \"${depends_of_qav-web}\": libqavcore2 and not qav expected")
endif()
if(NOT depends_of_qav MATCHES "libqavcore2 \\(= " OR NOT depends_of_qav MATCHES "libqavdetail2 \\(= ")
    message(FATAL_ERROR "qav depends on \"${depends_of_qav}\": both libraries expected")
endif()

# --- what a Linux user meets ------------------------------------------------
set(wanted usr/share/applications/qav-host.desktop usr/share/icons/hicolor/32x32/apps/qav-host.png
    usr/share/doc/qav/examples/demo.ini usr/share/doc/qav/examples/demo.script usr/share/doc/qav-web/web.md)
foreach(program qav-host qav-rules qav-rules-survey qav-rules-export qav-rules-import qav-rules-impact qav-iconsheet
    qav-web)
    list(APPEND wanted usr/share/man/man1/${program}.1.gz)
endforeach()
foreach(program qav-host qav-rules qav-iconsheet qav-web)
    list(APPEND wanted usr/share/bash-completion/completions/${program})
endforeach()
foreach(path IN LISTS wanted)
    string(FIND "${contents}" " ./${path}" at)
    if(at LESS 0)
        message(FATAL_ERROR "no package holds /${path}")
    endif()
endforeach()

# --- lintian ---------------------------------------------------------------
execute_process(COMMAND ${LINTIAN} --fail-on none --tag-display-limit 0 ${packages}
    RESULT_VARIABLE result OUTPUT_VARIABLE tags ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "lintian failed (${result}):\n${errors}")
endif()
message(STATUS "lintian:\n${tags}")
string(REGEX MATCHALL "(^|\n)E: [^\n]*" found "${tags}")
set(refused no-manual-page package-name-doesnt-match-sonames)
foreach(tag IN LISTS refused)
    string(REGEX MATCHALL "[^\n]*: ${tag}( [^\n]*)?" more "${tags}")
    list(APPEND found ${more})
endforeach()
if(found)
    list(JOIN found "\n" found)
    message(FATAL_ERROR "lintian reports what the packages must not carry:\n${found}")
endif()
