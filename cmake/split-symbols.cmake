# Run after a shipped Windows binary is linked: moves its debug information into a symbol
# file named by its build ID, SYMBOLS/.build-id/<first two hex digits>/<the rest>.debug (where
# gdb looks with debug-file-directory set to SYMBOLS), and strips the binary, which keeps the
# build ID in its debug directory and names the symbol file in a GNU debuglink.
# Arguments: BINARY, SYMBOLS, OBJCOPY, OBJDUMP, SOURCE_DATE_EPOCH.
set(ENV{SOURCE_DATE_EPOCH} ${SOURCE_DATE_EPOCH})  # objcopy writes the header's time stamp

execute_process(COMMAND ${OBJDUMP} -p ${BINARY} OUTPUT_VARIABLE headers
                COMMAND_ERROR_IS_FATAL ANY)
if(NOT headers MATCHES "format RSDS signature ([0-9a-f]+)")
  message(FATAL_ERROR "${BINARY}: no build ID in the debug directory")
endif()
string(SUBSTRING ${CMAKE_MATCH_1} 0 2 head)
string(SUBSTRING ${CMAKE_MATCH_1} 2 -1 rest)

file(MAKE_DIRECTORY ${SYMBOLS}/.build-id/${head})
set(debug ${SYMBOLS}/.build-id/${head}/${rest}.debug)
execute_process(COMMAND ${OBJCOPY} --only-keep-debug ${BINARY} ${debug}
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${OBJCOPY} --strip-all --add-gnu-debuglink=${debug} ${BINARY}
                COMMAND_ERROR_IS_FATAL ANY)
