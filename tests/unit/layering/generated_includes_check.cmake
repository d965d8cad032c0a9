# Fails when a header of the views (the kit, the shell and the feature folders under
# SOURCE_DIR/src) includes a generated message header (*.pb.h). The record lists' side table,
# record states and the progress rule hold the core's records and may.
#
#   cmake -DSOURCE_DIR=<tree> -P generated_includes_check.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(allowed
  "src/records/model/record_progress.h"
  "src/records/model/record_side.h"
  "src/records/model/record_state.h")

set(view_folders ui shell send records detail settings prompts)
set(patterns "")
foreach(folder IN LISTS view_folders)
  list(APPEND patterns "${SOURCE_DIR}/src/${folder}/*.h" "${SOURCE_DIR}/src/${folder}/*.hpp")
endforeach()
file(GLOB_RECURSE headers RELATIVE "${SOURCE_DIR}" ${patterns})
list(SORT headers)
if(NOT headers)
  message(FATAL_ERROR "no view headers under ${SOURCE_DIR}/src")
endif()

set(offenders "")
foreach(header IN LISTS headers)
  if(header IN_LIST allowed)
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${header}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]*\\.pb\\.h[>\"]")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    list(APPEND offenders "${header}: ${line}")
  endforeach()
endforeach()

if(offenders)
  list(JOIN offenders "\n  " shown)
  message(FATAL_ERROR "view headers include generated message headers; keep the "
    "messages in the sources (plain values or a declaration in the header):\n  ${shown}")
endif()
list(LENGTH headers count)
message(STATUS "${count} view headers, none includes a generated message header")
