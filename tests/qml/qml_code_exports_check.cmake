# Fails when a library exports symbols of the C++ the QML compiler made from the views: that code
# is only reached through its module's loader, and every exported symbol is looked up at load and
# stays resident. -D NM=<nm> -D LIBRARY=<shared library>
execute_process(
  COMMAND ${NM} -D --defined-only ${LIBRARY}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE symbols
  ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm could not read ${LIBRARY}: ${errors}")
endif()
string(REGEX MATCHALL "[^\n]*QmlCacheGeneratedCode[^\n]*" exported "${symbols}")
list(LENGTH exported count)
if(count GREATER 0)
  list(GET exported 0 first)
  message(FATAL_ERROR "${LIBRARY} exports ${count} symbol(s) of compiled QML, e.g.\n  ${first}")
endif()
