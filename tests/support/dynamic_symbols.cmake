# Sets `symbols` to what `nm -D --defined-only` lists for LIBRARY; fails when nm cannot read it.
# -D NM=<nm> -D LIBRARY=<shared library> on the including script's command line.
execute_process(
  COMMAND ${NM} -D --defined-only ${LIBRARY}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE symbols
  ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm could not read ${LIBRARY}: ${errors}")
endif()
