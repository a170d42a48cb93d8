# The Windows Installer package of one installed copy of the product, built from the install
# tree by packaging/msi/make_msi.cmake with wixl, finished with msibuild:
#   cmake --build --preset win64 --target msi  ->  build/win64/QRN-<version>-<copy>-x64.msi
# Signed where QRN_SIGN_CERT and QRN_SIGN_KEY are set (cmake/QrnPackage.cmake): its files
# from the release stage, build/win64/release-stage, which the package target shares, so
# that both carry the same signed binaries and SBOM; then the package itself. Unsigned,
# the same commit gives the same bytes.
set(QRN_ARP_HELP_LINK "https://www.vyn.example/qrn/support" CACHE STRING
    "Add/Remove Programs: the package's support link (ARPHELPLINK)")
set(QRN_ARP_ABOUT_LINK "https://www.vyn.example/qrn" CACHE STRING
    "Add/Remove Programs: the product's web page (ARPURLINFOABOUT)")
set(QRN_ARP_CONTACT "VYN QRN support" CACHE STRING "Add/Remove Programs: whom to contact (ARPCONTACT)")
find_program(QRN_WIXL wixl)
find_program(QRN_MSIBUILD msibuild)
find_program(QRN_FAKETIME faketime)
find_program(QRN_MSIINFO msiinfo)

# The package's custom action, which checks INSTALLDIR as given (its launch conditions
# refuse what it finds wrong): a DLL in the package's Binary table, installed nowhere,
# signed with the shipped binaries (component msi_action, which no archive takes).
add_library(qrnfoldercheck SHARED ${PROJECT_SOURCE_DIR}/packaging/msi/folder_check/folder_check.cpp
                                  ${PROJECT_SOURCE_DIR}/packaging/msi/folder_check/folder_rule.cpp)
set_target_properties(qrnfoldercheck PROPERTIES OUTPUT_NAME QRNFOLDERCHECK PREFIX ""
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/msi-action
                      ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/msi-action/lib)
qrn_exports(qrnfoldercheck ${PROJECT_SOURCE_DIR}/packaging/msi/folder_check/folder_check.def)
target_compile_options(qrnfoldercheck PRIVATE -fno-exceptions -fno-rtti)
target_link_libraries(qrnfoldercheck PRIVATE -lmsi)
qrn_warnings(qrnfoldercheck)
qrn_static_runtime(qrnfoldercheck)
qrn_version_resource(qrnfoldercheck QRNFOLDERCHECK.dll
                     "QRN installer package: the check of the install folder given")
qrn_ship(qrnfoldercheck)
install(TARGETS qrnfoldercheck RUNTIME DESTINATION msi_action COMPONENT msi_action
        EXCLUDE_FROM_ALL)

# QRN_COPY_NAME, QRN_MSI_FILE and QRN_MSI_INPUTS are set in cmake/QrnPackage.cmake, whose
# SHA256SUMS lists this package too.
set(QRN_MSI_ICON ${PROJECT_SOURCE_DIR}/packaging/icon/qrn.ico)
add_custom_target(msi
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DCOPY_NAME=${QRN_COPY_NAME}
          -DVERSION=${PROJECT_VERSION} -DOUTPUT=${QRN_MSI_FILE}
          -DWORK_DIR=${CMAKE_BINARY_DIR}/msi/${QRN_COPY_NAME} -DWIXL=${QRN_WIXL}
          -DMSIBUILD=${QRN_MSIBUILD} -DFAKETIME=${QRN_FAKETIME} -DPYTHON=${QRN_PYTHON3}
          -DSOURCE_DATE_EPOCH=${QRN_SOURCE_DATE_EPOCH} -DICON=${QRN_MSI_ICON}
          -DHELP_LINK=${QRN_ARP_HELP_LINK} -DABOUT_LINK=${QRN_ARP_ABOUT_LINK}
          -DCONTACT=${QRN_ARP_CONTACT}
          -DSIGN=${PROJECT_SOURCE_DIR}/scripts/sign -DSIGN_CERT=${QRN_SIGN_CERT}
          -DSIGN_KEY=${QRN_SIGN_KEY} -DSIGN_PASS_FILE=${QRN_SIGN_PASS_FILE}
          -DSIGN_TIMESTAMP_URL=${QRN_SIGN_TIMESTAMP_URL} -DRELEASE_STAGE=${QRN_RELEASE_STAGE}
          -P ${PROJECT_SOURCE_DIR}/packaging/msi/make_msi.cmake
  # SHA256SUMS beside it lists the package with the archives, signed where they are.
  COMMAND ${CMAKE_COMMAND} -DDIR=${CMAKE_BINARY_DIR} -DVERSION=${PROJECT_VERSION}
          -DMSI=${QRN_MSI_FILE} "-DMSI_INPUTS=${QRN_MSI_INPUTS}" -DSIGN_CERT=${QRN_SIGN_CERT} -DSIGN_KEY=${QRN_SIGN_KEY}
          -DSIGN_PASS_FILE=${QRN_SIGN_PASS_FILE} -DSIGN_TIMESTAMP_URL=${QRN_SIGN_TIMESTAMP_URL}
          -DPYTHON=${QRN_PYTHON3}
          -P ${PROJECT_SOURCE_DIR}/packaging/sums.cmake
  COMMENT "Windows Installer package of the copy ${QRN_COPY_NAME}"
  VERBATIM)
# The package is made from what `cmake --install` lays out, so everything installed first.
add_dependencies(msi qrninstall qrninstall_msvc_lib qrnosse qrnosse_release qrninfo
                 qrnfoldercheck)
