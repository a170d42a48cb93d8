# What split-symbols.cmake and symbol-store.cmake read of a binary's headers, included by
# both: read_field(<out> <offset> <size>), a little-endian field of BINARY as a number, and
# PE_OFFSET, where the PE signature stands (e_lfanew), so that the COFF header's
# TimeDateStamp is at PE_OFFSET + 8 and the optional header's SizeOfImage at
# PE_OFFSET + 24 + 56 (PE32+).
function(read_field out offset size)
  file(READ ${BINARY} raw OFFSET ${offset} LIMIT ${size} HEX)
  string(REGEX MATCHALL ".." bytes ${raw})
  list(REVERSE bytes)
  string(JOIN "" value ${bytes})
  math(EXPR value "0x${value}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()
read_field(PE_OFFSET 60 4)
