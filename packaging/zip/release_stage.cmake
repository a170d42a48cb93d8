# CPack runs this after staging the components and before archiving them: the staged files
# of the distributable's components are replaced by those of the release stage
# (packaging/release_stage.py), which signs the shipped binaries once, where the build is
# configured with a certificate and key, and writes the one SBOM, QRN.spdx.json at the top
# of the runtime component. The msi target takes its files from the same stage, so that the
# ZIP and the package carry the same signed bytes and the same SBOM. Settings given on
# cpack's command line win over the configured ones for that run: -D QRN_SIGN_CERT=...
# -D QRN_SIGN_KEY=... (and QRN_SIGN_PASS_FILE, QRN_SIGN_TIMESTAMP_URL) sign with another
# certificate, -D QRN_SIGN=OFF leaves the binaries unsigned, -D QRN_RELEASE_STAGE=<folder>
# stages elsewhere than build/win64/release-stage.
include(${CMAKE_CURRENT_LIST_DIR}/sign_settings.cmake)
set(stage "${CPACK_QRN_RELEASE_STAGE}")
if(DEFINED QRN_RELEASE_STAGE)
  set(stage "${QRN_RELEASE_STAGE}")
endif()
set(options "")
if(CPACK_QRN_SIGN_CERT)
  list(APPEND options --sign ${CPACK_QRN_SIGN} --cert ${CPACK_QRN_SIGN_CERT}
                      --key ${CPACK_QRN_SIGN_KEY})
  if(CPACK_QRN_SIGN_PASS_FILE)
    list(APPEND options --pass-file ${CPACK_QRN_SIGN_PASS_FILE})
  endif()
  if(CPACK_QRN_SIGN_TIMESTAMP_URL)
    list(APPEND options --timestamp ${CPACK_QRN_SIGN_TIMESTAMP_URL})
  endif()
endif()
execute_process(COMMAND ${CPACK_QRN_PYTHON3} ${CPACK_QRN_RELEASE_STAGE_SCRIPT}
                        --cmake ${CPACK_QRN_CMAKE} --build-dir ${CPACK_QRN_BUILD_DIR}
                        --stage ${stage} --version ${CPACK_PACKAGE_VERSION}
                        --epoch ${CPACK_QRN_SOURCE_DATE_EPOCH} --papers ${CPACK_QRN_PAPERS}
                        ${options} --copy-into ${CPACK_TEMPORARY_INSTALL_DIRECTORY}
                        "--copy-components=${CPACK_QRN_SBOM_COMPONENTS}"
                COMMAND_ERROR_IS_FATAL ANY)
