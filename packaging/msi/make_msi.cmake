# Builds the Windows Installer package of one installed copy from the install tree:
#   cmake -DBUILD_DIR=<win64 build> -DCOPY_NAME=<name> -DVERSION=<a.b.c.d> -DOUTPUT=<x.msi>
#         -DWORK_DIR=<scratch folder> -DWIXL=<wixl> -P make_msi.cmake
# Each install component is staged on its own and becomes the feature of the same name,
# one Windows Installer component per file.
cmake_minimum_required(VERSION 3.20)

foreach(var BUILD_DIR COPY_NAME VERSION OUTPUT WORK_DIR WIXL)
  if("${${var}}" STREQUAL "")
    message(FATAL_ERROR "make_msi.cmake: ${var} is not set")
  endif()
endforeach()

if(WIXL MATCHES "NOTFOUND$")
  message(FATAL_ERROR "wixl is missing: scripts/install-deps installs it (Debian package wixl)")
endif()

# The copy name becomes a registry key, a folder and part of the file name. 127 characters
# at most: the library's queries hand the lookup room for no more.
string(LENGTH "${COPY_NAME}" name_length)
if(NOT COPY_NAME MATCHES "^[A-Za-z0-9_.-]+$" OR name_length GREATER 127)
  message(FATAL_ERROR "copy name '${COPY_NAME}': use 1 to 127 letters, digits, '_', '.' or '-'")
endif()

# Our own namespace for the name-based (SHA-1) UUIDs of the packages. Never change it: every
# shipped copy's product, upgrade and component codes follow from it. Registry key names
# ignore letter case, so the codes do too.
set(namespace 650d768d-a030-4929-a61b-2be2c70ec9e2)
string(TOUPPER "${COPY_NAME}" copy_key)
function(copy_guid out what)
  string(UUID guid NAMESPACE ${namespace} NAME "${copy_key}/${what}" TYPE SHA1 UPPER)
  set(${out} ${guid} PARENT_SCOPE)
endfunction()

set(MSI_COPY_NAME "${COPY_NAME}")
set(MSI_VERSION "${VERSION}")
set(MSI_COPY_KEY "SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\${COPY_NAME}")
# One product code per copy and build version; one upgrade code per copy for all builds.
copy_guid(MSI_PRODUCT_CODE "product/${VERSION}")
copy_guid(MSI_UPGRADE_CODE "upgrade")
copy_guid(MSI_REGISTRATION_GUID "registration")

