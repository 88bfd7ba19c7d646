include(${CMAKE_CURRENT_LIST_DIR}/ZiqGfx.cmake)

# ziq_module_tables(<target> <list-file>)
#
# Generates the module tables ziq::CApplication::Creators (the classes) and
# ziq::CApplication::Resources (the embedded resources) from a readable list
# and adds them to <target>. Each line of the list is one of
#
#   class    <tag> <class> <header> <registerHandlers function> [<create function>]
#   resource <name> <file>
#   document <name> <xml file>    (a definition document, compiled at build time)
#   bank     <name> <table>       (a preset table, built into a bank at build time)
#   gfx      <name> <path>        (graphic data drawn at build time, <path> below
#                                  the generated folder; cmake/ZiqGfx.cmake)
#
# Lines starting with "#" are comments; a field holding blanks is quoted.
# Files are taken relative to the list's folder. The class rows are written
# in ascending byte order of their tags, ending with the empty row; a tag
# listed twice stops the configuration. The create function defaults to
# <class>::create. The bytes of each resource are the array ziq::r_<path>,
# <path> being the file's path below the source root with "/", "." and "-"
# (and anything else no identifier holds) as "_"; its row carries the size,
# the constant ziq::r_<path>_size of the header written with the bytes, so
# that registering a resource reads none of its pages.
function(ziq_module_tables target list)
  get_filename_component(list "${list}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(base "${list}" DIRECTORY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${list}")
  file(STRINGS "${list}" lines)

  set(tags)
  set(class_rows)
  set(headers)
  set(resource_rows)
  set(symbols)
  set(symbol_files)
  set(embed)
  set(uses_gfx FALSE)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    separate_arguments(fields UNIX_COMMAND "${line}")
    list(LENGTH fields count)
    list(GET fields 0 kind)
    if(kind STREQUAL "class" AND (count EQUAL 5 OR count EQUAL 6))
      list(GET fields 1 tag)
      list(GET fields 2 class)
      list(GET fields 3 header)
      list(GET fields 4 register)
      set(create "${class}::create")
      if(count EQUAL 6)
        list(GET fields 5 create)
      endif()
      if(tag IN_LIST tags)
        message(FATAL_ERROR "${list}: the class tag '${tag}' is listed twice")
      endif()
      _ziq_c_string(quoted "${tag}")
      list(APPEND tags "${tag}")
      list(APPEND class_rows "    {${quoted}, &${create}, &${register}},")
      list(APPEND headers "${header}")
    elseif((kind STREQUAL "resource" OR kind STREQUAL "document" OR kind STREQUAL "bank" OR kind STREQUAL "gfx")
           AND count EQUAL 3)
      list(GET fields 1 name)
      list(GET fields 2 file)
      if(kind STREQUAL "gfx")
        set(rel "gfx/${file}")
        ziq_generated_gfx(file "${file}")
        set(uses_gfx TRUE)
      else()
        get_filename_component(file "${file}" ABSOLUTE BASE_DIR "${base}")
        file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${file}")
      endif()
      string(MAKE_C_IDENTIFIER "r_${rel}" symbol)
      if(kind STREQUAL "document")
        ziq_compiled_document(bytes "${file}")
      elseif(kind STREQUAL "bank")
        ziq_built_bank(bytes "${file}")
      else()
        set(bytes "${file}")
      endif()
      list(FIND symbols "${symbol}" known)
      if(known EQUAL -1)
        list(APPEND symbols "${symbol}")
        list(APPEND symbol_files "${bytes}")
        list(APPEND embed "ziq::${symbol}" "${bytes}")
      else()
        list(GET symbol_files ${known} known_bytes)
        if(NOT known_bytes STREQUAL bytes)
          message(FATAL_ERROR "${list}: '${rel}' is listed under two kinds")
        endif()
      endif()
      _ziq_c_string(quoted "${name}")
      list(APPEND resource_rows "    {${symbol}, ${quoted}, ${symbol}_size},")
    else()
      message(FATAL_ERROR "${list}: cannot read the line '${line}'")
    endif()
  endforeach()

  set(text "// Generated from ${list} by ziq_module_tables; do not edit.\n")
  string(APPEND text "#include \"Core/App/CApplication.h\"\n")
  list(REMOVE_DUPLICATES headers)
  foreach(header IN LISTS headers)
    string(APPEND text "#include \"${header}\"\n")
  endforeach()
  string(MAKE_C_IDENTIFIER "${target}" stem)
  if(embed)
    # The resources' sizes, written with their bytes, go into the rows.
    string(APPEND text "#include \"${stem}_module_resources.h\"\n")
  endif()
  string(APPEND text "\nnamespace ziq {\n\n")
  foreach(symbol IN LISTS symbols)
    string(APPEND text "extern const unsigned char ${symbol}[];\n")
  endforeach()
  string(APPEND text "\nconst CApplication::CCreatorRow CApplication::Creators[] = {\n")
  set(sorted ${tags})
  list(SORT sorted COMPARE STRING)
  foreach(tag IN LISTS sorted)
    list(FIND tags "${tag}" index)
    list(GET class_rows ${index} row)
    string(APPEND text "${row}\n")
  endforeach()
  string(APPEND text "    {\"\", nullptr, nullptr},\n};\n\n")
  string(APPEND text "const CResourceReader::CResourceRow CApplication::Resources[] = {\n")
  foreach(row IN LISTS resource_rows)
    string(APPEND text "${row}\n")
  endforeach()
  string(APPEND text "    {nullptr, \"\"},\n};\n\n} // namespace ziq\n")

  set(tables "${CMAKE_CURRENT_BINARY_DIR}/${stem}_module_tables.cpp")
  # Copied over only when the text changes, so that nothing rebuilds needlessly.
  file(WRITE "${tables}.new" "${text}")
  configure_file("${tables}.new" "${tables}" COPYONLY)
  target_sources(${target} PRIVATE "${tables}")
  # Generated files keep their file-local names to themselves: never in a unity batch.
  set_source_files_properties("${tables}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  # Headers are found below Sources or beside the list.
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/Sources" "${base}")

  if(uses_gfx)
    add_dependencies(${target} ziq_gfx)
  endif()
  if(embed)
    set(resources "${CMAKE_CURRENT_BINARY_DIR}/${stem}_module_resources.cpp")
    set(sizes "${CMAKE_CURRENT_BINARY_DIR}/${stem}_module_resources.h")
    add_custom_command(
      OUTPUT "${resources}" "${sizes}"
      COMMAND ziqembed --symbols "${resources}" --sizes "${sizes}" ${embed}
      DEPENDS ziqembed ${symbol_files}
      COMMENT "Embedding the resources of ${target}"
      VERBATIM)
    target_sources(${target} PRIVATE "${resources}" "${sizes}")
    set_source_files_properties("${resources}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    set_source_files_properties("${tables}" PROPERTIES OBJECT_DEPENDS "${sizes}")
  endif()
endfunction()

# ziq_framework_module(<target> [<list-file>])
#
# Makes the shared library <target> a framework module: the tables of the
# list (ziq_module_tables; without a list the target defines them itself),
# and the start-up marker that starts the framework
# when the module is loaded and shuts it down when it is unloaded. The
# framework libraries stay private to the module: a program or another module
# linking them keeps statics of its own, and nothing holds the module loaded
# past its unload.
function(ziq_framework_module target)
  if(ARGC GREATER 1)
    ziq_module_tables(${target} "${ARGV1}")
  endif()
  target_link_libraries(${target} PRIVATE ziq_module)
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# A C++ string literal of the text: backslashes and quotes escaped.
function(_ziq_c_string out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()
