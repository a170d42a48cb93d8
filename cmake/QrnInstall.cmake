# The product's install tree, in components that the packages pick from:
#   runtime        BIN/QRNINSTALL_ZUDUVED364.dll
#   development    include/qrninstall.h; the import library in lib/; the CMake package
#   tools          BIN/qrninfo.exe
#   symbols        the separate debug files of the shipped binaries
#   trace_standin  BIN/QRNOSSE_ZUDUVED364.dll, our stand-in for the product's trace service.
#                  It is the test build with test exports: the product distributable leaves
#                  it out, so that it never replaces the product's own library on a site.
# A plain `cmake --install` lays out every component, the stand-in too, so that the tree runs.

install(TARGETS qrninstall
        RUNTIME DESTINATION BIN COMPONENT runtime
        ARCHIVE DESTINATION lib COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/qrninstall.h DESTINATION include
        COMPONENT development)

install(TARGETS qrninfo RUNTIME DESTINATION BIN COMPONENT tools)

# The stand-in's import library serves only our own test programs.
install(TARGETS qrnosse RUNTIME DESTINATION BIN COMPONENT trace_standin)
