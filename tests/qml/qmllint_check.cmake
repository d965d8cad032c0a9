# Runs qmllint over the given QML files against the build's QML modules; any warning fails.
# -D QMLLINT=<tool> -D IMPORT_DIR=<build qml dir> -D FILES=<file|file|...>
string(REPLACE "|" ";" FILES "${FILES}")
execute_process(
  COMMAND ${QMLLINT} -I ${IMPORT_DIR} ${FILES}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
string(REGEX MATCHALL "(^|\n)Warning: " warnings "${output}")
list(LENGTH warnings count)
if(NOT result EQUAL 0 OR count GREATER 0)
  message("${output}")
  message(FATAL_ERROR "qmllint: ${count} warning(s), exit code ${result}")
endif()
