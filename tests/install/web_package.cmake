# The install component Web (the Debian package qav-web) holds qav-web and
# its systemd unit qav-web@.service; the unit starts the packaged program,
# names a guide that the package holds and the user that the package's
# postinst makes, parses without a fault, and its sandbox leaves an exposure
# of at most 2.0 ("OK") by systemd-analyze security. The guide shows the
# packaged unit's ExecStart.
# -DBUILD_DIR=... -DWORK_DIR=... -DGUIDE=.../docs/web.md -DPACKAGED=/usr/bin/qav-web -DPOSTINST=...
file(REMOVE_RECURSE ${WORK_DIR})
set(root ${WORK_DIR}/root)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --component Web --prefix ${root}/usr
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT EXISTS ${root}${PACKAGED})
    message(FATAL_ERROR "the component Web does not install ${PACKAGED} (${result}):\n${output}")
endif()
set(unit ${root}/usr/lib/systemd/system/qav-web@.service)
if(NOT EXISTS ${unit})
    message(FATAL_ERROR "the component Web does not install /usr/lib/systemd/system/qav-web@.service")
endif()

function(unit_value key out)
    file(STRINGS ${unit} lines REGEX "^${key}=")
    list(LENGTH lines count)
    if(NOT count EQUAL 1)
        message(FATAL_ERROR "qav-web@.service: ${count} lines ${key}= (one expected)")
    endif()
    string(REGEX REPLACE "^${key}=" "" value "${lines}")
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

unit_value(ExecStart start)
if(NOT start STREQUAL "${PACKAGED} --settings /etc/qav/web-%i.ini")
    message(FATAL_ERROR "qav-web@.service: \"ExecStart=${start}\" does not start the packaged ${PACKAGED}")
endif()
unit_value(Type type)
if(NOT type STREQUAL "notify")
    message(FATAL_ERROR "qav-web@.service: Type=${type}, not notify")
endif()
unit_value(Documentation documentation)
string(REGEX REPLACE "^file:" "" guide_path "${documentation}")
if(NOT EXISTS ${root}${guide_path})
    message(FATAL_ERROR "qav-web@.service: Documentation=${documentation} is not in the package")
endif()
unit_value(User user)
file(STRINGS ${POSTINST} makes_user REGEX "adduser --system .* ${user}$")
if(NOT makes_user)
    message(FATAL_ERROR "qav-web@.service runs as ${user}, which ${POSTINST} does not make")
endif()

file(STRINGS ${GUIDE} starts REGEX "^ExecStart=")
foreach(start IN LISTS starts)
    if(NOT start MATCHES "^ExecStart=${PACKAGED} ")
        message(FATAL_ERROR "${GUIDE}: \"${start}\" does not start the packaged ${PACKAGED}")
    endif()
endforeach()

find_program(SYSTEMD_ANALYZE systemd-analyze)
if(NOT SYSTEMD_ANALYZE)
    message(WARNING "systemd-analyze is missing: the unit's syntax and exposure are not checked")
    return()
endif()
# Without a running systemd: --offline reads the file alone, --root the
# package's tree. Messages about the machine's own units and programs
# (sysinit.target, /bin/kill outside the tree) are not the unit's faults.
execute_process(COMMAND ${SYSTEMD_ANALYZE} verify --root=${root} ${unit}
    OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(output MATCHES "Unknown |Failed to parse|[Ii]nvalid|ignoring")
    message(FATAL_ERROR "systemd-analyze verify finds faults in qav-web@.service:\n${output}")
endif()
execute_process(COMMAND ${SYSTEMD_ANALYZE} security --offline=yes --no-pager ${unit}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REGEX MATCH "Overall exposure level for [^:]*: ([0-9.]+) ([A-Z]+)" overall "${output}")
if(NOT overall)
    message(FATAL_ERROR "systemd-analyze security --offline=yes gives no exposure (${result}):\n${output}")
endif()
message(STATUS "${overall}")
if(CMAKE_MATCH_1 GREATER 2.0 OR NOT CMAKE_MATCH_2 STREQUAL "OK")
    message(FATAL_ERROR "qav-web@.service: exposure ${CMAKE_MATCH_1} ${CMAKE_MATCH_2}, at most 2.0 OK expected:\n${output}")
endif()
