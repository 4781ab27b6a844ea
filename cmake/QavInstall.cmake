# Installing QAV like a Qt library: the libraries, the plug-in where a host
# finds it, the programs (qav-web in a component of its own), the SQL install scripts and the guides, and a
# CMake package (find_package(QAV)) with imported targets for host developers.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QAV_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/qav)
set(QAV_INSTALL_PLUGINDIR ${CMAKE_INSTALL_LIBDIR}/qt6/plugins/qav)
set(QAV_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/qav)
set(QAV_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/QAV)

# The shared libraries carry the library version; hosts link the major
# version's name (libQAVCore.so.2), and the unversioned link is for building.
foreach(library QAVCore QAVDetail)
    set_target_properties(${library} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
endforeach()

# Installed programs and the plug-in find the libraries beside them. In the
# system's own library folder (a package for /usr) the loader finds them
# without a search path.
file(RELATIVE_PATH _qav_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
file(RELATIVE_PATH _qav_plugin_to_lib /${QAV_INSTALL_PLUGINDIR} /${CMAKE_INSTALL_LIBDIR})
file(RELATIVE_PATH QAV_BIN_TO_PLUGIN /${CMAKE_INSTALL_BINDIR} /${QAV_INSTALL_PLUGINDIR}/libQAV.so)
file(RELATIVE_PATH _qav_bin_to_plugin_dir /${CMAKE_INSTALL_BINDIR} /${QAV_INSTALL_PLUGINDIR})
if(NOT "${CMAKE_INSTALL_FULL_LIBDIR}" IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
    foreach(program qav-host qav-rules qav-web)
        set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/${_qav_bin_to_lib}")
    endforeach()
    set_target_properties(QAV PROPERTIES INSTALL_RPATH "$ORIGIN/${_qav_plugin_to_lib}")
    set(_qav_iconsheet_rpath "$ORIGIN/${_qav_bin_to_lib}")
endif()
# The contact-sheet tool links the plug-in library for its catalogue.
set_target_properties(qav-iconsheet PROPERTIES INSTALL_RPATH "${_qav_iconsheet_rpath};$ORIGIN/${_qav_bin_to_plugin_dir}")
target_compile_definitions(qav-host-lib PRIVATE QAV_INSTALLED_PLUGIN="${QAV_BIN_TO_PLUGIN}")

# include/ for the hosts' <qav/ControlFactory.h>, include/qav/ for the
# headers' own includes, which name their folder ("platform/Error.h").
foreach(library QAVPlatform QAVCore QAVDetail QAV)
    target_include_directories(${library} INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
        $<INSTALL_INTERFACE:${QAV_INSTALL_INCLUDEDIR}>)
endforeach()

# Five components, as five Debian packages: CoreLibrary and DetailLibrary
# (each shared library alone, a package named after its soname), Runtime
# (plug-in, programs, install scripts, guides), Development (headers, CMake
# package, unversioned library links) and Web (the web service).
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME Runtime)
set(CMAKE_INSTALL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/qav)
install(TARGETS QAVPlatform EXPORT QAVTargets)
install(TARGETS QAVCore EXPORT QAVTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT CoreLibrary NAMELINK_COMPONENT Development
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT CoreLibrary)
install(TARGETS QAVDetail EXPORT QAVTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT DetailLibrary NAMELINK_COMPONENT Development
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT DetailLibrary)
install(TARGETS QAV EXPORT QAVTargets LIBRARY DESTINATION ${QAV_INSTALL_PLUGINDIR} COMPONENT Runtime)
install(TARGETS qav-host qav-rules qav-iconsheet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
# The web service is a package of its own: a portal's server needs neither the
# desktop's plug-in nor its host.
install(TARGETS qav-web RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Web)

# Public headers, under include/qav/ in their folders as in src/, each with a
# header of its own name beside the folders that includes it, so that a host
# writes #include <qav/ControlFactory.h>: the plug-in interface and the
# window-system seam, the alert item with its record and the TaskCentre
# interface, and the database layer with the rule engine for tools. The
# headers that only the libraries use stay behind.
set(_qav_public_headers
    platform/AlertOutput.h platform/ControlFactory.h platform/Error.h platform/Platform.h
    platform/Procedure.h platform/SqlText.h
    item/ctlAlertDetail.h item/TaskCentreClient.h
    data/Connection.h data/modSubroutines.h data/RecordSet.h data/SqlValue.h data/StatementLog.h
    engine/AlertRules.h engine/AlertRun.h engine/ReportCollector.h)
set(_qav_generated_headers qavcore_export.h qavdetail_export.h qav_version.h)
list(TRANSFORM _qav_generated_headers PREPEND generated/)
foreach(header IN LISTS _qav_public_headers _qav_generated_headers)
    get_filename_component(folder ${header} DIRECTORY)
    get_filename_component(name ${header} NAME)
    if(folder STREQUAL "generated")
        set(file ${PROJECT_BINARY_DIR}/src/${header})
    else()
        set(file ${PROJECT_SOURCE_DIR}/src/${header})
    endif()
    install(FILES ${file} DESTINATION ${QAV_INSTALL_INCLUDEDIR}/${folder} COMPONENT Development)
    set(forward ${PROJECT_BINARY_DIR}/include-forward/${name})
    file(CONFIGURE OUTPUT ${forward} CONTENT "#pragma once\n#include \"${header}\"\n")
    install(FILES ${forward} DESTINATION ${QAV_INSTALL_INCLUDEDIR} COMPONENT Development)
endforeach()

install(FILES
    ${PROJECT_SOURCE_DIR}/src/data/sql/QAV_install.sql
    ${PROJECT_SOURCE_DIR}/src/data/sql/QAV_fixed_text.sql
    DESTINATION ${QAV_INSTALL_DATADIR}/sql)
# The web service's guide and its nginx files go with it (QavWebService.cmake).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}
    PATTERN web.md EXCLUDE PATTERN nginx EXCLUDE)
install(FILES
    ${PROJECT_SOURCE_DIR}/src/icons/pictures/README
    ${PROJECT_SOURCE_DIR}/src/icons/pictures/COPYING.LGPL-3
    ${PROJECT_SOURCE_DIR}/src/icons/pictures/COPYING.GPL-3
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/icons)

install(EXPORT QAVTargets NAMESPACE QAV:: DESTINATION ${QAV_INSTALL_CMAKEDIR} COMPONENT Development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/QAVConfig.cmake.in
    ${PROJECT_BINARY_DIR}/QAVConfig.cmake
    INSTALL_DESTINATION ${QAV_INSTALL_CMAKEDIR}
    PATH_VARS QAV_INSTALL_PLUGINDIR QAV_INSTALL_DATADIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QAVConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QAVConfig.cmake ${PROJECT_BINARY_DIR}/QAVConfigVersion.cmake
    DESTINATION ${QAV_INSTALL_CMAKEDIR} COMPONENT Development)

include(cmake/QavPackage.cmake)
include(cmake/QavLinux.cmake)