# --- the install tree, one component at a time ------------------------------------------
set(components runtime tools development trace_standin)
set(stage "${WORK_DIR}/stage")
file(REMOVE_RECURSE "${stage}")
set(all_files "")
foreach(component ${components})
  execute_process(
    COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${stage}/${component}"
            --component ${component}
    OUTPUT_QUIET RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install of the component ${component} failed")
  endif()
  file(GLOB_RECURSE files RELATIVE "${stage}/${component}" "${stage}/${component}/*")
  list(SORT files)
  set(files_${component} ${files})
  foreach(file ${files})
    if(file IN_LIST all_files)
      message(FATAL_ERROR "${file} is installed by two components")
    endif()
    list(APPEND all_files ${file})
    set(component_of_${file} ${component})
  endforeach()
endforeach()
# Every file of the whole install tree belongs to a feature, or to the symbols (ours and the
# stand-in's), which a site package does not carry: a component added later is not left
# out unnoticed.
set(left_out "")
foreach(component symbols trace_standin_symbols "")
  # Side by side, not nested: the whole tree must not take in the symbols' own folder.
  set(prefix "${stage}/left-out/whole")
  set(only_component "")
  if(NOT component STREQUAL "")
    set(prefix "${stage}/left-out/${component}")
    set(only_component --component ${component})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
                          ${only_component} OUTPUT_QUIET RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install ${only_component} failed")
  endif()
  file(GLOB_RECURSE files RELATIVE "${prefix}" "${prefix}/*")
  if(component STREQUAL "")
    foreach(file ${files})
      if(NOT file IN_LIST all_files AND NOT file IN_LIST left_out)
        message(FATAL_ERROR "${file} is installed by no component that the package knows")
      endif()
    endforeach()
  else()
    list(APPEND left_out ${files})
  endif()
endforeach()
file(REMOVE_RECURSE "${stage}/left-out")

if(NOT "BIN/QRNINSTALL_ZUDUVED364.dll" IN_LIST files_runtime)
  message(FATAL_ERROR "the runtime component holds no BIN/QRNINSTALL_ZUDUVED364.dll")
endif()

# --- the authoring ----------------------------------------------------------------------
function(xml_escape out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Installer identifiers: letters, digits, '_' and '.', at most 72 characters.
function(installer_id out prefix path)
  string(REGEX REPLACE "[^A-Za-z0-9_.]" "_" id "${prefix}${path}")
  string(LENGTH "${id}" length)
  if(length GREATER 72)
    string(MD5 hash "${path}")
    set(id "${prefix}${hash}")
  endif()
  set(${out} ${id} PARENT_SCOPE)
endfunction()

# Every folder of the tree, parents first.
set(folders "")
foreach(file ${all_files})
  get_filename_component(dir "${file}" DIRECTORY)
  while(NOT dir STREQUAL "")
    list(APPEND folders "${dir}")
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES folders)
list(SORT folders)

set(used_ids "")
function(claim_id id)
  if(id IN_LIST used_ids)
    message(FATAL_ERROR "two installed paths make the installer identifier ${id}")
  endif()
  set(used_ids ${used_ids} ${id} PARENT_SCOPE)
endfunction()

# The Directory elements of one folder (relative path, "" for INSTALLDIR's own files) with
# the components of its files, and of its sub-folders, into the variable xml.
function(emit_folder folder indent)
  set(text "")
  set(inner "${indent}")
  if(NOT folder STREQUAL "")
    installer_id(dir_id "Dir_" "${folder}")
    claim_id(${dir_id})
    get_filename_component(name "${folder}" NAME)
    xml_escape(name "${name}")
    string(APPEND text "${indent}<Directory Id=\"${dir_id}\" Name=\"${name}\">\n")
    set(inner "${indent}  ")
  endif()
  foreach(file ${all_files})
    get_filename_component(dir "${file}" DIRECTORY)
    if(NOT dir STREQUAL folder)
      continue()
    endif()
    installer_id(id "File_" "${file}")
    claim_id(${id})
    copy_guid(guid "file/${file}")
    set(component ${component_of_${file}})
    # wixl takes no absolute paths: sources are relative to the scratch folder.
    xml_escape(source "stage/${component}/${file}")
    string(APPEND text "${inner}<Component Id=\"${id}\" Guid=\"${guid}\" Win64=\"yes\">\n"
                       "${inner}  <File Id=\"${id}\" Source=\"${source}\" KeyPath=\"yes\"/>\n"
                       "${inner}</Component>\n")
    set(refs_${component} "${refs_${component}}      <ComponentRef Id=\"${id}\"/>\n")
  endforeach()
  foreach(sub ${folders})
    get_filename_component(parent "${sub}" DIRECTORY)
    if(parent STREQUAL folder)
      emit_folder("${sub}" "${inner}")
      string(APPEND text "${xml}")
    endif()
  endforeach()
  if(NOT folder STREQUAL "")
    string(APPEND text "${indent}</Directory>\n")
  endif()
  set(xml "${text}" PARENT_SCOPE)
  set(used_ids ${used_ids} PARENT_SCOPE)
  foreach(component ${components})
    set(refs_${component} "${refs_${component}}" PARENT_SCOPE)
  endforeach()
endfunction()

emit_folder("" "              ")
string(REGEX REPLACE "\n$" "" MSI_DIRECTORIES "${xml}")
foreach(component ${components})
  string(REGEX REPLACE "\n$" "" MSI_FEATURE_${component} "${refs_${component}}")
endforeach()

set(wxs "${WORK_DIR}/${COPY_NAME}.wxs")
configure_file("${CMAKE_CURRENT_LIST_DIR}/copy.wxs.in" "${wxs}" @ONLY)
execute_process(COMMAND "${WIXL}" -a x64 -o "${OUTPUT}" "${wxs}" WORKING_DIRECTORY "${WORK_DIR}"
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "wixl failed on ${wxs}")
endif()
message(STATUS "${OUTPUT}: copy ${COPY_NAME}, product code ${MSI_PRODUCT_CODE}")
