# The product's install tree, in components that the packages pick from:
#   runtime        BIN/QRNINSTALL_ZUDUVED364.dll; README, the distributable's, for a site;
#                  BUILD-INFO.txt, the commit and toolchain that made the binaries
#   development    include/qrninstall.h; the import library in lib/, the GNU one and
#                  QRNINSTALL_ZUDUVED364.lib in MSVC's own format; the CMake package in
#                  lib/cmake/QrnInstall/ (find_package(QrnInstall), QrnInstall::QrnInstall)
#   tools          BIN/qrninfo.exe
#   symbols        symbols/.build-id/, the DWARF symbol files of the split binaries, and
#                  symbols/<name>/..., their PDBs and the binaries in a symbol server's
#                  layout, installed by qrn_ship (cmake/QrnRelease.cmake)
#   trace_service  BIN/QRNOSSE_ZUDUVED364.dll in its release form (ossse/release.cpp): the
#                  six calls the library imports, tracing off, no test exports. What the
#                  distributable and the package carry, so that a fresh install loads and
#                  reports. Only where named: a plain install lays out the test build there.
#   trace_standin  BIN/QRNOSSE_ZUDUVED364.dll, our stand-in for the product's trace service.
#                  It is the test build with test exports: the distributable leaves it out
#                  and the package installs it only when asked, so that it never reaches a
#                  site's product machine by default.
#   trace_standin_symbols
#                  the stand-in's symbol files under symbols/, left out with it
#   layout         the empty FUNCTION folder, which the library puts on PATH at every load.
#                  The package makes it with a component of its own and the distributable
#                  leaves it to the site (its README says so), so neither takes this one:
#                  it is there so that a plain install is laid out as a site's copy is.
# A plain `cmake --install` lays out every component but trace_service, the test build of the
# stand-in in its place, so that the tree runs and traces.
include(CMakePackageConfigHelpers)

set(QRN_PACKAGE_DIR lib/cmake/QrnInstall)

install(TARGETS qrninstall
        RUNTIME DESTINATION BIN COMPONENT runtime
        ARCHIVE DESTINATION lib COMPONENT development)
install(FILES ${QRN_MSVC_IMPORT_LIBRARY} DESTINATION lib COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/qrninstall.h DESTINATION include
        COMPONENT development)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QrnInstallConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/QrnInstallConfig.cmake
                              INSTALL_DESTINATION ${QRN_PACKAGE_DIR})
# A program built for another major version, or for 32 bits, does not take this one.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/QrnInstallConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/QrnInstallConfig.cmake
              ${CMAKE_BINARY_DIR}/QrnInstallConfigVersion.cmake
        DESTINATION ${QRN_PACKAGE_DIR} COMPONENT development)

# The README names the version: configured from the project's, as everything else is.
configure_file(${PROJECT_SOURCE_DIR}/packaging/README ${PROJECT_BINARY_DIR}/README @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/README ${PROJECT_BINARY_DIR}/BUILD-INFO.txt
        DESTINATION . COMPONENT runtime)

install(TARGETS qrninfo RUNTIME DESTINATION BIN COMPONENT tools)
install(DIRECTORY DESTINATION FUNCTION COMPONENT layout)

# The stand-in's import library serves only our own test programs. Both forms install to the
# same file, so the release form is left out of a plain install.
install(TARGETS qrnosse_release RUNTIME DESTINATION BIN COMPONENT trace_service EXCLUDE_FROM_ALL)
install(TARGETS qrnosse RUNTIME DESTINATION BIN COMPONENT trace_standin)
