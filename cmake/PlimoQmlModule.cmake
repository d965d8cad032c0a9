# The views: static QML modules compiled into App, one per feature folder of src/. Each
# module's C++ lives beside its QML.
find_package(Qt6 6.4 REQUIRED COMPONENTS Qml Quick Svg)

set(PLIMO_QML_IMPORT_PREFIX /qt/qml)

# Builds the QML module `target` after the project's modules named by the URIs that follow.
function(plimo_qml_module_after_dependencies target)
  foreach(dependency IN LISTS ARGN)
    get_property(dependency_target GLOBAL PROPERTY plimo_qml_module_${dependency})
    if(dependency_target)
      add_dependencies(${target} ${dependency_target})
    endif()
  endforeach()
endfunction()

# plimo_qml_module(TARGET URI ... ) : a static QML module whose C++ sees App's headers.
function(plimo_qml_module target)
  cmake_parse_arguments(ARG "" "URI" "SOURCES;QML_FILES;RESOURCES;DEPENDENCIES" ${ARGN})
  qt_add_library(${target} STATIC)
  string(REPLACE "." "/" module_path ${ARG_URI})
  qt_add_qml_module(${target}
    URI ${ARG_URI}
    VERSION 1.0
    NO_PLUGIN
    OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/qml/${module_path}
    RESOURCE_PREFIX ${PLIMO_QML_IMPORT_PREFIX}
    # The compiler of the QML files finds the project's modules there: bindings that use their
    # types are compiled to C++ instead of being left to the script engine.
    IMPORT_PATH ${PROJECT_BINARY_DIR}/qml
    SOURCES ${ARG_SOURCES}
    QML_FILES ${ARG_QML_FILES}
    RESOURCES ${ARG_RESOURCES}
    DEPENDENCIES QtQuick ${ARG_DEPENDENCIES})
  # The C++ compiled from the QML files is only reached through the module's own loader: kept
  # out of App's dynamic symbols, it costs no symbol lookups and no resident symbol names at start.
  get_target_property(module_sources ${target} SOURCES)
  list(FILTER module_sources INCLUDE REGEX "/\\.rcc/qmlcache/${target}_.*_(qml|js|mjs)\\.cpp$")
  set_source_files_properties(${module_sources} PROPERTIES COMPILE_OPTIONS -fvisibility=hidden)
  # The modules it depends on are built first, so their type descriptions are there when its
  # files are compiled; wired once every module is declared.
  set_property(GLOBAL PROPERTY plimo_qml_module_${ARG_URI} ${target})
  # A deferred call reads its arguments when it runs: they are written out now.
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]]
    CALL plimo_qml_module_after_dependencies ${target} ${ARG_DEPENDENCIES})")
  # The generated registration includes each header by its bare name.
  set(header_dirs)
  foreach(source IN LISTS ARG_SOURCES)
    if(source MATCHES "\\.h$")
      get_filename_component(dir ${CMAKE_CURRENT_SOURCE_DIR}/${source} DIRECTORY)
      list(APPEND header_dirs ${dir})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES header_dirs)
  target_include_directories(${target} PRIVATE ${header_dirs}
    $<TARGET_PROPERTY:App,INCLUDE_DIRECTORIES>)
  target_compile_definitions(${target} PRIVATE
    $<TARGET_PROPERTY:App,INTERFACE_COMPILE_DEFINITIONS>)
  target_link_libraries(${target} PRIVATE
    Qt6::Core Qt6::Gui Qt6::Qml Qt6::Quick Qt6::Svg Qt6::DBus QCoro6::Core)
  add_dependencies(${target} plimo_i18n_generated)
  # Everything of the module lands in App, so tests that link App reach its classes too.
  target_link_libraries(App PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
endfunction()

target_link_libraries(App PUBLIC Qt6::Qml Qt6::Quick Qt6::Svg)
