# Writes one program's manual page, gzipped as Debian wants it: help2man
# reads the options from the program's --help (one source for both) and
# takes the other sections from the page's include file.
# -DHELP2MAN=... -DGZIP=... -DPROGRAM=build/bin/qav-rules [-DCOMMAND=survey]
# -DPAGE=qav-rules-survey -DVERSION=2.1.20 -DINCLUDE=....h2m -DOUTPUT=....1.gz
# -DBUILD_DIR=... -DINSTALLED_PREFIX=/usr
set(help --help)
if(COMMAND)
    set(help "${COMMAND} --help")
endif()
get_filename_component(page ${OUTPUT} NAME_WLE)
get_filename_component(folder ${OUTPUT} DIRECTORY)
set(page ${folder}/${page})
execute_process(
    COMMAND ${HELP2MAN} --no-info --section=1 --include=${INCLUDE} "--help-option=${help}"
        "--version-string=${PAGE} ${VERSION}" --output=${page} ${PROGRAM}
    RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "help2man failed on ${PROGRAM} ${help} (${result}): ${errors}")
endif()
# A help text that names a file of the build (qav-web's guide) names it where
# the packages install it: the build keeps the install layout in its tree.
file(READ ${page} text)
string(REPLACE "-" "\\-" escaped "${BUILD_DIR}/")
string(REPLACE "${escaped}" "${INSTALLED_PREFIX}/" text "${text}")
string(REPLACE "${BUILD_DIR}/" "${INSTALLED_PREFIX}/" text "${text}")
file(WRITE ${page} "${text}")
execute_process(COMMAND ${GZIP} -9nf ${page} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${page}")
endif()
