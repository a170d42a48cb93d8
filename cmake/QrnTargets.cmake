# Settings shared by the project's own targets.

# Our own sources build warning-free; warnings are errors for them (not for GoogleTest).
function(qrn_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# Windows binaries must not drag in libgcc, libstdc++ or winpthread DLLs, and take the
# stack guard and its failure handler from src/runtime/, not from libssp.
function(qrn_static_runtime target)
  if(QRN_WINDOWS)
    target_link_options(${target} PRIVATE -static-libgcc
                        $<$<LINK_LANGUAGE:CXX>:-static-libstdc++> -static)
    target_link_libraries(${target} PRIVATE qrn_stack_check)
  endif()
endfunction()

# The library's own code, and the benchmark's yardsticks built as it is, for size: it runs
# once per process, at attach, and a load maps and pages in the whole image, so that each
# page of code costs every load more than any speed the code could gain (-O3 gave .text a
# fifth page).
function(qrn_library_code target)
  if(QRN_WINDOWS)
    target_compile_options(${target} PRIVATE -Os)
  endif()
endfunction()
