# The C run time's start-up objects and static archives as every Windows link takes them:
# copies without the ident strings of the compiler that built them ("GCC: (GNU) 12-win32",
# one per object, in the .rdata$zzz section). Nothing refers to them, yet each lands in the
# image's read-only data: 672 bytes in the product library, a sixth of a page that every
# load reads and pages in. Made at configure time, again whenever an original is
# newer. The links find them first (qrn_static_runtime), all but GCC's libraries in an
# executable's link, whose line names GCC's own folder before the target's: the programs
# carry those strings still, the DLLs that product processes load none.
find_program(QRN_LLVM_OBJCOPY NAMES llvm-objcopy-16 llvm-objcopy REQUIRED)

set(QRN_RUNTIME_OBJECTS_DIR ${PROJECT_BINARY_DIR}/runtime-objects)
file(MAKE_DIRECTORY ${QRN_RUNTIME_OBJECTS_DIR})

# The start-up objects by file name, the archives by the names the links give them (-l).
set(qrn_runtime_objects
    ${CMAKE_FIND_ROOT_PATH}/lib/dllcrt2.o ${CMAKE_FIND_ROOT_PATH}/lib/crt2.o
    ${CMAKE_FIND_ROOT_PATH}/lib/crtbegin.o ${CMAKE_FIND_ROOT_PATH}/lib/crtend.o)
foreach(archive mingw32 mingwex msvcrt moldname)  # mingw-w64's
  list(APPEND qrn_runtime_objects ${CMAKE_FIND_ROOT_PATH}/lib/lib${archive}.a)
endforeach()
foreach(archive gcc gcc_eh ssp ssp_nonshared)  # GCC's, of the win32 thread model
  list(APPEND qrn_runtime_objects ${QRN_MINGW_GCC_DIR}/lib${archive}.a)
endforeach()
foreach(source ${qrn_runtime_objects})
  get_filename_component(name ${source} NAME)
  set(copy ${QRN_RUNTIME_OBJECTS_DIR}/${name})
  if(NOT EXISTS ${source})
    message(FATAL_ERROR "the C run time's ${source} is missing")
  endif()
  if(NOT EXISTS ${copy} OR ${source} IS_NEWER_THAN ${copy})
    execute_process(COMMAND ${QRN_LLVM_OBJCOPY} --remove-section=.rdata$zzz ${source} ${copy}
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
