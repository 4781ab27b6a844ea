# qav-web is what the install component Web (the Debian package qav-web)
# holds, at the path that the guide's systemd unit starts.
# -DBUILD_DIR=... -DWORK_DIR=... -DGUIDE=.../docs/web.md -DPACKAGED=/usr/bin/qav-web
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --component Web --prefix ${WORK_DIR}/root/usr
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT EXISTS ${WORK_DIR}/root${PACKAGED})
    message(FATAL_ERROR "the component Web does not install ${PACKAGED} (${result}):\n${output}")
endif()
file(STRINGS ${GUIDE} starts REGEX "^ExecStart=")
if(NOT starts)
    message(FATAL_ERROR "${GUIDE} shows no systemd unit")
endif()
foreach(start IN LISTS starts)
    if(NOT start MATCHES "^ExecStart=${PACKAGED} ")
        message(FATAL_ERROR "${GUIDE}: \"${start}\" does not start the packaged ${PACKAGED}")
    endif()
endforeach()
