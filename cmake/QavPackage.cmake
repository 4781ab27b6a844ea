# Five Debian packages from the install components:
#   libqavcore2    libQAVCore.so.2 (the database layer and the rule engine)
#   libqavdetail2  libQAVDetail.so.2 (the alert item)
#   qav      the plug-in, the programs, the install scripts and guides
#   qav-dev  the headers, the CMake package and the unversioned library links
#   qav-web  the web service qav-web, its systemd unit and its guide
# cpack --config build/CPackConfig.cmake writes them to build/packages/.

# Each package's documentation folder holds the copyright file and the
# changelog that Debian's tools look for.
find_program(QAV_GZIP gzip REQUIRED)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
execute_process(COMMAND ${QAV_GZIP} -9nf ${PROJECT_BINARY_DIR}/debian/changelog)
foreach(pair CoreLibrary:libqavcore2 DetailLibrary:libqavdetail2 Runtime:qav Development:qav-dev Web:qav-web)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 component)
    list(GET pair 1 package)
    install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qav)
set(CPACK_PACKAGE_VENDOR Velquor)
set(CPACK_PACKAGE_CONTACT "Velquor <support@velquor.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Customer-service alert controls for the iMIS desktop client")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL CoreLibrary DetailLibrary Runtime Development Web)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

# Each shared library in a package named after its soname, as Debian's
# policy asks, so that a later major version can be installed beside it.
# The shlibs file tells packages built against QAV which version they need;
# the trigger runs ldconfig once after every package that installed libraries.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_CORELIBRARY_PACKAGE_NAME libqavcore2)
set(CPACK_DEBIAN_DETAILLIBRARY_PACKAGE_NAME libqavdetail2)
foreach(component CORELIBRARY DETAILLIBRARY)
    set(CPACK_DEBIAN_${component}_PACKAGE_SECTION libs)
    set(CPACK_DEBIAN_${component}_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_${component}_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
    set(CPACK_DEBIAN_${component}_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endforeach()
set(CPACK_COMPONENT_CORELIBRARY_DESCRIPTION
    "The shared library QAVCore of the QAV alert controls: the database layer
(ODBC and an embedded SQLite database with a small T-SQL layer) and the
alert rule engine, without widgets.")
set(CPACK_COMPONENT_DETAILLIBRARY_DESCRIPTION
    "The shared library QAVDetail of the QAV alert controls: the alert item
control ctlAlertDetail and its actions, as Qt Widgets.")
# The libraries of the same run, for dpkg-shlibdeps, in their staging folders
# beside the package's own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ../CoreLibrary/usr/${CMAKE_INSTALL_LIBDIR} ../DetailLibrary/usr/${CMAKE_INSTALL_LIBDIR})
set(_qav_libraries "libqavcore2 (= ${PROJECT_VERSION}), libqavdetail2 (= ${PROJECT_VERSION})")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME qav)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "${_qav_libraries}")
# QtKeychain loads libsecret only when qav-host remembers a password.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS libsecret-1-0)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "The alert panel, rule editor and icon preview as a Qt plug-in, with the
stand-in host qav-host, the rule runner qav-rules, the SQL install scripts
and the guides.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME qav-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "qav (= ${PROJECT_VERSION}), ${_qav_libraries}, qt6-base-dev")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "Headers, the CMake package (find_package(QAV)) and the library links for
building a host of the QAV controls.")

set(CPACK_DEBIAN_WEB_PACKAGE_NAME qav-web)
set(CPACK_DEBIAN_WEB_PACKAGE_SECTION web)
set(CPACK_DEBIAN_WEB_PACKAGE_SHLIBDEPS ON)
# The service apart from the desktop: QAVCore, not the plug-in or the
# widgets; adduser for its system user.
set(CPACK_DEBIAN_WEB_PACKAGE_DEPENDS "libqavcore2 (= ${PROJECT_VERSION}), adduser")
set(CPACK_DEBIAN_WEB_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_WEB_DESCRIPTION
    "The web service qav-web: the alerts of the web rule groups over HTTP, with
bearer tokens and the portal's login header, and a page that a portal embeds;
the systemd unit qav-web@.service for one or several instances, and the
guide with its nginx configuration.")
include(${PROJECT_SOURCE_DIR}/cmake/QavWebService.cmake)
include(CPack)
