# Fails when a header under SOURCE_DIR/src/presentation includes a generated message header
# (*.pb.h). The record list models, record states and the progress rule hold the core's records
# and may.
#
#   cmake -DSOURCE_DIR=<tree> -P generated_includes_check.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(allowed
  "src/presentation/common/records/model/record_progress.h"
  "src/presentation/common/records/model/record_state.h"
  "src/presentation/common/records/receive/receive_record_list_model.h"
  "src/presentation/common/records/send/send_record_list_model.h")

file(GLOB_RECURSE headers RELATIVE "${SOURCE_DIR}"
  "${SOURCE_DIR}/src/presentation/*.h" "${SOURCE_DIR}/src/presentation/*.hpp")
list(SORT headers)
if(NOT headers)
  message(FATAL_ERROR "no headers under ${SOURCE_DIR}/src/presentation")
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
  message(FATAL_ERROR "presentation headers include generated message headers; keep the "
    "messages in the sources (plain values or a declaration in the header):\n  ${shown}")
endif()
list(LENGTH headers count)
message(STATUS "${count} presentation headers, none includes a generated message header")
