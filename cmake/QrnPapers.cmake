# The papers that ship beside the binaries, in the runtime component:
#   THIRD-PARTY-NOTICES.txt  each component linked statically into the binaries, with the
#                            copyright file of the Debian package the build took it from
#                            (packaging/papers/papers.py notices, at configure time)
#   CHANGELOG.md             what each release brings
#   QRN.spdx.json            the SPDX SBOM: the project with every file of the
#                            distributable and its checksums, and the Debian packages the
#                            build used (BUILD-INFO.txt), remade at every build of the
#                            target sbom (packaging/papers/sbom_of_build.cmake). The release
#                            stage writes it again once it has staged and signed what ships,
#                            so that its checksums are those of the shipped files, and both
#                            packages carry that one (packaging/release_stage.py).
find_program(QRN_PYTHON3 NAMES python3 REQUIRED)
find_program(QRN_MINGW_GCC NAMES x86_64-w64-mingw32-gcc-win32 REQUIRED)
set(QRN_PAPERS ${PROJECT_SOURCE_DIR}/packaging/papers/papers.py)
set(QRN_NOTICES ${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt)
execute_process(COMMAND ${QRN_PYTHON3} ${QRN_PAPERS} notices --gcc ${QRN_MINGW_GCC}
                        --out ${QRN_NOTICES}
                OUTPUT_QUIET RESULT_VARIABLE qrn_papers_rc)
if(NOT qrn_papers_rc EQUAL 0)
  message(FATAL_ERROR "THIRD-PARTY-NOTICES.txt could not be written (papers.py notices)")
endif()
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QRN_PAPERS})
install(FILES ${QRN_NOTICES} ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION . COMPONENT runtime)

set(QRN_SBOM ${PROJECT_BINARY_DIR}/QRN.spdx.json)
add_custom_target(sbom ALL
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DPYTHON=${QRN_PYTHON3}
          -DPAPERS=${QRN_PAPERS} -DVERSION=${PROJECT_VERSION}
          -DSOURCE_DATE_EPOCH=${QRN_SOURCE_DATE_EPOCH}
          -P ${PROJECT_SOURCE_DIR}/packaging/papers/sbom_of_build.cmake
  COMMENT "SBOM of the install tree, QRN.spdx.json"
  VERBATIM)
add_dependencies(sbom qrninstall qrninstall_msvc_lib qrnosse_release qrninfo)
# OPTIONAL: the sbom target stages the component before it has written the file once.
install(FILES ${QRN_SBOM} DESTINATION . COMPONENT runtime OPTIONAL)
