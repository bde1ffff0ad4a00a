# The installable package: the shared library, the public header, a CMake
# package (find_package(OrvuMember) gives OrvuMember::orvumember) and a
# pkg-config file. Every installed path is relative to the prefix, so the
# tree can be installed anywhere with `cmake --install --prefix`.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ORVU_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/OrvuMember)

# The header needs C++11 (char16_t, std::basic_string).
target_compile_features(orvumember INTERFACE cxx_std_11)
install(TARGETS orvumember EXPORT OrvuMemberTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/orvumember/netsdk.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvumember)
install(EXPORT OrvuMemberTargets NAMESPACE OrvuMember:: DESTINATION ${ORVU_CMAKE_PACKAGE_DIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/OrvuMemberConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/OrvuMemberConfig.cmake
  INSTALL_DESTINATION ${ORVU_CMAKE_PACKAGE_DIR} PATH_VARS CMAKE_INSTALL_DATADIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/OrvuMemberConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/OrvuMemberConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/OrvuMemberConfigVersion.cmake
  DESTINATION ${ORVU_CMAKE_PACKAGE_DIR})

# A build with development settings installs them (the CA, the services'
# certificate and keys: nothing of it is a real secret), so that the
# installed orvu-services runs as it is, and hosts built against the
# package find the CA that the services' certificate comes from.
if(ORVU_DEVELOPMENT_SETTINGS)
  install(FILES ${ORVU_DEV_CREDENTIALS_DIR}/dev-settings.ini ${ORVU_DEV_CREDENTIALS_DIR}/dev-ca.pem
    ${ORVU_DEV_CREDENTIALS_DIR}/server.pem ${ORVU_DEV_CREDENTIALS_DIR}/server.key
    ${ORVU_DEV_CREDENTIALS_DIR}/rsa-public.pem ${ORVU_DEV_CREDENTIALS_DIR}/rsa-private.pem
    DESTINATION ${CMAKE_INSTALL_DATADIR}/orvumember/dev-credentials)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/docs/host-guide.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# pkg-config finds the prefix from the file's own place (${pcfiledir}).
file(RELATIVE_PATH ORVU_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" ORVU_PC_TO_PREFIX "${ORVU_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/orvumember.pc.in
  ${CMAKE_CURRENT_BINARY_DIR}/orvumember.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/orvumember.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
