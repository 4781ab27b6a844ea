# What a Linux user meets beside the programs: the web service's help names
# its installed guide, every program has a manual page, and the desktop host a
# menu entry. Included by QavInstall.cmake, after the install folders are set.

# qav-web's --help names its guide where the install layout puts it, found
# from the program's own folder; the build carries a copy at the same place in
# its tree, so that the help is right there too.
file(RELATIVE_PATH _qav_bin_to_web_guide /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_DOCDIR}/web.md)
target_compile_definitions(qav-web PRIVATE QAV_INSTALLED_GUIDE="${_qav_bin_to_web_guide}")
configure_file(${PROJECT_SOURCE_DIR}/docs/web.md ${PROJECT_BINARY_DIR}/${CMAKE_INSTALL_DOCDIR}/web.md COPYONLY)
