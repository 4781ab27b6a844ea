# Compile options per target.
#
# qav_target_options(<target> [IMPLICIT_TEXT]): the warnings every target is
# built with, as errors when QAV_WARNINGS_AS_ERRORS is on (the CI builds turn
# it on; users' builds leave it off, so a newer compiler's new warning does
# not stop them). Without IMPLICIT_TEXT the target also gets
# QT_NO_CAST_FROM_ASCII and QT_NO_CAST_TO_ASCII: a text is a QString built
# on purpose (QStringLiteral, u"..."_s, QString::fromUtf8), never a char
# pointer converted behind the reader's back. The tests and benchmarks keep
# their plain literals (IMPLICIT_TEXT): their data tables read best so.
option(QAV_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
# The libraries bind their own functions' calls to themselves when they are
# loaded, so that a call inside a library costs no lazy look-up through the
# dynamic linker on its first use (a share of the panel's start-up). Nothing
# outside may replace a library's function; nothing does.
option(QAV_SYMBOLIC_FUNCTIONS "Link the shared libraries with -Bsymbolic-functions" ON)

function(qav_target_options target)
    cmake_parse_arguments(O "IMPLICIT_TEXT" "" "" ${ARGN})
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(QAV_WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    get_target_property(type ${target} TYPE)
    if(QAV_SYMBOLIC_FUNCTIONS AND type MATCHES "SHARED_LIBRARY|MODULE_LIBRARY")
        target_link_options(${target} PRIVATE LINKER:-Bsymbolic-functions)
    endif()
    if(NOT O_IMPLICIT_TEXT)
        target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII)
    endif()
endfunction()
