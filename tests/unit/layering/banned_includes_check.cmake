# Fails when a file under SOURCE_DIR/src/FROM reaches a file under SOURCE_DIR/src/BANNED through
# any chain of includes, whatever folders the chain passes through. Each banned file reached is
# shown with the shortest chain to it from a FROM file.
#
#   cmake -DSOURCE_DIR=<tree> -DFROM=<folder of src> -DBANNED=<folder of src>
#     -P banned_includes_check.cmake

cmake_minimum_required(VERSION 3.25)

foreach(name SOURCE_DIR FROM BANNED)
  if(NOT ${name})
    message(FATAL_ERROR "${name} is not set")
  endif()
endforeach()
set(src "${SOURCE_DIR}/src")

file(GLOB_RECURSE starts RELATIVE "${SOURCE_DIR}"
  "${src}/${FROM}/*.h" "${src}/${FROM}/*.hpp" "${src}/${FROM}/*.cpp")
list(SORT starts)
if(NOT starts)
  message(FATAL_ERROR "no files under ${src}/${FROM}")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/tree_includes.cmake")

tree_reaches("${starts}" "^src/${BANNED}/" offenders)

if(offenders)
  list(SORT offenders)
  list(JOIN offenders "\n  " shown)
  message(FATAL_ERROR "src/${FROM} reaches src/${BANNED}; hand in what it needs instead:\n"
    "  ${shown}")
endif()
list(LENGTH starts count)
message(STATUS "${count} files under src/${FROM}, none reaches src/${BANNED}")
