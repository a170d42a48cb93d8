# Builds the Windows Installer package of one installed copy from the install tree:
#   cmake -DBUILD_DIR=<win64 build> -DCOPY_NAME=<name> -DVERSION=<a.b.c.d> -DOUTPUT=<x.msi>
#         -DWORK_DIR=<scratch folder> -DWIXL=<wixl> -DMSIBUILD=<msibuild> -DFAKETIME=<faketime>
#         -DPYTHON=<python3> -DSOURCE_DATE_EPOCH=<seconds> -DICON=<.ico>
#         [-DHELP_LINK=<url>] [-DABOUT_LINK=<url>] [-DCONTACT=<text>]
#         [-DSIGN=<scripts/sign> -DSIGN_CERT=<cert> -DSIGN_KEY=<key> [-DSIGN_PASS_FILE=<file>]
#          [-DSIGN_TIMESTAMP_URL=<url>]] [-DRELEASE_STAGE=<folder>]
#         -P make_msi.cmake
# Each install component is taken from the release stage (RELEASE_STAGE, by default one in
# WORK_DIR; the msi target shares the distributable's) and becomes the feature of the same
# name, one Windows Installer component per file. With a certificate, the stage's binaries
# are signed once, before they go into the cabinet and the ZIP, and the package itself at
# the end. Unsigned, the
# same sources give the same package byte for byte: every staged file carries the build's
# one time stamp, wixl runs at that time (faketime), and finish_msi.py derives the package
# code from the content.
cmake_minimum_required(VERSION 3.20)

foreach(var BUILD_DIR COPY_NAME VERSION OUTPUT WORK_DIR WIXL MSIBUILD FAKETIME PYTHON
            SOURCE_DATE_EPOCH ICON)
  if("${${var}}" STREQUAL "")
    message(FATAL_ERROR "make_msi.cmake: ${var} is not set")
  endif()
endforeach()
foreach(tool WIXL MSIBUILD FAKETIME)
  if(${tool} MATCHES "NOTFOUND$")
    message(FATAL_ERROR "${tool} is missing: scripts/install-deps installs it "
                        "(Debian packages wixl, msitools, faketime)")
  endif()
