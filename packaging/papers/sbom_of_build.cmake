# The SBOM of the build's own install tree, build/win64/QRN.spdx.json, which the runtime
# component installs: the distributable's components staged into a scratch folder and
# described by papers.py sbom (its own earlier copy among them left out). The packages
# write it again from what they stage, once their binaries are signed.
#   cmake -DBUILD_DIR=<build> -DPYTHON=<python3> -DPAPERS=<papers.py> -DVERSION=<a.b.c.d>
#         -DSOURCE_DATE_EPOCH=<seconds> -P sbom_of_build.cmake
set(stage "${BUILD_DIR}/sbom-stage")
file(REMOVE_RECURSE "${stage}")
set(roots "")
foreach(component runtime trace_service development tools)
  execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${stage}/${component}"
                          --component ${component}
                  OUTPUT_QUIET RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install of the component ${component} failed")
  endif()
  list(APPEND roots "${stage}/${component}")
endforeach()
execute_process(COMMAND "${PYTHON}" "${PAPERS}" sbom --build-info "${BUILD_DIR}/BUILD-INFO.txt"
                        --version "${VERSION}" --epoch "${SOURCE_DATE_EPOCH}"
                        --out "${BUILD_DIR}/QRN.spdx.json" ${roots}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "papers.py sbom failed")
endif()
file(REMOVE_RECURSE "${stage}")
