# The distributable and its symbols as ZIP archives, made by CPack from the install
# components (cmake/QrnInstall.cmake):
#   cmake --build --preset win64 --target package  ->  build/win64/
#     QRN-<version>-x64.zip           runtime, trace_service, development and tools, with README,
#                                     the papers and the SBOM
#     QRN-<version>-x64-symbols.zip   symbols
#     SHA256SUMS                      both, as sha256sum -c reads them
# The test build of the trace service is in neither; the distributable carries its release
# form (no test exports, tracing off).
# Both archives are the same bytes from one run to the next and on any machine: once CPack
# has written them, packaging/zip/normalize_zip.py rewrites them with sorted entries, one
# time stamp (QRN_SOURCE_DATE_EPOCH, cmake/QrnRelease.cmake) and fixed permissions.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME QRN)
set(CPACK_PACKAGE_VENDOR VYN)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME QRN-${PROJECT_VERSION}-x64)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_COMPONENTS_ALL runtime trace_service development tools symbols)
set(CPACK_ARCHIVE_DISTRIBUTABLE_FILE_NAME QRN-${PROJECT_VERSION}-x64)
set(CPACK_ARCHIVE_SYMBOLS_FILE_NAME QRN-${PROJECT_VERSION}-x64-symbols)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/zip/checksums.cmake)
find_program(QRN_PYTHON3 NAMES python3 REQUIRED)
set(CPACK_QRN_PYTHON3 ${QRN_PYTHON3})
set(CPACK_QRN_SOURCE_DATE_EPOCH ${QRN_SOURCE_DATE_EPOCH})

# A site that configures its certificate and key gets signed binaries in the distributable
# and the package: the release stage (packaging/release_stage.py) signs them once, with
# scripts/sign, and both take them from there.
set(QRN_SIGN_CERT "" CACHE FILEPATH "Signing certificate for the package and msi targets (PEM or DER)")
set(QRN_SIGN_KEY "" CACHE FILEPATH "Private key of QRN_SIGN_CERT")
set(QRN_SIGN_PASS_FILE "" CACHE FILEPATH "File whose first line is the key's password")
set(QRN_SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 time-stamp authority for the signatures")
# The staged components replaced by the release stage's signed files and SBOM
# (packaging/zip/release_stage.cmake).
set(QRN_RELEASE_STAGE ${CMAKE_BINARY_DIR}/release-stage)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/zip/release_stage.cmake)
set(CPACK_QRN_RELEASE_STAGE ${QRN_RELEASE_STAGE})
set(CPACK_QRN_RELEASE_STAGE_SCRIPT ${PROJECT_SOURCE_DIR}/packaging/release_stage.py)
set(CPACK_QRN_BUILD_DIR ${CMAKE_BINARY_DIR})
set(CPACK_QRN_CMAKE ${CMAKE_COMMAND})
set(CPACK_QRN_PAPERS ${QRN_PAPERS})
set(CPACK_QRN_SBOM_COMPONENTS runtime trace_service development tools)
set(CPACK_QRN_SIGN ${PROJECT_SOURCE_DIR}/scripts/sign)
foreach(setting CERT KEY PASS_FILE TIMESTAMP_URL)
  set(CPACK_QRN_SIGN_${setting} ${QRN_SIGN_${setting}})
endforeach()

# The Windows Installer package that this configuration makes (cmake/QrnMsi.cmake), which
# SHA256SUMS lists beside the archives, and the binaries it is made from: a package older
# than these is an earlier build's, and is not listed (packaging/sums.cmake).
set(QRN_COPY_NAME COPY1 CACHE STRING
    "Name of the installed copy that the msi target packages (its registry sub-key and folder)")
set(QRN_MSI_FILE ${CMAKE_BINARY_DIR}/QRN-${PROJECT_VERSION}-${QRN_COPY_NAME}-x64.msi)
set(QRN_MSI_INPUTS ${CMAKE_BINARY_DIR}/bin/QRNINSTALL_ZUDUVED364.dll
                   ${CMAKE_BINARY_DIR}/bin/qrninfo.exe
                   ${CMAKE_BINARY_DIR}/msi-action/QRNFOLDERCHECK.dll)
set(CPACK_QRN_MSI_FILE ${QRN_MSI_FILE})
set(CPACK_QRN_MSI_INPUTS ${QRN_MSI_INPUTS})

include(CPack)
cpack_add_component_group(distributable)
cpack_add_component_group(symbols)
cpack_add_component(runtime GROUP distributable)
cpack_add_component(trace_service GROUP distributable)
cpack_add_component(development GROUP distributable)
cpack_add_component(tools GROUP distributable)
cpack_add_component(symbols GROUP symbols)
