# Checks the macOS build's settings and its bundle step on any system:
#  - the settings of cmake/PlimoMacOS.cmake, run as a configuration for macOS would run them
#    (APPLE set, or a Mac host before project()), with and without a builder's overrides, and as
#    a configuration for another system would (nothing set);
#  - the Info.plist the bundle gets from them;
#  - host/macos/bundle.cmake on a stand-in bundle, with stand-ins for macdeployqt and codesign
#    that record how they were called.
# Given PROJECT_SOURCE_DIR, PROJECT_VERSION and WORK_DIR. In probe mode (PROBE_OUT set) it only
# runs the settings and writes what they gave to PROBE_OUT.
cmake_minimum_required(VERSION 3.25)

if(DEFINED PROBE_OUT)
  include(${PROJECT_SOURCE_DIR}/cmake/PlimoMacOS.cmake)
  plimo_macos_toolchain_defaults()
  plimo_macos_bundle_settings()
  # What host/macos/CMakeLists.txt hands to the Info.plist template, as CMake fills it in.
  set(MACOSX_BUNDLE_SHORT_VERSION_STRING "${PLIMO_BUNDLE_SHORT_VERSION}")
  set(MACOSX_BUNDLE_BUNDLE_VERSION "${PLIMO_BUNDLE_VERSION}")
  configure_file(${PROJECT_SOURCE_DIR}/host/macos/Info.plist ${PROBE_OUT}.plist)
  file(READ ${PROBE_OUT}.plist plist)
  set(report "")
  foreach(key CFBundleShortVersionString CFBundleVersion LSMinimumSystemVersion)
    string(REGEX MATCH "<key>${key}</key>[ \t\r\n]*<string>([^<]*)</string>" _ "${plist}")
    string(APPEND report "${key}=${CMAKE_MATCH_1}\n")
  endforeach()
  foreach(name CMAKE_OSX_DEPLOYMENT_TARGET CMAKE_OSX_ARCHITECTURES PLIMO_CODESIGN_IDENTITY
      PLIMO_CODESIGN_ENTITLEMENTS PLIMO_HARDENED_RUNTIME)
    if(DEFINED ${name})
      string(APPEND report "${name}=${${name}}\n")
    else()
      string(APPEND report "${name}=<unset>\n")
    endif()
  endforeach()
  file(WRITE ${PROBE_OUT} "${report}")
  return()
endif()

function(expect what actual expected)
  if(NOT "${actual}" STREQUAL "${expected}")
    message(SEND_ERROR "${what}: got \"${actual}\", expected \"${expected}\"")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(entitlements ${PROJECT_SOURCE_DIR}/host/macos/Plimo.entitlements)

