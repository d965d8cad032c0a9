# Fails unless LIBRARY has a packed table of relative relocations (a RELR dynamic entry).
# -D READELF=<readelf> -D LIBRARY=<shared library>
execute_process(
  COMMAND ${READELF} -d ${LIBRARY}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE dynamic
  ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "readelf could not read ${LIBRARY}: ${errors}")
endif()
if(NOT dynamic MATCHES "\\(RELR\\)")
  message(FATAL_ERROR "${LIBRARY} has its relative relocations unpacked (no RELR entry)")
endif()
