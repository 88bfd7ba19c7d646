# The product's graphic data, drawn at build time by tools/gfxgen from the
# readable sources in Gfx/ into <build>/gfx (palettes, image sets, fonts,
# brushes). One step makes them all; it runs again only when a source, an
# outline font or the generator changes.
#
# ziq_gfx_step()
#   Adds that step and the target ziq_gfx; called once, after gfxgen exists.
#   The step also copies the outline fonts' licence into the bundle.
# ziq_generated_gfx(<out-var> <path>)
#   Sets <out-var> to the generated file <path> (e.g. "Palettes/Blue.pal").

set(ZIQ_GFX_DIR "${CMAKE_BINARY_DIR}/gfx")
set(ZIQ_GFX_FONT_DIR "/usr/share/fonts/truetype/dejavu" CACHE PATH "Folder of the outline fonts gfxgen draws from")
set(ZIQ_GFX_FONT_LICENCE "/usr/share/doc/fonts-dejavu-core/copyright" CACHE FILEPATH
    "Licence of the outline fonts, shipped with the bundle")

function(ziq_gfx_step)
  set(src "${CMAKE_SOURCE_DIR}/Gfx")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${src}/*.txt")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${sources})

  # The outputs, named by the sources themselves.
  set(outputs "${ZIQ_GFX_DIR}/Brushes/brushes.bs")
  file(STRINGS "${src}/Palettes/Colors.txt" looks REGEX "^looks ")
  string(REGEX REPLACE "^looks +" "" looks "${looks}")
  separate_arguments(looks UNIX_COMMAND "${looks}")
  foreach(look IN LISTS looks)
    list(APPEND outputs "${ZIQ_GFX_DIR}/Palettes/${look}.pal")
  endforeach()
  file(STRINGS "${src}/Imagesets/Imagesets.txt" sets REGEX "^set ")
  foreach(line IN LISTS sets)
    string(REGEX REPLACE "^set +([^ ]+).*" "\\1" name "${line}")
    list(APPEND outputs "${ZIQ_GFX_DIR}/Imagesets/${name}.is")
  endforeach()
  file(STRINGS "${src}/Fonts/Fonts.txt" fonts REGEX "^font ")
  set(outlines)
  foreach(line IN LISTS fonts)
    string(REGEX REPLACE "^font +([^ ]+) +([^ ]+).*" "\\1;\\2" fields "${line}")
    list(GET fields 0 name)
    list(GET fields 1 outline)
    list(APPEND outputs "${ZIQ_GFX_DIR}/Fonts/${name}.fnt")
    list(APPEND outlines "${ZIQ_GFX_FONT_DIR}/${outline}")
  endforeach()
  list(REMOVE_DUPLICATES outlines)

  set(licence "${CMAKE_BINARY_DIR}/Quendralux.vst3/Contents/Resources/DejaVuFonts-LICENSE.txt")
  add_custom_command(
    OUTPUT ${outputs} "${licence}"
    COMMAND gfxgen "${src}" "${ZIQ_GFX_FONT_DIR}" "${ZIQ_GFX_DIR}"
    COMMAND ${CMAKE_COMMAND} -E copy "${ZIQ_GFX_FONT_LICENCE}" "${licence}"
    DEPENDS gfxgen ${sources} ${outlines} "${ZIQ_GFX_FONT_LICENCE}"
    COMMENT "Drawing the graphic data into ${ZIQ_GFX_DIR}"
    VERBATIM)
  add_custom_target(ziq_gfx ALL DEPENDS ${outputs} "${licence}")
endfunction()

function(ziq_generated_gfx out_var path)
  set(${out_var} "${ZIQ_GFX_DIR}/${path}" PARENT_SCOPE)
endfunction()
