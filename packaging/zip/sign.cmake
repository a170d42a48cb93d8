# CPack runs this after staging the components and before archiving them: where the build
# was configured with a signing certificate and key, the staged binaries are signed with
# scripts/sign, so that the distributable carries signed binaries. Settings given on
# cpack's command line win over the configured ones for that run: -D QRN_SIGN_CERT=...
# -D QRN_SIGN_KEY=... (and QRN_SIGN_PASS_FILE, QRN_SIGN_TIMESTAMP_URL) sign with another
# certificate, -D QRN_SIGN=OFF leaves the binaries unsigned.
if(DEFINED QRN_SIGN AND NOT QRN_SIGN)
  return()
endif()
if(DEFINED QRN_SIGN_CERT)
  foreach(setting CERT KEY PASS_FILE TIMESTAMP_URL)
    set(CPACK_QRN_SIGN_${setting} "${QRN_SIGN_${setting}}")
  endforeach()
endif()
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
execute_process(COMMAND ${CPACK_QRN_SIGN} ${options} ${CPACK_TEMPORARY_INSTALL_DIRECTORY}
                COMMAND_ERROR_IS_FATAL ANY)
