# CPack runs this after staging the components and before archiving them: where the build
# was configured with a signing certificate and key, the staged binaries are signed with
# scripts/sign, so that the distributable carries signed binaries: the library and qrninfo
# (a folder: scripts/sign passes over any trace service there) and the release form of the
# trace service, which is ours, named as a file. Settings given on
# cpack's command line win over the configured ones for that run: -D QRN_SIGN_CERT=...
# -D QRN_SIGN_KEY=... (and QRN_SIGN_PASS_FILE, QRN_SIGN_TIMESTAMP_URL) sign with another
# certificate, -D QRN_SIGN=OFF leaves the binaries unsigned.
include(${CMAKE_CURRENT_LIST_DIR}/sign_settings.cmake)
if(NOT CPACK_QRN_SIGN_CERT)
  return()
endif()
set(options --cert ${CPACK_QRN_SIGN_CERT} --key ${CPACK_QRN_SIGN_KEY})
if(CPACK_QRN_SIGN_PASS_FILE)
  list(APPEND options --pass-file ${CPACK_QRN_SIGN_PASS_FILE})
endif()
if(CPACK_QRN_SIGN_TIMESTAMP_URL)
  list(APPEND options --timestamp ${CPACK_QRN_SIGN_TIMESTAMP_URL})
endif()
set(trace_service ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/trace_service/BIN/QRNOSSE_ZUDUVED364.dll)
if(NOT EXISTS ${trace_service})
  message(FATAL_ERROR "sign.cmake: no staged trace service at ${trace_service}")
endif()
execute_process(COMMAND ${CPACK_QRN_SIGN} ${options} ${CPACK_TEMPORARY_INSTALL_DIRECTORY}
                        ${trace_service}
                COMMAND_ERROR_IS_FATAL ANY)
