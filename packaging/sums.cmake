# SHA256SUMS of what a release hands out, written into the folder that holds it: the
# distributable and symbols archives of this version and the Windows Installer package
# that this configuration makes (MSI), one line each as sha256sum -c reads them. No other
# package lying in the folder is listed, nor signed with the list: another copy's, made
# when the build was configured for that copy, or another version's. MSI is listed only
# where it is not older than the binaries it is made from (MSI_INPUTS): a package that an
# earlier build left there is not this build's. With a certificate and key,
# also SHA256SUMS.sig, a detached CMS signature of the list with the key that signs the
# binaries (openssl cms; check it with
#   openssl cms -verify -binary -inform PEM -in SHA256SUMS.sig -content SHA256SUMS
#           -CAfile <the signer's root> -purpose any).
# With a time-stamp authority too (SIGN_TIMESTAMP_URL, RFC 3161), SHA256SUMS.sig.tsr beside
# it: the authority's reply with its token over the signature (packaging/timestamp.py), which
# shows that the signature existed at the token's time, so that it can be checked after the
# certificate has expired (openssl cms -verify ... -attime <the token's time>).
# Run by CPack after it writes the archives (packaging/zip/checksums.cmake) and by the msi
# target after it writes the package, so the list holds both whichever ran last:
#   cmake -DDIR=<folder> -DVERSION=<a.b.c.d> [-DFILES=<path>;...]
#         [-DMSI=<package> [-DMSI_INPUTS=<path>;...]] [-DSIGN_CERT=<cert>
#         -DSIGN_KEY=<key> [-DSIGN_PASS_FILE=<file>] [-DSIGN_TIMESTAMP_URL=<url>
#         -DPYTHON=<python3>]] -P sums.cmake
# FILES are listed by name as if they were in the folder: CPack hands its archives over
# before it moves them there.
cmake_policy(SET CMP0057 NEW)  # IN_LIST, also where CPack includes this
if(NOT DIR OR NOT VERSION)
  message(FATAL_ERROR "sums.cmake: DIR and VERSION must be set")
endif()
file(GLOB in_folder "${DIR}/QRN-${VERSION}-x64.zip" "${DIR}/QRN-${VERSION}-x64-symbols.zip")
if(MSI AND EXISTS "${MSI}")
  set(current TRUE)
  foreach(input IN LISTS MSI_INPUTS)
    # IS_NEWER_THAN holds for equal times too: the package is stale only if an input is
    # strictly newer.
    if(EXISTS "${input}" AND NOT "${MSI}" IS_NEWER_THAN "${input}")
      get_filename_component(name "${MSI}" NAME)
      message(STATUS "sums.cmake: ${name} is older than ${input}, so not listed; "
                     "the msi target makes it anew")
      set(current FALSE)
      break()
    endif()
  endforeach()
  if(current)
    list(APPEND in_folder "${MSI}")
  endif()
endif()
set(names "")
foreach(path IN LISTS FILES in_folder)
  get_filename_component(name "${path}" NAME)
  if(NOT name IN_LIST names)
    list(APPEND names "${name}")
    set(path_of_${name} "${path}")
  endif()
endforeach()
list(SORT names)
set(lines "")
foreach(name IN LISTS names)
  file(SHA256 "${path_of_${name}}" hash)
  string(APPEND lines "${hash}  ${name}\n")
endforeach()
file(WRITE "${DIR}/SHA256SUMS" "${lines}")
file(REMOVE "${DIR}/SHA256SUMS.sig" "${DIR}/SHA256SUMS.sig.tsr")
if(SIGN_CERT)
  set(pass "")
  if(SIGN_PASS_FILE)
    set(pass -passin "file:${SIGN_PASS_FILE}")
  endif()
  execute_process(COMMAND openssl cms -sign -binary -md sha256 -in "${DIR}/SHA256SUMS"
                          -signer "${SIGN_CERT}" -inkey "${SIGN_KEY}" ${pass}
                          -outform PEM -out "${DIR}/SHA256SUMS.sig"
                  RESULT_VARIABLE rc ERROR_VARIABLE error)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "sums.cmake: signing SHA256SUMS failed: ${error}")
  endif()
  if(SIGN_TIMESTAMP_URL)
    if(NOT PYTHON)
      set(PYTHON python3)
    endif()
    execute_process(COMMAND "${PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/timestamp.py"
                            --url "${SIGN_TIMESTAMP_URL}" --data "${DIR}/SHA256SUMS.sig"
                            --out "${DIR}/SHA256SUMS.sig.tsr"
                    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE error)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "sums.cmake: time-stamping SHA256SUMS.sig failed: ${error}")
    endif()
  endif()
endif()