# --- Settings -------------------------------------------------------------------------------------
# case | -D arguments (| separates them) | expected: target, architectures, identity, hardened
set(real_identity "Developer ID Application: Example (ABCDE12345)")
set(cases
  "macos-defaults|-DAPPLE=1|12.0|x86_64|-|OFF"
  "mac-host-before-project|-DCMAKE_HOST_APPLE=1|12.0|x86_64|-|OFF"
  "builder-overrides|-DAPPLE=1|-DCMAKE_OSX_DEPLOYMENT_TARGET=13.0|-DCMAKE_OSX_ARCHITECTURES=arm64,x86_64|-DPLIMO_CODESIGN_IDENTITY=${real_identity}|13.0|arm64,x86_64|${real_identity}|ON"
  "other-system|-DPLIMO_UNUSED=1|<unset>|<unset>|-|OFF"
  "mac-host-other-target|-DCMAKE_HOST_APPLE=1|-DCMAKE_SYSTEM_NAME=iOS|<unset>|<unset>|-|OFF")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(POP_FRONT fields name)
  list(POP_BACK fields want_hardened)
  list(POP_BACK fields want_identity)
  list(POP_BACK fields want_architectures)
  list(POP_BACK fields want_target)
  # The architectures are a list; "," stands for ";" in the table.
  set(args)
  foreach(arg IN LISTS fields)
    string(REPLACE "," "\\;" arg "${arg}")
    list(APPEND args "${arg}")
  endforeach()
  string(REPLACE "," ";" want_architectures "${want_architectures}")
  set(out ${WORK_DIR}/${name}.txt)
  execute_process(
    COMMAND ${CMAKE_COMMAND} ${args} -DPROJECT_SOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DPROJECT_VERSION=${PROJECT_VERSION} -DPROBE_OUT=${out} -P ${CMAKE_CURRENT_LIST_FILE}
    RESULT_VARIABLE result)
  expect("${name}: probe exit code" "${result}" 0)
  file(STRINGS ${out} lines)
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^([^=]+)=(.*)$" _ "${line}")
    set(got_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  endforeach()
  message(STATUS "${name}: deployment target ${got_CMAKE_OSX_DEPLOYMENT_TARGET}, "
    "architectures ${got_CMAKE_OSX_ARCHITECTURES}, "
    "versions ${got_CFBundleShortVersionString} / ${got_CFBundleVersion}, "
    "minimum system ${got_LSMinimumSystemVersion}, identity \"${got_PLIMO_CODESIGN_IDENTITY}\", "
    "hardened runtime ${got_PLIMO_HARDENED_RUNTIME}, entitlements ${got_PLIMO_CODESIGN_ENTITLEMENTS}")
  expect("${name}: deployment target" "${got_CMAKE_OSX_DEPLOYMENT_TARGET}" "${want_target}")
  expect("${name}: architectures" "${got_CMAKE_OSX_ARCHITECTURES}" "${want_architectures}")
  expect("${name}: identity" "${got_PLIMO_CODESIGN_IDENTITY}" "${want_identity}")
  expect("${name}: hardened runtime" "${got_PLIMO_HARDENED_RUNTIME}" "${want_hardened}")
  expect("${name}: entitlements" "${got_PLIMO_CODESIGN_ENTITLEMENTS}" "${entitlements}")
  expect("${name}: CFBundleShortVersionString" "${got_CFBundleShortVersionString}"
    "${PROJECT_VERSION}")
  expect("${name}: CFBundleVersion" "${got_CFBundleVersion}" "${PROJECT_VERSION}")
  if(NOT want_target STREQUAL "<unset>")
    expect("${name}: LSMinimumSystemVersion" "${got_LSMinimumSystemVersion}" "${want_target}")
  endif()
endforeach()
if(NOT EXISTS ${entitlements})
  message(SEND_ERROR "no entitlements file at ${entitlements}")
endif()

# --- Bundle step ----------------------------------------------------------------------------------
# A stand-in bundle as the link and a previous deployment leave it: a framework (with its inner
# links), a Qt plug-in and a QML plug-in reached through a link.
set(tools ${WORK_DIR}/tools)
set(log ${WORK_DIR}/tools.log)
file(MAKE_DIRECTORY ${tools})
foreach(tool macdeployqt codesign failing)
  if(tool STREQUAL "failing")
    set(body "exit 3")
  else()
    set(body "echo \"${tool} $*\" >> \"${log}\"")
  endif()
  file(WRITE ${tools}/${tool} "#!/bin/sh\n${body}\n")
  file(CHMOD ${tools}/${tool} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endforeach()

set(libraries)
foreach(library libApp.dylib libplimo_core.dylib libplimo_video_frames.dylib)
  file(WRITE ${WORK_DIR}/bin/${library} "${library}")
  list(APPEND libraries ${WORK_DIR}/bin/${library})
endforeach()

function(make_bundle bundle)
  file(REMOVE_RECURSE ${bundle})
  set(contents ${bundle}/Contents)
  file(WRITE ${contents}/MacOS/Plimo "program")
  file(WRITE ${contents}/Frameworks/QtCore.framework/Versions/A/QtCore "qt")
  file(CREATE_LINK A ${contents}/Frameworks/QtCore.framework/Versions/Current SYMBOLIC)
  file(CREATE_LINK Versions/Current/QtCore ${contents}/Frameworks/QtCore.framework/QtCore SYMBOLIC)
  file(WRITE ${contents}/PlugIns/platforms/libqcocoa.dylib "cocoa")
  file(WRITE ${contents}/PlugIns/quick/libqtquick2plugin.dylib "quick")
  file(MAKE_DIRECTORY ${contents}/Resources/qml/QtQuick)
  file(CREATE_LINK ${contents}/PlugIns/quick/libqtquick2plugin.dylib
    ${contents}/Resources/qml/QtQuick/libqtquick2plugin.dylib SYMBOLIC)
endfunction()

# run_bundle(<name> <identity> <hardened> <macdeployqt> <result var>)
function(run_bundle name identity hardened macdeployqt result_var)
  set(bundle ${WORK_DIR}/${name}/Plimo.app)
  make_bundle(${bundle})
  file(REMOVE ${log})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DBUNDLE=${bundle} "-DLIBRARIES=${libraries}"
      -DMACDEPLOYQT=${macdeployqt} -DQML_SOURCE_DIR=${PROJECT_SOURCE_DIR}/src
      -DQML_IMPORT_PATH=${WORK_DIR}/qml -DCODESIGN=${tools}/codesign "-DIDENTITY=${identity}"
      -DENTITLEMENTS=${entitlements} -DHARDENED_RUNTIME=${hardened}
      -DSTAMP=${WORK_DIR}/${name}/stamp/Plimo.app.stamp
      -P ${PROJECT_SOURCE_DIR}/host/macos/bundle.cmake
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  set(${result_var} ${result} PARENT_SCOPE)
endfunction()

foreach(identity "-" "${real_identity}")
  if(identity STREQUAL "-")
    set(name adhoc)
    set(hardened OFF)
    set(sign "--force --sign - ")
  else()
    set(name real)
    set(hardened ON)
    set(sign "--force --sign ${identity} --options runtime --timestamp ")
  endif()
  run_bundle(${name} "${identity}" ${hardened} ${tools}/macdeployqt result)
  expect("${name}: bundle step exit code" "${result}" 0)
  set(bundle ${WORK_DIR}/${name}/Plimo.app)
  set(frameworks ${bundle}/Contents/Frameworks)
  foreach(library libApp.dylib libplimo_core.dylib libplimo_video_frames.dylib)
    if(NOT EXISTS ${frameworks}/${library})
      message(SEND_ERROR "${name}: ${library} is not in Contents/Frameworks")
    endif()
  endforeach()
  file(STRINGS ${log} calls)
  list(LENGTH calls count)
  expect("${name}: tool calls" "${count}" 5)
  list(GET calls 0 deploy)
  expect("${name}: macdeployqt call" "${deploy}"
    "macdeployqt ${bundle} -qmldir=${PROJECT_SOURCE_DIR}/src -qmlimportpath=${WORK_DIR}/qml -executable=${frameworks}/libApp.dylib -executable=${frameworks}/libplimo_core.dylib -executable=${frameworks}/libplimo_video_frames.dylib")
  list(GET calls 1 sign_libraries)
  expect("${name}: libraries signed first" "${sign_libraries}"
    "codesign ${sign}${frameworks}/libApp.dylib ${frameworks}/libplimo_core.dylib ${frameworks}/libplimo_video_frames.dylib ${bundle}/Contents/PlugIns/platforms/libqcocoa.dylib ${bundle}/Contents/PlugIns/quick/libqtquick2plugin.dylib")
  list(GET calls 2 sign_frameworks)
  expect("${name}: then the frameworks" "${sign_frameworks}"
    "codesign ${sign}${frameworks}/QtCore.framework")
  list(GET calls 3 sign_bundle)
  expect("${name}: then the bundle with the entitlements" "${sign_bundle}"
    "codesign ${sign}--entitlements ${entitlements} ${bundle}")
  list(GET calls 4 verify)
  expect("${name}: then the check" "${verify}" "codesign --verify --deep --strict ${bundle}")
  if(NOT EXISTS ${WORK_DIR}/${name}/stamp/Plimo.app.stamp)
    message(SEND_ERROR "${name}: no stamp after a successful bundle step")
  endif()
endforeach()

# A failing tool fails the step and leaves no stamp, so the next build runs it again.
run_bundle(failing "-" OFF ${tools}/failing result)
if(result EQUAL 0)
  message(SEND_ERROR "failing macdeployqt: the bundle step succeeded")
endif()
if(EXISTS ${WORK_DIR}/failing/stamp/Plimo.app.stamp)
  message(SEND_ERROR "failing macdeployqt: the stamp was written")
endif()
