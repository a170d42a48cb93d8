# Cross build for 64-bit Windows: clang 16 and lld 16 for the mingw-w64 target, over the
# mingw-w64 headers and import libraries and GCC's win32-thread-model run time (libstdc++,
# libgcc). clang writes CodeView beside DWARF, and lld turns the CodeView into a PDB that
# Windows debuggers read; gdb and addr2line keep reading the DWARF.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The versioned names: the unversioned ones are Debian's default LLVM, another release.
set(CMAKE_C_COMPILER clang-16)
set(CMAKE_CXX_COMPILER clang++-16)
set(CMAKE_C_COMPILER_TARGET x86_64-w64-mingw32)
set(CMAKE_CXX_COMPILER_TARGET x86_64-w64-mingw32)
set(CMAKE_LINKER /usr/bin/ld.lld-16)
set(CMAKE_AR /usr/bin/llvm-ar-16)
set(CMAKE_RANLIB /usr/bin/llvm-ranlib-16)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_OBJCOPY x86_64-w64-mingw32-objcopy)
set(CMAKE_OBJDUMP x86_64-w64-mingw32-objdump)
set(CMAKE_NM x86_64-w64-mingw32-nm)

# GCC's run time of the win32 thread model, named through the -win32 compiler: the
# unsuffixed names are alternatives links, and the posix variant would change every
# binary. clang finds neither its C++ headers nor its libraries by itself.
execute_process(COMMAND x86_64-w64-mingw32-gcc-win32 -print-libgcc-file-name
                OUTPUT_VARIABLE qrn_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
get_filename_component(QRN_MINGW_GCC_DIR ${qrn_libgcc} DIRECTORY)
set(qrn_cxx_headers ${QRN_MINGW_GCC_DIR}/include/c++)
# Set, not appended: CMake reads this file more than once.
set(CMAKE_CXX_FLAGS_INIT
    "-stdlib++-isystem ${qrn_cxx_headers} -stdlib++-isystem ${qrn_cxx_headers}/x86_64-w64-mingw32 -stdlib++-isystem ${qrn_cxx_headers}/backward")
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "--ld-path=${CMAKE_LINKER} -L${QRN_MINGW_GCC_DIR}")
endforeach()

# lld has no --push-state, which CMake's whole-archive feature for GNU ld uses.
foreach(lang C CXX)
  set(CMAKE_${lang}_LINK_LIBRARY_USING_WHOLE_ARCHIVE
      "LINKER:--whole-archive" "<LINK_ITEM>" "LINKER:--no-whole-archive")
  set(CMAKE_${lang}_LINK_LIBRARY_USING_WHOLE_ARCHIVE_SUPPORTED TRUE)
endforeach()

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# CTest runs every Windows program through Wine, with a prefix inside the build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh")
