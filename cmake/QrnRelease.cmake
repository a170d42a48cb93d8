# Release settings of the Windows build: debug information that names no build path, a
# build ID, time stamps fixed by the sources, the stack protector and source fortification,
# the header bits a current Windows expects, and a record of the toolchain.
if(NOT QRN_WINDOWS)
  return()
endif()

# One time stamp for the build: SOURCE_DATE_EPOCH when the caller sets it, otherwise the
# time of the commit being built. The archives, the package and the SBOM carry it; a
# binary's header carries the linker's hash of its image instead (split-symbols.cmake).
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(QRN_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(COMMAND git log -1 --format=%ct
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE QRN_SOURCE_DATE_EPOCH
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT QRN_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(WARNING "No SOURCE_DATE_EPOCH and no commit to take a time from: 1980-01-01")
  set(QRN_SOURCE_DATE_EPOCH 315532800)  # the first time a ZIP entry can hold
endif()
execute_process(COMMAND git rev-parse HEAD
                WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                OUTPUT_VARIABLE QRN_SOURCE_COMMIT
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
# A new commit changes both, so configure again when HEAD moves.
execute_process(COMMAND git rev-parse --absolute-git-dir
                WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                OUTPUT_VARIABLE qrn_git_dir
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(qrn_git_dir AND EXISTS ${qrn_git_dir}/logs/HEAD)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${qrn_git_dir}/logs/HEAD)
endif()

# LIBRARY_PATH goes: the compiler would hand its folders to the linker, which writes them
# into the PDB.
set(qrn_env ${CMAKE_COMMAND} -E env --unset=LIBRARY_PATH
            SOURCE_DATE_EPOCH=${QRN_SOURCE_DATE_EPOCH})
set(CMAKE_C_LINKER_LAUNCHER ${qrn_env})
set(CMAKE_CXX_LINKER_LAUNCHER ${qrn_env})

# Debug information always (it leaves the shipped files when they are stripped), in both
# forms: DWARF for gdb and addr2line, CodeView for the PDB that Windows debuggers read. The
# source and build folders are mapped to one fixed name wherever the tree lies (in a
# debugger: set substitute-path /usr/src/qrninstall <checkout>); the build folder last, so
# that it wins when it lies inside the source folder. The compiler's command line stays
# out of the CodeView: it names the folders unmapped.
set(QRN_SOURCE_NAME /usr/src/qrninstall)
add_compile_options(
  "$<$<COMPILE_LANGUAGE:C,CXX>:-g;-gdwarf;-gcodeview;-gno-codeview-command-line>"
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=${QRN_SOURCE_NAME};-ffile-prefix-map=${PROJECT_BINARY_DIR}=${QRN_SOURCE_NAME}/build>"
  "$<$<COMPILE_LANGUAGE:C,CXX>:-fstack-protector-strong;-D_FORTIFY_SOURCE=2>")
add_link_options(
  -fstack-protector-strong
  # Every time stamp (the COFF header, the export and debug directories) and the PDB's
  # GUID from a hash of the output, so that the same inputs give the same bytes.
  -Wl,-Xlink=-Brepro
  -Wl,--dynamicbase,--high-entropy-va,--nxcompat
  -Wl,--major-subsystem-version,6,--minor-subsystem-version,0
  -Wl,--major-os-version,6,--minor-os-version,0)

# The toolchain that made the binaries, installed beside them.
function(qrn_tool_version out tool)
  execute_process(COMMAND ${tool} --version OUTPUT_VARIABLE text ERROR_QUIET)
  string(REGEX REPLACE "\n.*" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
qrn_tool_version(QRN_C_COMPILER_VERSION ${CMAKE_C_COMPILER})
qrn_tool_version(QRN_CXX_COMPILER_VERSION ${CMAKE_CXX_COMPILER})
qrn_tool_version(QRN_LINKER_VERSION ${CMAKE_LINKER})
qrn_tool_version(QRN_RC_COMPILER_VERSION ${CMAKE_RC_COMPILER})
qrn_tool_version(QRN_OBJCOPY_VERSION ${CMAKE_OBJCOPY})
qrn_tool_version(QRN_CMAKE_VERSION ${CMAKE_COMMAND})
find_program(QRN_LLVM_DLLTOOL NAMES llvm-dlltool-14 llvm-dlltool REQUIRED)
# llvm-dlltool has no --version of its own: its LLVM's, from llvm-config beside it.
get_filename_component(qrn_llvm_bin ${QRN_LLVM_DLLTOOL} REALPATH)
get_filename_component(qrn_llvm_bin ${qrn_llvm_bin} DIRECTORY)
execute_process(COMMAND ${qrn_llvm_bin}/llvm-config --version OUTPUT_VARIABLE qrn_llvm_version
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
set(QRN_DLLTOOL_VERSION "llvm-dlltool (LLVM ${qrn_llvm_version})")
find_program(QRN_WIXL wixl)
if(QRN_WIXL)
  qrn_tool_version(QRN_WIXL_VERSION ${QRN_WIXL})
  set(QRN_WIXL_VERSION "wixl ${QRN_WIXL_VERSION}")
endif()
# The flags every target compiles and links with (each target adds its own warnings and
# language options), with the source and build folders as <source> and <build>, so that
# the record names no build path.
string(TOUPPER "${CMAKE_BUILD_TYPE}" qrn_build_type)
get_directory_property(qrn_compile_options COMPILE_OPTIONS)
get_directory_property(qrn_link_options LINK_OPTIONS)
set(QRN_COMPILE_FLAGS "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${qrn_build_type}} ${qrn_compile_options}")
set(QRN_LINK_FLAGS "${CMAKE_SHARED_LINKER_FLAGS} ${qrn_link_options}")
foreach(var QRN_COMPILE_FLAGS QRN_LINK_FLAGS)
  string(REGEX REPLACE "\\$<\\$<COMPILE_LANGUAGE:C,CXX>:([^>]*)>" "\\1" ${var} "${${var}}")
  string(REPLACE ";" " " ${var} "${${var}}")
  string(REPLACE "${PROJECT_BINARY_DIR}" "<build>" ${var} "${${var}}")
  string(REPLACE "${PROJECT_SOURCE_DIR}" "<source>" ${var} "${${var}}")
  string(STRIP "${${var}}" ${var})
endforeach()
set(QRN_PACKAGE_VERSIONS "")
find_program(QRN_DPKG_QUERY dpkg-query)
if(QRN_DPKG_QUERY)
  # The toolchain (GCC's packages give the C++ library and libgcc that the binaries link
  # statically), then the tools that make and check the packages.
  foreach(p clang-16 lld-16 gcc-mingw-w64-x86-64-win32 g++-mingw-w64-x86-64-win32
            binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev cmake llvm-14 wixl msitools faketime
            osslsigncode)
    execute_process(COMMAND ${QRN_DPKG_QUERY} -W -f=\${Version} ${p}
                    OUTPUT_VARIABLE v ERROR_QUIET)
    if(v)
      string(APPEND QRN_PACKAGE_VERSIONS "package ${p} ${v}\n")
    endif()
  endforeach()
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/build-info.txt.in ${PROJECT_BINARY_DIR}/BUILD-INFO.txt
               @ONLY)

# A binary that ships: qrn_ship(<target> [<component>]). It is built as every shipped
# binary is (qrn_build_as_shipped). The binary's own install rule is elsewhere; its symbols
# go under symbols/ in the component named, by default the symbols component.
set(QRN_RELEASE_DIR ${CMAKE_CURRENT_LIST_DIR})
function(qrn_ship target)
  set(symbols ${PROJECT_BINARY_DIR}/symbols/${target})
  qrn_build_as_shipped(${target} ${symbols})
  set(component symbols)
  if(ARGC GREATER 1)
    set(component ${ARGV1})
  endif()
  install(DIRECTORY ${symbols}/ DESTINATION symbols COMPONENT ${component})
endfunction()

# qrn_build_as_shipped(<target> <symbols folder>): the link and the split of a shipped
# binary, which install nothing; the benchmark's yardsticks are built so too. The binary
# links with a PDB, whose GUID and age the CodeView record in its debug directory carries
# (the build ID that ties a stripped binary to its symbols). After the link it is split
# into the stripped binary and its DWARF symbol file (split-symbols.cmake), and the PDB and
# the stripped binary are laid out as a symbol server serves them (symbol-store.cmake),
# both under the symbols folder.
function(qrn_build_as_shipped target symbols)
  # The PDB and the map in the target's own folder (two targets of one folder may make
  # files of one name); the debug directory names the PDB by its bare name, so that it
  # names no build path, and the PDB names the link folder as the compiler maps it.
  set(pdb CMakeFiles/${target}.dir/$<TARGET_FILE_BASE_NAME:${target}>.pdb)
  set(map CMakeFiles/${target}.dir/$<TARGET_FILE_BASE_NAME:${target}>.map)
  get_target_property(link_dir ${target} BINARY_DIR)
  file(RELATIVE_PATH link_dir_in_build ${PROJECT_BINARY_DIR} ${link_dir})
  target_link_options(${target} PRIVATE -Wl,--pdb=${pdb} -Wl,-Xlink=-pdbaltpath:%_PDB%
    -Wl,-Xlink=-pdbsourcepath:${QRN_SOURCE_NAME}/build/${link_dir_in_build}
    -Wl,-Xlink=-map:${map})
  # The scripts below run after the link only: a change to them links again.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
               ${QRN_RELEASE_DIR}/split-symbols.cmake ${QRN_RELEASE_DIR}/symbol-store.cmake
               ${QRN_RELEASE_DIR}/pe-header.cmake)
  # Only this link's symbols: an earlier link had another build ID.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${symbols}
    COMMAND ${CMAKE_COMMAND} -DBINARY=$<TARGET_FILE:${target}> -DMAP=${link_dir}/${map}
            -DSYMBOLS=${symbols} -DOBJCOPY=${CMAKE_OBJCOPY} -DOBJDUMP=${CMAKE_OBJDUMP}
            -DSOURCE_DATE_EPOCH=${QRN_SOURCE_DATE_EPOCH} -P ${QRN_RELEASE_DIR}/split-symbols.cmake
    COMMAND ${CMAKE_COMMAND} -DBINARY=$<TARGET_FILE:${target}> -DPDB=${link_dir}/${pdb}
            -DSYMBOLS=${symbols} -DOBJDUMP=${CMAKE_OBJDUMP}
            -P ${QRN_RELEASE_DIR}/symbol-store.cmake
    COMMAND ${CMAKE_COMMAND} -E copy ${link_dir}/${pdb} $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()

# A module-definition file for a DLL's export table: qrn_exports(<target> <file>). The
# linker takes it by a name relative to the folder it runs in, the target's binary folder:
# it writes its command line into the PDB, which must name no build folder.
function(qrn_exports target file)
  get_filename_component(name ${file} NAME)
  configure_file(${file} ${CMAKE_CURRENT_BINARY_DIR}/${name} COPYONLY)
  target_link_options(${target} PRIVATE ${name})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${name})
endfunction()

# The version resource, and an application manifest where one is given:
# qrn_version_resource(<target> <file name> <description> [<manifest>]).
function(qrn_version_resource target file_name description)
  get_filename_component(QRN_RC_INTERNAL_NAME ${file_name} NAME_WE)
  set(QRN_RC_FILE_NAME ${file_name})
  set(QRN_RC_DESCRIPTION ${description})
  if(file_name MATCHES "\\.exe$")
    set(QRN_RC_FILETYPE VFT_APP)
  else()
    set(QRN_RC_FILETYPE VFT_DLL)
  endif()
  set(QRN_RC_EXTRA "")
  if(ARGC GREATER 3)
    # 1 is the manifest a process is created with; 24 is its resource type.
    set(QRN_RC_EXTRA "1 24 \"${ARGV3}\"")
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${QRN_RELEASE_DIR}/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  if(ARGC GREATER 3)
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${ARGV3})
  endif()
endfunction()
