# The web service as a system service: the templated systemd unit
# qav-web@.service in the Web component (the package qav-web), for the
# package's own paths, with the maintainer scripts that make its user.
# Included from QavPackage.cmake, which names the packaging prefix.
set(QAV_WEB_PROGRAM ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/qav-web)
set(QAV_WEB_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/qav-web)
set(QAV_WEB_GUIDE ${CPACK_PACKAGING_INSTALL_PREFIX}/${QAV_WEB_DOCDIR}/web.md)
# /usr/lib/systemd/system: where Debian puts units, /lib being the same
# folder on a merged /usr.
set(QAV_WEB_UNITDIR lib/systemd/system)
configure_file(${PROJECT_SOURCE_DIR}/apps/qav-web/systemd/qav-web@.service.in
    ${PROJECT_BINARY_DIR}/systemd/qav-web@.service @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/systemd/qav-web@.service DESTINATION ${QAV_WEB_UNITDIR} COMPONENT Web)
# The guide and its nginx files go with the service.
install(FILES ${PROJECT_SOURCE_DIR}/docs/web.md DESTINATION ${QAV_WEB_DOCDIR} COMPONENT Web)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/nginx DESTINATION ${QAV_WEB_DOCDIR} COMPONENT Web)

set(CPACK_DEBIAN_WEB_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/cmake/debian/qav-web/postinst ${PROJECT_SOURCE_DIR}/cmake/debian/qav-web/postrm)
