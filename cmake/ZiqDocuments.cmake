# ziq_compiled_document(<out-var> XML)
#
# Adds the build step that compiles the definition document XML (a relative
# path is taken from the calling directory) with the built ziqdata, and sets
# <out-var> to the compiled file, for embedding along with other files.
#
# ziq_compile_document(<target> <table> NAME1 XML1 [NAME2 XML2 ...])
#
# Compiles each XML and embeds the result as the resource NAME in <target>
# through ziq_embed_resources, in the one table <table> (registered at run
# time with ziq::CResourceReader::registerResources(<table>)).
function(ziq_compiled_document out_var xml)
  _ziq_tool_output(out "${xml}" documents doc-compile "Compiling document")
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

# The build step that runs "ziqdata <command> INPUT OUT" once per output and
# directory, OUT being <subdir>/<input path as an identifier>.bin in the
# calling directory's build folder; <out-var> is set to OUT.
function(_ziq_tool_output out_var input subdir command comment)
  get_filename_component(input "${input}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${input}")
  string(MAKE_C_IDENTIFIER "${rel}" stem)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${subdir}/${stem}.bin")
  get_property(done DIRECTORY PROPERTY ZIQ_TOOL_OUTPUTS)
  if(NOT out IN_LIST done)
    set_property(DIRECTORY APPEND PROPERTY ZIQ_TOOL_OUTPUTS "${out}")
    add_custom_command(
      OUTPUT "${out}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/${subdir}"
      COMMAND ziqdata ${command} "${input}" "${out}"
      DEPENDS ziqdata "${input}"
      COMMENT "${comment} ${rel}"
      VERBATIM)
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

function(ziq_compile_document target table)
  set(pairs ${ARGN})
  list(LENGTH pairs count)
  math(EXPR odd "${count} % 2")
  if(odd OR count EQUAL 0)
    message(FATAL_ERROR "ziq_compile_document: NAME and XML must come in pairs")
  endif()
  set(embed)
  while(pairs)
    list(POP_FRONT pairs name xml)
    ziq_compiled_document(compiled "${xml}")
    list(APPEND embed "${name}" "${compiled}")
  endwhile()
  ziq_embed_resources(${target} ${table} ${embed})
endfunction()
