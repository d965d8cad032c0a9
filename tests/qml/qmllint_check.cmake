# Runs qmllint over each given QML file on its own, against the build's QML modules; a warning in
# any file fails, and the report names every file that has one.
# -D QMLLINT=<tool> -D IMPORT_DIR=<build qml dir> -D FILES=<file|file|...>
#
# One warning is the system's, not the file's: Debian's Qt 6.4 ships Qt5Compat.GraphicalEffects
# without the type file of its private module, so every file importing it hears so. Those two
# lines are dropped before counting.
string(REPLACE "|" ";" FILES "${FILES}")
set(known_import_warnings
  "Warning: [^\n]*Warnings occurred while importing module \"Qt5Compat\\.GraphicalEffects\":"
  "Warning: QML types file does not exist: [^\n]*/Qt5Compat/GraphicalEffects/private/plugins\\.qmltypes")
set(failed "")
set(total 0)
foreach(file IN LISTS FILES)
  execute_process(
    COMMAND ${QMLLINT} -I ${IMPORT_DIR} ${file}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  set(rest "${output}")
  foreach(known IN LISTS known_import_warnings)
    string(REGEX REPLACE "${known}" "" rest "${rest}")
  endforeach()
  string(REGEX MATCHALL "(^|\n)(Warning|Error): " warnings "${rest}")
  list(LENGTH warnings count)
  # A failing run with nothing known dropped and nothing counted still fails.
  if(count GREATER 0 OR (NOT result EQUAL 0 AND rest STREQUAL output))
    message("${output}")
    list(APPEND failed "${file}")
    math(EXPR total "${total} + ${count}")
  endif()
endforeach()
if(failed)
  list(JOIN failed "\n  " names)
  message(FATAL_ERROR "qmllint: ${total} warning(s) in:\n  ${names}")
endif()
