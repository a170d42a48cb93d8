# The Windows Installer package of one installed copy of the product, built from the install
# tree by packaging/msi/make_msi.cmake with wixl, finished with msibuild:
#   cmake --build --preset win64 --target msi  ->  build/win64/QRN-<version>-<copy>-x64.msi
# Signed (the staged binaries, then the package) where QRN_SIGN_CERT and QRN_SIGN_KEY are
# set (cmake/QrnPackage.cmake); unsigned, the same commit gives the same bytes.
set(QRN_ARP_HELP_LINK "https://www.vyn.example/qrn/support" CACHE STRING
    "Add/Remove Programs: the package's support link (ARPHELPLINK)")
set(QRN_ARP_ABOUT_LINK "https://www.vyn.example/qrn" CACHE STRING
    "Add/Remove Programs: the product's web page (ARPURLINFOABOUT)")
set(QRN_ARP_CONTACT "VYN QRN support" CACHE STRING "Add/Remove Programs: whom to contact (ARPCONTACT)")
find_program(QRN_WIXL wixl)
find_program(QRN_MSIBUILD msibuild)
find_program(QRN_FAKETIME faketime)
find_program(QRN_MSIINFO msiinfo)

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
          -DSIGN_TIMESTAMP_URL=${QRN_SIGN_TIMESTAMP_URL}
          -P ${PROJECT_SOURCE_DIR}/packaging/msi/make_msi.cmake
  # SHA256SUMS beside it lists the package with the archives, signed where they are.
  COMMAND ${CMAKE_COMMAND} -DDIR=${CMAKE_BINARY_DIR} -DVERSION=${PROJECT_VERSION}
          -DMSI=${QRN_MSI_FILE} "-DMSI_INPUTS=${QRN_MSI_INPUTS}" -DSIGN_CERT=${QRN_SIGN_CERT} -DSIGN_KEY=${QRN_SIGN_KEY}
          -DSIGN_PASS_FILE=${QRN_SIGN_PASS_FILE}
          -P ${PROJECT_SOURCE_DIR}/packaging/sums.cmake
  COMMENT "Windows Installer package of the copy ${QRN_COPY_NAME}"
  VERBATIM)
# The package is made from what `cmake --install` lays out, so everything installed first.
add_dependencies(msi qrninstall qrninstall_msvc_lib qrnosse qrnosse_release qrninfo)
