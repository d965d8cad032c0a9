# tree_includes(<file> <out>): the tree's files that <file> (relative to SOURCE_DIR) includes.
# An include names a file of the tree when src/<name>, or <name> beside the including file,
# exists; anything else (the libraries, generated headers) is outside the tree. Reads SOURCE_DIR
# and src (SOURCE_DIR/src) from the caller.

function(tree_includes file out)
  get_filename_component(dir "${file}" DIRECTORY)
  file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]+[>\"]")
  set(found "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" name "${line}")
    if(EXISTS "${src}/${name}" AND NOT IS_DIRECTORY "${src}/${name}")
      cmake_path(NORMAL_PATH name OUTPUT_VARIABLE name)
      list(APPEND found "src/${name}")
    elseif(EXISTS "${SOURCE_DIR}/${dir}/${name}" AND NOT IS_DIRECTORY "${SOURCE_DIR}/${dir}/${name}")
      set(path "${dir}/${name}")
      cmake_path(NORMAL_PATH path)
      list(APPEND found "${path}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()
