# Which certificate signs this CPack run, for release_stage.cmake and checksums.cmake: the one the
# build was configured with, one given on cpack's command line (-D QRN_SIGN_CERT=...
# -D QRN_SIGN_KEY=..., and QRN_SIGN_PASS_FILE, QRN_SIGN_TIMESTAMP_URL), or none with
# -D QRN_SIGN=OFF. Leaves CPACK_QRN_SIGN_CERT empty when nothing is signed.
if(DEFINED QRN_SIGN AND NOT QRN_SIGN)
  set(CPACK_QRN_SIGN_CERT "")
elseif(DEFINED QRN_SIGN_CERT)
  foreach(setting CERT KEY PASS_FILE TIMESTAMP_URL)
    set(CPACK_QRN_SIGN_${setting} "${QRN_SIGN_${setting}}")
  endforeach()
endif()
