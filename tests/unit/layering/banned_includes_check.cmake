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

# Breadth first from every FROM file at once; a banned file ends its chain.
set(queue "${starts}")
set(seen "${starts}")
foreach(start IN LISTS starts)
  set(chain_${start} "${start}")
endforeach()
set(offenders "")
while(queue)
  list(POP_FRONT queue file)
  tree_includes("${file}" includes)
  foreach(next IN LISTS includes)
    if(next IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${next}")
    set(chain_${next} "${chain_${file}} -> ${next}")
    if(next MATCHES "^src/${BANNED}/")
      list(APPEND offenders "${chain_${next}}")
    else()
      list(APPEND queue "${next}")
    endif()
  endforeach()
endwhile()

if(offenders)
  list(SORT offenders)
  list(JOIN offenders "\n  " shown)
  message(FATAL_ERROR "src/${FROM} reaches src/${BANNED}; hand in what it needs instead:\n"
    "  ${shown}")
endif()
list(LENGTH starts count)
message(STATUS "${count} files under src/${FROM}, none reaches src/${BANNED}")
