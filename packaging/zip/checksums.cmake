# CPack runs this after writing the archives: each is rewritten to the same bytes from the
# same files (normalize_zip.py), then SHA256SUMS is written beside them, one line per
# archive as sha256sum -c reads it.
list(SORT CPACK_PACKAGE_FILES)
execute_process(COMMAND ${CPACK_QRN_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/normalize_zip.py
                        ${CPACK_QRN_SOURCE_DATE_EPOCH} ${CPACK_PACKAGE_FILES}
                COMMAND_ERROR_IS_FATAL ANY)
set(lines "")
foreach(archive IN LISTS CPACK_PACKAGE_FILES)
  file(SHA256 "${archive}" hash)
  get_filename_component(name "${archive}" NAME)
  string(APPEND lines "${hash}  ${name}\n")
endforeach()
file(WRITE "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS" "${lines}")
