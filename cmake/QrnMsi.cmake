# The Windows Installer package of one installed copy of the product, built from the install
# tree by packaging/msi/make_msi.cmake with wixl:
#   cmake --build --preset win64 --target msi  ->  build/win64/QRN-<version>-<copy>-x64.msi
set(QRN_COPY_NAME COPY1 CACHE STRING
    "Name of the installed copy that the msi target packages (its registry sub-key and folder)")
find_program(QRN_WIXL wixl)

set(QRN_MSI_FILE ${CMAKE_BINARY_DIR}/QRN-${PROJECT_VERSION}-${QRN_COPY_NAME}-x64.msi)
add_custom_target(msi
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DCOPY_NAME=${QRN_COPY_NAME}
          -DVERSION=${PROJECT_VERSION} -DOUTPUT=${QRN_MSI_FILE}
          -DWORK_DIR=${CMAKE_BINARY_DIR}/msi/${QRN_COPY_NAME} -DWIXL=${QRN_WIXL}
          -P ${PROJECT_SOURCE_DIR}/packaging/msi/make_msi.cmake
  COMMENT "Windows Installer package of the copy ${QRN_COPY_NAME}"
  VERBATIM)
# The package is made from what `cmake --install` lays out, so everything installed first.
add_dependencies(msi qrninstall qrninstall_msvc_lib qrnosse qrninfo)
