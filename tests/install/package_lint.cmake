# Makes the Debian packages of the build in a scratch folder, as
# `cpack --config build/CPackConfig.cmake` makes them, and runs lintian on
# them: a tag of the refused list fails the test. Beside lintian's view, the
# files that a Linux user meets (manual pages, completions, the menu entry and
# its icon, the demo's examples) must be in the packages.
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

# --- lintian ---------------------------------------------------------------
execute_process(COMMAND ${LINTIAN} --fail-on none --tag-display-limit 0 ${packages}
    RESULT_VARIABLE result OUTPUT_VARIABLE tags ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "lintian failed (${result}):\n${errors}")
endif()
message(STATUS "lintian:\n${tags}")
set(refused no-manual-page)
foreach(tag IN LISTS refused)
    string(REGEX MATCHALL "[^\n]*: ${tag}( [^\n]*)?" found "${tags}")
    if(found)
        list(JOIN found "\n" found)
        message(FATAL_ERROR "lintian reports what the packages must not carry:\n${found}")
    endif()
endforeach()

# --- what a Linux user meets ------------------------------------------------
set(contents "")
foreach(package IN LISTS packages)
    execute_process(COMMAND ${DPKG_DEB} --contents ${package} OUTPUT_VARIABLE listing RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "dpkg-deb cannot read ${package}")
    endif()
    string(APPEND contents "${listing}")
endforeach()
set(wanted usr/share/applications/qav-host.desktop usr/share/icons/hicolor/32x32/apps/qav-host.png
    usr/share/doc/qav/examples/demo.ini usr/share/doc/qav/examples/demo.script)
foreach(program qav-host qav-rules qav-rules-survey qav-rules-export qav-rules-import qav-iconsheet qav-web)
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
