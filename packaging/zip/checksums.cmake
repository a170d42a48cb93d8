# CPack runs this after writing the archives: each is rewritten to the same bytes from the
# same files (normalize_zip.py), then SHA256SUMS is written beside them (packaging/sums.cmake:
# the archives and this configuration's package, signed where the binaries are).
list(SORT CPACK_PACKAGE_FILES)
execute_process(COMMAND ${CPACK_QRN_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/normalize_zip.py
                        ${CPACK_QRN_SOURCE_DATE_EPOCH} ${CPACK_PACKAGE_FILES}
                COMMAND_ERROR_IS_FATAL ANY)
include(${CMAKE_CURRENT_LIST_DIR}/sign_settings.cmake)
set(DIR "${CPACK_PACKAGE_DIRECTORY}")
set(VERSION "${CPACK_PACKAGE_VERSION}")
set(FILES "${CPACK_PACKAGE_FILES}")
set(MSI "${CPACK_QRN_MSI_FILE}")
set(MSI_INPUTS "${CPACK_QRN_MSI_INPUTS}")
set(SIGN_CERT "${CPACK_QRN_SIGN_CERT}")
set(SIGN_KEY "${CPACK_QRN_SIGN_KEY}")
set(SIGN_PASS_FILE "${CPACK_QRN_SIGN_PASS_FILE}")
set(SIGN_TIMESTAMP_URL "${CPACK_QRN_SIGN_TIMESTAMP_URL}")
set(PYTHON "${CPACK_QRN_PYTHON3}")
include(${CMAKE_CURRENT_LIST_DIR}/../sums.cmake)
