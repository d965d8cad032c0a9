# Fails when a foundation file (a header or source under SOURCE_DIR/src/common) reaches another
# folder of src/ through any chain of includes. The foundation includes only the standard and Qt
# libraries and other foundation files, so every other folder may build on it and it never
# depends on the bridge (bridge/), shared/, the views or a feature folder.
#
# An include names a file of the tree when src/<name>, or <name> beside the including file,
# exists; anything else (the libraries, generated headers) is outside the tree and allowed.
# Each offender is shown with its shortest chain.
#
#   cmake -DSOURCE_DIR=<tree> -P foundation_includes_check.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
set(src "${SOURCE_DIR}/src")

file(GLOB_RECURSE foundation RELATIVE "${SOURCE_DIR}"
  "${src}/common/*.h" "${src}/common/*.hpp" "${src}/common/*.cpp")
list(SORT foundation)
if(NOT foundation)
  message(FATAL_ERROR "no files under ${src}/common")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/tree_includes.cmake")

# Breadth first from each foundation file through foundation files; the first file outside
# src/common on a chain ends it.
set(offenders "")
foreach(start IN LISTS foundation)
  set(queue "${start}")
  set(seen "${start}")
  set(chain_${start} "${start}")
  set(reached "")
  while(queue AND NOT reached)
    list(POP_FRONT queue file)
    tree_includes("${file}" includes)
    foreach(next IN LISTS includes)
      if(next IN_LIST seen)
        continue()
      endif()
      list(APPEND seen "${next}")
      set(chain_${next} "${chain_${file}} -> ${next}")
      if(NOT next MATCHES "^src/common/")
        set(reached "${chain_${next}}")
        break()
      endif()
      list(APPEND queue "${next}")
    endforeach()
  endwhile()
  if(reached)
    list(APPEND offenders "${reached}")
  endif()
endforeach()

if(offenders)
  list(JOIN offenders "\n  " shown)
  message(FATAL_ERROR "foundation files reach other folders of src/; inject what they need or "
    "move the file up to its users:\n  ${shown}")
endif()
list(LENGTH foundation count)
message(STATUS "${count} foundation files, none reaches another folder of src/")
