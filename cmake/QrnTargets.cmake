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
