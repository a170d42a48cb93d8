# Settings shared by the project's own targets.

# Our own sources build warning-free; warnings are errors for them (not for GoogleTest).
function(qrn_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# Windows binaries must not drag in libgcc, libstdc++ or winpthread DLLs, and take the
# stack guard and its failure handler from src/runtime/, not from libssp. They link no
# pseudo-relocations (src/runtime/pseudo_relocations.c says why), and the run time's
# objects without their ident strings (cmake/QrnRuntimeObjects.cmake): those are found
# first, by a path relative to the folder the link runs in, the target's binary folder,
# since the linker writes its command line and the objects' paths into the PDB, which
# must name no build folder.
function(qrn_static_runtime target)
  if(QRN_WINDOWS)
    file(RELATIVE_PATH objects ${CMAKE_CURRENT_BINARY_DIR} ${QRN_RUNTIME_OBJECTS_DIR})
    target_link_options(${target} PRIVATE -B${objects}/ -L${objects} -static-libgcc
                        $<$<LINK_LANGUAGE:CXX>:-static-libstdc++> -static
                        -Wl,--disable-runtime-pseudo-reloc)
    target_link_libraries(${target} PRIVATE qrn_stack_check)
  endif()
endfunction()

# The library's own code, and the benchmark's yardsticks built as it is, for size, and
# for the smallest size clang makes: it runs once per process, at attach, and a load maps
# and pages in the whole image, so that each page of code costs every load more than any
# speed the code could gain (-O3 gave .text a fifth page, -Os a fourth).
function(qrn_library_code target)
  if(QRN_WINDOWS)
    target_compile_options(${target} PRIVATE -Oz)
  endif()
endfunction()
