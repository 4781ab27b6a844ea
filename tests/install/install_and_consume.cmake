# Installs the build into a scratch prefix, then configures, builds and runs
# the consumer program against the installed package.
# -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=...
# [-DCONSUMER_FLAGS=...]: compiler flags of the build (a sanitizer build's
# libraries need the consumer built with the same sanitizers).
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "failed (${result}): ${ARGN}\n${output}")
    endif()
    set(last_output "${output}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/consumer -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix}
    "-DCMAKE_CXX_FLAGS=${CONSUMER_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
set(ENV{QT_QPA_PLATFORM} offscreen)
run(${WORK_DIR}/consumer/qav-consumer)
message(STATUS "${last_output}")
if(NOT last_output MATCHES "created QAV.ctlQAV as qav::ctlQAV")
    message(FATAL_ERROR "the panel was not created:\n${last_output}")
endif()

# The installed programs start from the prefix on their own.
run(${prefix}/bin/qav-host --version)
run(${prefix}/bin/qav-web --version)
run(${prefix}/bin/qav-host --init-db ${WORK_DIR}/installed.db)
execute_process(COMMAND ${prefix}/bin/qav-host --script - INPUT_FILE ${SOURCE_DIR}/panel.script
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT output MATCHES "\"event\":\"RegisterForNotice\"")
    message(FATAL_ERROR "the installed qav-host could not host the panel (${result}):\n${output}\n${errors}")
endif()

# The README's demo from the installed examples: the demo database, and the
# window on it with the installed settings, as a picture.
run(${prefix}/bin/qav-host --init-db ${WORK_DIR}/demo.db --demo-data)
run(${prefix}/bin/qav-host --settings ${prefix}/share/doc/qav/examples/demo.ini
    --value SQLHostName=sqlite:${WORK_DIR}/demo.db --screenshot ${WORK_DIR}/demo.png)
if(NOT EXISTS ${WORK_DIR}/demo.png)
    message(FATAL_ERROR "the installed demo gave no picture:\n${last_output}")
endif()
# The web service's help names its installed guide.
run(${prefix}/bin/qav-web --help)
if(NOT last_output MATCHES "See ${prefix}/share/doc/qav-web/web\\.md\\." OR NOT EXISTS ${prefix}/share/doc/qav-web/web.md)
    message(FATAL_ERROR "qav-web --help does not name the installed guide:\n${last_output}")
endif()
