# Fails when LIBRARY exports a function instance of Qt's, QCoro's, nlohmann's or the standard
# library's helpers (every exported name is mapped and searched at load), or when it stops
# exporting the meta type interfaces (one per type in the process).
# -D NM=<nm> -D LIBRARY=<shared library>
include(${CMAKE_CURRENT_LIST_DIR}/../../support/dynamic_symbols.cmake)
set(helper "^(_ZNK?(9QtPrivate|22QtMetaContainerPrivate|12QHashPrivate|12QtConcurrent|5QCoro|St|8nlohmann)|_ZSt|_ZZN(9QtPrivate16QMetaTypeForType|22QtMetaContainerPrivate))")
set(shared_meta_type "^_ZN9QtPrivate(16QMetaTypeForType|25QMetaTypeInterfaceWrapper)")
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(helpers)
set(meta_types 0)
foreach(line ${lines})
  string(REGEX REPLACE "^[0-9a-fA-F]* *([A-Za-z]) .*" "\\1" type "${line}")
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
  if(name MATCHES "${shared_meta_type}")
    math(EXPR meta_types "${meta_types} + 1")
  elseif(name MATCHES "${helper}" AND type MATCHES "^[TWi]$")
    # Functions only: an object unique in the process (u) stays shared by design.
    list(APPEND helpers ${name})
  endif()
endforeach()
list(LENGTH helpers count)
if(count GREATER 0)
  list(GET helpers 0 first)
  message(FATAL_ERROR "${LIBRARY} exports ${count} helper function instance(s), e.g.\n  ${first}")
endif()
if(meta_types EQUAL 0)
  message(FATAL_ERROR "${LIBRARY} exports no meta type interface")
endif()
