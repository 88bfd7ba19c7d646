# ziq_embed_resources(<target> <table-name> NAME1 FILE1 [NAME2 FILE2 ...])
#
# Embeds each FILE as the resource NAME: generates a source with the files'
# bytes (each preceded by its 32-bit little-endian length) and the table
# <table-name> of ziq::CResourceReader::CResourceRow rows, ended by a row with
# null data, and adds it to <target>. Relative FILE paths are taken from the
# calling directory. The table is registered at run time with
# ziq::CResourceReader::registerResources(<table-name>).
function(ziq_embed_resources target table)
  set(pairs ${ARGN})
  list(LENGTH pairs count)
  math(EXPR odd "${count} % 2")
  if(odd)
    message(FATAL_ERROR "ziq_embed_resources: NAME and FILE must come in pairs")
  endif()

  set(args)
  set(files)
  while(pairs)
    list(POP_FRONT pairs name file)
    get_filename_component(file "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND args "${name}" "${file}")
    list(APPEND files "${file}")
  endwhile()

  string(MAKE_C_IDENTIFIER "${target}_${table}" stem)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${stem}_resources.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ziqembed "${out}" "${table}" ${args}
    DEPENDS ziqembed ${files}
    COMMENT "Embedding resources of ${table}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
  # Each table file has its own file-local names: never in a unity batch.
  set_source_files_properties("${out}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/Sources")
endfunction()
