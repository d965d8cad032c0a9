# Makes a built Plimo.app self-contained and signs it. Run with cmake -P, given:
#   BUNDLE            the .app folder
#   LIBRARIES         the project's own libraries, placed in Contents/Frameworks
#   MACDEPLOYQT       Qt's deployment tool
#   QML_SOURCE_DIR    the QML sources whose imports are deployed
#   QML_IMPORT_PATH   where the project's own QML modules were built
#   CODESIGN          the code signing tool
#   IDENTITY          the signing identity ("-" signs ad hoc)
#   ENTITLEMENTS      the entitlements the program is signed with
#   HARDENED_RUNTIME  whether the signatures turn the hardened runtime on
#   STAMP             touched when everything succeeded
cmake_minimum_required(VERSION 3.25)

foreach(name BUNDLE LIBRARIES MACDEPLOYQT QML_SOURCE_DIR QML_IMPORT_PATH CODESIGN IDENTITY
    ENTITLEMENTS HARDENED_RUNTIME STAMP)
  if(NOT DEFINED ${name} OR "${${name}}" STREQUAL "")
    message(FATAL_ERROR "bundle.cmake: ${name} is not set")
  endif()
endforeach()

function(plimo_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "Failed (${result}): ${command}")
  endif()
endfunction()

# The app loads the transfer core and the video decoder from Contents/Frameworks; the program
# links App from there. macdeployqt then brings what each of them links (Qt, protobuf, OpenSSL,
# FFmpeg) and rewrites their references into the bundle.
set(frameworks_dir "${BUNDLE}/Contents/Frameworks")
file(MAKE_DIRECTORY "${frameworks_dir}")
set(extra_binaries)
foreach(library IN LISTS LIBRARIES)
  get_filename_component(name "${library}" NAME)
  file(COPY_FILE "${library}" "${frameworks_dir}/${name}")
  list(APPEND extra_binaries "-executable=${frameworks_dir}/${name}")
endforeach()
plimo_run("${MACDEPLOYQT}" "${BUNDLE}" "-qmldir=${QML_SOURCE_DIR}"
  "-qmlimportpath=${QML_IMPORT_PATH}" ${extra_binaries})

# Signed from the inside out: loose libraries and plug-ins, then frameworks, then the bundle with
# the entitlements. Files inside a framework are signed with the framework; links are skipped.
set(sign --force --sign "${IDENTITY}")
if(HARDENED_RUNTIME)
  list(APPEND sign --options runtime --timestamp)
endif()
file(GLOB_RECURSE contents LIST_DIRECTORIES true "${BUNDLE}/Contents/*")
list(SORT contents)
set(libraries)
set(framework_bundles)
foreach(path IN LISTS contents)
  if(IS_SYMLINK "${path}" OR path MATCHES "\\.framework/")
    continue()
  endif()
  if(path MATCHES "\\.framework$")
    list(APPEND framework_bundles "${path}")
  elseif(path MATCHES "\\.(dylib|so)$" AND NOT IS_DIRECTORY "${path}")
    list(APPEND libraries "${path}")
  endif()
endforeach()
foreach(group libraries framework_bundles)
  if(${group})
    plimo_run("${CODESIGN}" ${sign} ${${group}})
  endif()
endforeach()
plimo_run("${CODESIGN}" ${sign} --entitlements "${ENTITLEMENTS}" "${BUNDLE}")
plimo_run("${CODESIGN}" --verify --deep --strict "${BUNDLE}")

get_filename_component(stamp_dir "${STAMP}" DIRECTORY)
file(MAKE_DIRECTORY "${stamp_dir}")
file(TOUCH "${STAMP}")
