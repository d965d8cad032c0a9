# Fails when a feature folder of the views reaches another feature, or the shell, or when the kit
# reaches a feature or the shell:
#   - a feature (send, records, detail, settings, prompts) reaches no other feature and not
#     shell/, through any chain of includes; in QML it imports no other feature's module (the
#     shell's module, for the router type, it may);
#   - the kit (ui/) reaches no feature and not shell/, and its QML imports neither;
#   - shell/ may include and import the features: it composes them (so may bootstrap/).
# Chains run through every other folder of src/ (the kit, the foundation, media, ...), so a
# feature cannot reach another one through them either. Each offender is shown with its chain.
#
#   cmake -DSOURCE_DIR=<tree> -P feature_includes_check.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
set(src "${SOURCE_DIR}/src")

# Each folder with the QML module it builds.
set(features send records detail settings prompts)
set(module_send Send)
set(module_records Records)
set(module_detail Detail)
set(module_settings Settings)
set(module_prompts Prompts)
set(module_shell Shell)

include("${CMAKE_CURRENT_LIST_DIR}/tree_includes.cmake")

set(offenders "")
set(checked 0)
foreach(from IN LISTS features ITEMS ui)
  set(banned shell ${features})
  list(REMOVE_ITEM banned ${from})
  list(JOIN banned "|" banned_regex)

  file(GLOB_RECURSE starts RELATIVE "${SOURCE_DIR}"
    "${src}/${from}/*.h" "${src}/${from}/*.hpp" "${src}/${from}/*.cpp")
  list(SORT starts)
  list(LENGTH starts count)
  math(EXPR checked "${checked} + ${count}")

  tree_reaches("${starts}" "^src/(${banned_regex})/" reached)
  list(APPEND offenders ${reached})

  # The QML files' imports of the project's modules.
  set(banned_modules "")
  foreach(folder IN LISTS banned)
    if(from STREQUAL "ui" OR NOT folder STREQUAL "shell")
      list(APPEND banned_modules "${module_${folder}}")
    endif()
  endforeach()
  list(JOIN banned_modules "|" banned_modules)
  file(GLOB_RECURSE views RELATIVE "${SOURCE_DIR}" "${src}/${from}/*.qml")
  list(SORT views)
  foreach(view IN LISTS views)
    file(STRINGS "${SOURCE_DIR}/${view}" imports
      REGEX "^[ \t]*import[ \t]+Plimo\\.(${banned_modules})([ \t]|$)")
    foreach(line IN LISTS imports)
      string(STRIP "${line}" line)
      list(APPEND offenders "${view}: ${line}")
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "no files of the features or the kit under ${src}")
endif()
if(offenders)
  list(SORT offenders)
  list(JOIN offenders "\n  " shown)
  message(FATAL_ERROR "a feature reaches another feature or the shell, or the kit reaches either; "
    "hand in what it needs through the shell, or move the shared part into ui/:\n  ${shown}")
endif()
message(STATUS "${checked} headers and sources of the features and the kit, none reaches another "
  "feature or the shell")
