# Run after a shipped Windows binary is linked: moves its debug information into a symbol
# file named by its build ID, SYMBOLS/.build-id/<first two hex digits>/<the rest>.debug (where
# gdb looks with debug-file-directory set to SYMBOLS), and strips the binary, which keeps the
# build ID in its debug directory. The binary gets no GNU debuglink: gdb finds the symbol
# file by the build ID, addr2line reads it directly, and under Wine a load maps each
# section on its own, so that one section of 44 bytes cost a load about 2% of its time.
# lld writes no COFF symbol table into a binary it writes a PDB for, so the symbol file gets
# one from the linker's map (every public and static symbol): gdb names an address by it
# where no DWARF covers the code (the C run time's, libstdc++'s), and nm reads it.
# Arguments: BINARY, MAP, SYMBOLS, OBJCOPY, OBJDUMP, SOURCE_DATE_EPOCH.
#
# objcopy writes the COFF header's time stamp anew, from SOURCE_DATE_EPOCH. It is given the
# one the linker wrote (lld's /Brepro: a hash of the linked image, as in the export and
# debug directories), so that the stamp stays content-derived: a debugger's symbol store
# keys a binary by it and SizeOfImage, and two builds with other bytes (another version, a
# point update of the toolchain) must not share a key, as they would with the commit time.

include(${CMAKE_CURRENT_LIST_DIR}/pe-header.cmake)
math(EXPR stamp_offset "${PE_OFFSET} + 8")
read_field(linker_stamp ${stamp_offset} 4)
if(linker_stamp EQUAL SOURCE_DATE_EPOCH)
  message(FATAL_ERROR "${BINARY}: the linker's time stamp is SOURCE_DATE_EPOCH, not a hash "
                      "of the image (is -Brepro given?)")
endif()
set(ENV{SOURCE_DATE_EPOCH} ${linker_stamp})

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

# The section names by number, as the map numbers them (from 1).
execute_process(COMMAND ${OBJDUMP} -h ${BINARY} OUTPUT_VARIABLE sections
                COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "\n +[0-9]+ +[^ ]+" sections "${sections}")
set(section_names "")
foreach(line IN LISTS sections)
  string(REGEX MATCH "[^ ]+$" name "${line}")
  list(APPEND section_names ${name})
endforeach()
# " 0001:00000870       name       0000000180001870     lib:object", publics first, then
# the static symbols; the sections' own symbols (".text") and absolute ones are left out.
set(symbols "")
set(binding global)
file(STRINGS ${MAP} all_lines)
foreach(line IN LISTS all_lines)
  if(line MATCHES "^ Static symbols")
    set(binding local)
  elseif(line MATCHES "^ ([0-9a-f]+):([0-9a-f]+) +([^ .][^ ]*) +[0-9a-f]+ ")
    set(offset ${CMAKE_MATCH_2})
    set(name ${CMAKE_MATCH_3})
    math(EXPR index "0x${CMAKE_MATCH_1} - 1")
    if(index LESS 0)
      continue()
    endif()
    list(GET section_names ${index} section)
    set(kind object)
    if(section MATCHES "^\\.text")
      set(kind function)
    endif()
    string(APPEND symbols "--add-symbol \"${name}=${section}:0x${offset},${binding},${kind}\"\n")
  endif()
endforeach()
file(WRITE ${debug}.symbols "${symbols}")
execute_process(COMMAND ${OBJCOPY} @${debug}.symbols ${debug} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${debug}.symbols)
execute_process(COMMAND ${OBJCOPY} --strip-all ${BINARY}
                COMMAND_ERROR_IS_FATAL ANY)
