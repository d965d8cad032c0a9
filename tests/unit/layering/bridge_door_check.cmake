# Fails when a file under SOURCE_DIR/src outside src/bridge goes past the bridge's one door:
# when it includes a header of src/bridge that is not one of its public headers, the core's C
# header (plimo/port_api.h) or the dynamic loader (dlfcn.h), or names one of the core library's
# five symbols in a string. Only the bridge loads the core library and talks to it; everything
# else reaches the core through the client, the events and the errors below.
#
#   cmake -DSOURCE_DIR=<tree> -P bridge_door_check.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

# The door: what the rest of the application may include of the bridge.
set(public
  "bridge/core_client.h"
  "bridge/core_error.h"
  "bridge/core_events.h"
  "bridge/core_library_location.h"
  "bridge/core_log_forwarder.h"
  "bridge/core_requests.h"
  "bridge/core_start_environment.h"
  "bridge/local_state_notice.h"
  "bridge/proto_enum.h"
  "bridge/proto_fwd.h")
set(symbols InitializePortApi InitCore StartNetwork FFIRequest FreePortMemory)
list(JOIN symbols "|" symbol_names)

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}"
  "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.hpp" "${SOURCE_DIR}/src/*.cpp")
list(FILTER files EXCLUDE REGEX "^src/bridge/")
list(SORT files)
if(NOT files)
  message(FATAL_ERROR "no files under ${SOURCE_DIR}/src outside src/bridge")
endif()

set(offenders "")
foreach(file IN LISTS files)
  file(STRINGS "${SOURCE_DIR}/${file}" includes
    REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]+[>\"]")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" name "${line}")
    if((name MATCHES "^bridge/" AND NOT name IN_LIST public)
        OR name STREQUAL "plimo/port_api.h" OR name STREQUAL "dlfcn.h")
      list(APPEND offenders "${file}: ${name}")
    endif()
  endforeach()
  file(STRINGS "${SOURCE_DIR}/${file}" named REGEX "\"(${symbol_names})\"")
  foreach(line IN LISTS named)
    string(REGEX MATCH "\"(${symbol_names})\"" symbol "${line}")
    list(APPEND offenders "${file}: ${symbol}")
  endforeach()
endforeach()

if(offenders)
  list(SORT offenders)
  list(JOIN offenders "\n  " shown)
  message(FATAL_ERROR "files outside src/bridge go past its door; include its public headers "
    "and let the bridge load and call the core:\n  ${shown}")
endif()
list(LENGTH files count)
message(STATUS "${count} files outside src/bridge, all through its door")
