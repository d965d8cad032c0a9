# Fails when a library exports symbols of the C++ the QML compiler made from the views: that code
# is only reached through its module's loader, and every exported symbol is looked up at load and
# stays resident. -D NM=<nm> -D LIBRARY=<shared library>
include(${CMAKE_CURRENT_LIST_DIR}/../support/dynamic_symbols.cmake)
string(REGEX MATCHALL "[^\n]*QmlCacheGeneratedCode[^\n]*" exported "${symbols}")
list(LENGTH exported count)
if(count GREATER 0)
  list(GET exported 0 first)
  message(FATAL_ERROR "${LIBRARY} exports ${count} symbol(s) of compiled QML, e.g.\n  ${first}")
endif()
