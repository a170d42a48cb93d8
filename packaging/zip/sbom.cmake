# CPack runs this after sign.cmake, before archiving: the SBOM of the distributable,
# QRN.spdx.json at its top, from the staged (and, where configured, signed) files, so that
# its checksums are those of the files in the archive (packaging/papers/papers.py sbom).
set(staged ${CPACK_TEMPORARY_INSTALL_DIRECTORY})
set(roots "")
foreach(component IN LISTS CPACK_QRN_SBOM_COMPONENTS)
  list(APPEND roots ${staged}/${component})
endforeach()
execute_process(COMMAND ${CPACK_QRN_PYTHON3} ${CPACK_QRN_PAPERS} sbom
                        --build-info ${staged}/runtime/BUILD-INFO.txt
                        --version ${CPACK_PACKAGE_VERSION}
                        --epoch ${CPACK_QRN_SOURCE_DATE_EPOCH}
                        --out ${staged}/runtime/QRN.spdx.json ${roots}
                COMMAND_ERROR_IS_FATAL ANY)
