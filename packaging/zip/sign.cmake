# CPack runs this after staging the components and before archiving them: where the build
# was configured with a signing certificate and key, the staged binaries are signed with
# scripts/sign, so that the distributable carries signed binaries.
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
