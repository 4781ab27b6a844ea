# What a Linux user meets beside the programs: the web service's help names
# its installed guide, every program has a manual page, and the desktop host a
# menu entry. Included by QavInstall.cmake, after the install folders and the
# packages (whose layout, under /usr, the manual pages describe) are set.

# qav-web's --help names its guide where the install layout puts it (in the
# web service's own documentation folder, QavWebService.cmake), found from
# the program's own folder; the build carries a copy at the same place in its
# tree, so that the help is right there too.
file(RELATIVE_PATH _qav_bin_to_web_guide /${CMAKE_INSTALL_BINDIR} /${QAV_WEB_DOCDIR}/web.md)
target_compile_definitions(qav-web PRIVATE QAV_INSTALLED_GUIDE="${_qav_bin_to_web_guide}")
configure_file(${PROJECT_SOURCE_DIR}/docs/web.md ${PROJECT_BINARY_DIR}/${QAV_WEB_DOCDIR}/web.md COPYONLY)

# Manual pages: help2man makes each from the program's own --help (the
# options) and an include file of linux/ (name, examples, files, see also);
# qav-rules' commands survey, export and import have pages of their own
# (qav-rules-survey(1), ...). The pages describe the packages' layout: the
# guides in /usr/share/doc/qav, the web service's in /usr/share/doc/qav-web.
find_program(QAV_HELP2MAN help2man REQUIRED)
set(QAV_DOC ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR})
set(QAV_WEB_DOC ${CPACK_PACKAGING_INSTALL_PREFIX}/${QAV_WEB_DOCDIR})
set(_qav_man_dir ${PROJECT_BINARY_DIR}/linux/man1)
set(_qav_man_pages "")
# PAGE PROGRAM COMPONENT [COMMAND]
function(qav_add_man_page page program component)
    set(include ${PROJECT_BINARY_DIR}/linux/${page}.h2m)
    configure_file(${PROJECT_SOURCE_DIR}/linux/${page}.h2m ${include} @ONLY)
    set(output ${_qav_man_dir}/${page}.1.gz)
    set(command "")
    if(ARGC GREATER 3)
        set(command -DCOMMAND=${ARGV3})
    endif()
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E env ${QAV_SANITIZER_ENVIRONMENT}
            ${CMAKE_COMMAND} -DHELP2MAN=${QAV_HELP2MAN} -DGZIP=${QAV_GZIP} -DPROGRAM=$<TARGET_FILE:${program}>
                ${command} -DPAGE=${page} -DVERSION=${PROJECT_VERSION} -DINCLUDE=${include} -DOUTPUT=${output}
                -DBUILD_DIR=${PROJECT_BINARY_DIR} -DINSTALLED_PREFIX=${CPACK_PACKAGING_INSTALL_PREFIX}
                -P ${PROJECT_SOURCE_DIR}/cmake/QavManPage.cmake
        DEPENDS ${program} ${include} ${PROJECT_SOURCE_DIR}/cmake/QavManPage.cmake
        COMMENT "Manual page ${page}(1)" VERBATIM)
    install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
    set(_qav_man_pages ${_qav_man_pages} ${output} PARENT_SCOPE)
endfunction()
file(MAKE_DIRECTORY ${_qav_man_dir})
qav_add_man_page(qav-host qav-host Runtime)
qav_add_man_page(qav-rules qav-rules Runtime)
qav_add_man_page(qav-rules-survey qav-rules Runtime survey)
qav_add_man_page(qav-rules-export qav-rules Runtime export)
qav_add_man_page(qav-rules-import qav-rules Runtime import)
qav_add_man_page(qav-rules-impact qav-rules Runtime impact)
qav_add_man_page(qav-iconsheet qav-iconsheet Runtime)
qav_add_man_page(qav-web qav-web Web)
add_custom_target(qav-man-pages ALL DEPENDS ${_qav_man_pages})

# Bash completion: one script for every program, which reads the options from
# the program's own --help as it completes. bash-completion loads it by the
# command's name, so the other programs' names are links to it.
set(_qav_completions ${PROJECT_BINARY_DIR}/linux/completions)
file(MAKE_DIRECTORY ${_qav_completions})
set(QAV_BASH_COMPLETIONDIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${PROJECT_SOURCE_DIR}/linux/qav.bash DESTINATION ${QAV_BASH_COMPLETIONDIR} RENAME qav-host
    COMPONENT Runtime)
foreach(pair qav-rules:Runtime qav-iconsheet:Runtime qav-web:Web)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 program)
    list(GET pair 1 component)
    file(CREATE_LINK qav-host ${_qav_completions}/${program} SYMBOLIC)
    install(FILES ${_qav_completions}/${program} DESTINATION ${QAV_BASH_COMPLETIONDIR} COMPONENT ${component})
endforeach()

# The desktop host's menu entry, with picture 211 of the icon catalogue
# ("attention", an Oxygen icon under the LGPL, as the package's copyright
# file says) as its icon.
install(FILES ${PROJECT_SOURCE_DIR}/linux/qav-host.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
    COMPONENT Runtime)
install(FILES ${PROJECT_SOURCE_DIR}/src/icons/pictures/211-attention.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps RENAME qav-host.png COMPONENT Runtime)

# The demo's session values and script, so that the demo can be followed from
# the package (README.md).
install(FILES ${PROJECT_SOURCE_DIR}/apps/qav-host/demo/demo.ini ${PROJECT_SOURCE_DIR}/apps/qav-host/demo/demo.script
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT Runtime)
