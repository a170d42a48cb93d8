# Run after split-symbols.cmake: lays out a shipped binary's PDB and the stripped binary as
# a symbol server serves them (the layout Windows debuggers ask for), under SYMBOLS:
#   <name>.pdb/<GUID><age>/<name>.pdb       found by the CodeView record of the binary
#   <name>.dll/<time stamp><size>/<name>.dll   found by a crash dump's module list, which
#                                              records the header's time stamp and
#                                              SizeOfImage but not the binary itself
# GUID and time stamp are upper-case hex, the GUID as its text form without dashes, age and
# size hex without leading zeros. Arguments: BINARY, PDB, SYMBOLS, OBJDUMP.
execute_process(COMMAND ${OBJDUMP} -p ${BINARY} OUTPUT_VARIABLE headers
                COMMAND_ERROR_IS_FATAL ANY)
get_filename_component(pdb_name ${PDB} NAME)
if(NOT headers MATCHES "format RSDS signature ([0-9a-f]+) age ([0-9]+) pdb ([^)\n]*)")
  message(FATAL_ERROR "${BINARY}: no CodeView record in the debug directory")
endif()
if(NOT CMAKE_MATCH_3 STREQUAL pdb_name)
  message(FATAL_ERROR "${BINARY}: the debug directory names ${CMAKE_MATCH_3}, not ${pdb_name}")
endif()
string(TOUPPER ${CMAKE_MATCH_1} guid)
math(EXPR age "${CMAKE_MATCH_2}" OUTPUT_FORMAT HEXADECIMAL)
string(REGEX REPLACE "^0x" "" age ${age})
string(TOUPPER ${age} age)

include(${CMAKE_CURRENT_LIST_DIR}/pe-header.cmake)
set(pe ${PE_OFFSET})
math(EXPR at "${pe} + 8")
read_field(stamp ${at} 4)                # COFF header: TimeDateStamp
math(EXPR at "${pe} + 24 + 56")
read_field(size ${at} 4)                 # optional header (PE32+): SizeOfImage
math(EXPR stamp "${stamp}" OUTPUT_FORMAT HEXADECIMAL)
math(EXPR size "${size}" OUTPUT_FORMAT HEXADECIMAL)
string(REGEX REPLACE "^0x" "" stamp ${stamp})
string(REGEX REPLACE "^0x" "" size ${size})
string(TOUPPER ${stamp} stamp)
string(LENGTH ${stamp} digits)
while(digits LESS 8)
  string(PREPEND stamp 0)
  math(EXPR digits "${digits} + 1")
endwhile()

get_filename_component(binary_name ${BINARY} NAME)
file(COPY ${PDB} DESTINATION ${SYMBOLS}/${pdb_name}/${guid}${age})
file(COPY ${BINARY} DESTINATION ${SYMBOLS}/${binary_name}/${stamp}${size})