endforeach()
if(NOT SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH '${SOURCE_DATE_EPOCH}' is not a number of seconds")
endif()
# Windows Installer compares three version fields, each within its range.
if(NOT VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$"
   OR CMAKE_MATCH_1 GREATER 255 OR CMAKE_MATCH_2 GREATER 255 OR CMAKE_MATCH_3 GREATER 65535
   OR CMAKE_MATCH_4 GREATER 65535)
  message(FATAL_ERROR "version '${VERSION}': a package needs a.b.c.d with a, b up to 255 and "
                      "c, d up to 65535")
endif()
# What Add/Remove Programs shows; a site's own build sets its links (cmake/QrnMsi.cmake).
if(NOT DEFINED HELP_LINK)
  set(HELP_LINK "https://www.vyn.example/qrn/support")
endif()
if(NOT DEFINED ABOUT_LINK)
  set(ABOUT_LINK "https://www.vyn.example/qrn")
endif()
if(NOT DEFINED CONTACT)
  set(CONTACT "VYN QRN support")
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

function(xml_escape out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(MSI_COPY_NAME "${COPY_NAME}")
set(MSI_VERSION "${VERSION}")
set(MSI_COPY_KEY "SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\${COPY_NAME}")
# The package's own record of the build it installed, beside the copies' registrations
# (which are the library's and hold nothing else).
set(MSI_PACKAGE_KEY "SOFTWARE\\VYN\\QRN\\PACKAGES\\${COPY_NAME}")
string(REGEX REPLACE "\\.[0-9]+$" "" MSI_VERSION_BASE "${VERSION}")
string(REGEX REPLACE "^.*\\." "" MSI_VERSION_BUILD "${VERSION}")
# One product code per copy and build version; one upgrade code per copy for all builds.
copy_guid(MSI_PRODUCT_CODE "product/${VERSION}")
copy_guid(MSI_UPGRADE_CODE "upgrade")
copy_guid(MSI_REGISTRATION_GUID "registration")
copy_guid(MSI_FUNCTION_GUID "folder/FUNCTION")
copy_guid(MSI_PACKAGE_BUILD_GUID "package-build")
# wixl takes no absolute paths: the icon is copied beside the authoring.
file(COPY "${ICON}" DESTINATION "${WORK_DIR}")
get_filename_component(MSI_ICON "${ICON}" NAME)
foreach(var HELP_LINK ABOUT_LINK CONTACT)
  xml_escape(MSI_${var} "${${var}}")
endforeach()

# --- the release stage ------------------------------------------------------------------
# What ships, each file in one component only, and the package's custom action
# (msi_action), which goes into its Binary table, from the release stage
# (packaging/release_stage.py): staged, signed where a certificate is given, with the SBOM
# of what a default install lays out, the same files the distributable takes from the same
# stage. The test build of the trace service (trace_standin) is in no package.
set(components runtime tools development trace_service)
set(stage "${WORK_DIR}/stage")
file(REMOVE_RECURSE "${stage}")
if("${RELEASE_STAGE}" STREQUAL "")
  set(RELEASE_STAGE "${WORK_DIR}/release-stage")
endif()
set(stage_options "")
if(NOT "${SIGN_CERT}" STREQUAL "")
  set(sign_options --cert "${SIGN_CERT}" --key "${SIGN_KEY}")
  if(NOT "${SIGN_PASS_FILE}" STREQUAL "")
    list(APPEND sign_options --pass-file "${SIGN_PASS_FILE}")
  endif()
  if(NOT "${SIGN_TIMESTAMP_URL}" STREQUAL "")
    list(APPEND sign_options --timestamp "${SIGN_TIMESTAMP_URL}")
  endif()
  set(stage_options --sign "${SIGN}" ${sign_options})
endif()
execute_process(COMMAND "${PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/../release_stage.py"
                        --cmake "${CMAKE_COMMAND}" --build-dir "${BUILD_DIR}"
                        --stage "${RELEASE_STAGE}" --version "${VERSION}"
                        --epoch "${SOURCE_DATE_EPOCH}"
                        --papers "${CMAKE_CURRENT_LIST_DIR}/../papers/papers.py"
                        ${stage_options} --copy-into "${stage}"
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the release stage ${RELEASE_STAGE} could not be made")
endif()

set(all_files "")
foreach(component ${components})
  file(GLOB_RECURSE files RELATIVE "${stage}/${component}" "${stage}/${component}/*")
  list(SORT files)
  set(files_${component} ${files})
  foreach(file ${files})
    if(file IN_LIST all_files)
      message(FATAL_ERROR "${file} is installed by two components")
    endif()
    list(APPEND all_files ${file})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES all_files)
# Every file of the whole install tree belongs to a feature, or to what a site package does
# not carry: the symbols (ours and the stand-in's) and the test build of the trace service.
# A component added later is not left out unnoticed.
set(left_out "")
foreach(component symbols trace_standin trace_standin_symbols "")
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
if(NOT "BIN/QRNOSSE_ZUDUVED364.dll" IN_LIST files_trace_service)
  message(FATAL_ERROR "the trace_service component holds no BIN/QRNOSSE_ZUDUVED364.dll")
endif()

# Every staged file and folder with the build's time stamp: the cabinet keeps each file's.
execute_process(COMMAND find "${stage}" -exec touch -h -d "@${SOURCE_DATE_EPOCH}" {} +
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not stamp the staged files")
endif()

# --- the authoring ----------------------------------------------------------------------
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
  foreach(component ${components})
    foreach(file ${files_${component}})
      get_filename_component(dir "${file}" DIRECTORY)
      if(NOT dir STREQUAL folder)
        continue()
      endif()
      installer_id(id "File_" "${file}")
      copy_guid(guid "file/${file}")
      claim_id(${id})
      # wixl takes no absolute paths: sources are relative to the scratch folder.
      xml_escape(source "stage/${component}/${file}")
      string(APPEND text "${inner}<Component Id=\"${id}\" Guid=\"${guid}\" Win64=\"yes\">\n"
                         "${inner}  <File Id=\"${id}\" Source=\"${source}\" KeyPath=\"yes\"/>\n"
                         "${inner}</Component>\n")
      set(refs_${component} "${refs_${component}}      <ComponentRef Id=\"${id}\"/>\n")
    endforeach()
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

set(folder_check "${stage}/msi_action/msi_action/QRNFOLDERCHECK.dll")
if(NOT EXISTS "${folder_check}")
  message(FATAL_ERROR "the msi_action component holds no msi_action/QRNFOLDERCHECK.dll")
endif()
file(RELATIVE_PATH MSI_FOLDER_CHECK "${WORK_DIR}" "${folder_check}")

set(wxs "${WORK_DIR}/${COPY_NAME}.wxs")
configure_file("${CMAKE_CURRENT_LIST_DIR}/copy.wxs.in" "${wxs}" @ONLY)
# wixl writes the current time into the package's summary: the build's time stamp, in UTC.
execute_process(COMMAND date -u -d "@${SOURCE_DATE_EPOCH}" "+%Y-%m-%d %H:%M:%S"
                OUTPUT_VARIABLE stamp OUTPUT_STRIP_TRAILING_WHITESPACE)
set(unfinished "${WORK_DIR}/${COPY_NAME}.unfinished.msi")
file(REMOVE "${unfinished}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
                        "${FAKETIME}" -f "${stamp}" "${WIXL}" -a x64 -o "${unfinished}" "${wxs}"
                WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "wixl failed on ${wxs}")
endif()

# What wixl cannot author: file versions and languages, the folder's ACL, the inclusive
# upgrade row, the package code from the content.
execute_process(COMMAND "${PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/finish_msi.py"
                        --msibuild "${MSIBUILD}" --wxs "${wxs}" --work "${WORK_DIR}"
                        --subject "QRN ${VERSION}, installed copy ${COPY_NAME}"
                        "${unfinished}"
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "finish_msi.py failed on ${unfinished}")
endif()

if(NOT "${SIGN_CERT}" STREQUAL "")
  execute_process(COMMAND "${SIGN}" ${sign_options} "${unfinished}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "signing ${unfinished} failed")
  endif()
endif()
file(RENAME "${unfinished}" "${OUTPUT}")
message(STATUS "${OUTPUT}: copy ${COPY_NAME}, product code ${MSI_PRODUCT_CODE}")
