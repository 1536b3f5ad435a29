# Built-in bitmap fonts: font_gen (tools/fonts) writes them into the build folder. The DejaVu
# TrueType fonts are copied next to the programs as "default.ttf" and "cour.ttf": the program
# works in its own directory, so the first place of the lookup finds them (a font found only
# under "./FONTS/" would cost a failed open and an error-stream line at every use).
set(QUESMAR_DEJAVU_DIR /usr/share/fonts/truetype/dejavu CACHE PATH "DejaVu TrueType fonts")
set(font_out ${CMAKE_CURRENT_BINARY_DIR}/generated/fonts)
set(font_sources
  ${font_out}/fixed_fonts.cpp
  ${font_out}/proportional_fonts.cpp
  ${font_out}/font_catalogue.cpp)
foreach(name T_Arial_Unicode_MS_10 T_Arial_Unicode_MS_12 T__Arial_Unicode_MS_14
             T_Arial_Unicode_MS_16 T_Arial_Unicode_MS_18_Bold T_Arial_Unicode_MS_28)
  list(APPEND font_sources ${font_out}/custom_${name}.cpp)
endforeach()
add_custom_command(
  OUTPUT ${font_sources}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${font_out}
  COMMAND font_gen ${QUESMAR_DEJAVU_DIR} ${font_out}
  DEPENDS font_gen ${CMAKE_CURRENT_SOURCE_DIR}/bitmap_fonts.h
  COMMENT "Rasterising the built-in bitmap fonts"
  VERBATIM)
set_source_files_properties(${font_sources} PROPERTIES GENERATED TRUE)
list(APPEND GRAPHICS_GENERATED ${font_sources})

# The TrueType fonts the lookup finds by their short names.
set(ttf_dir ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
add_custom_command(
  OUTPUT ${ttf_dir}/default.ttf ${ttf_dir}/cour.ttf
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ttf_dir}
  COMMAND ${CMAKE_COMMAND} -E copy ${QUESMAR_DEJAVU_DIR}/DejaVuSans.ttf ${ttf_dir}/default.ttf
  COMMAND ${CMAKE_COMMAND} -E copy ${QUESMAR_DEJAVU_DIR}/DejaVuSansMono.ttf ${ttf_dir}/cour.ttf
  DEPENDS ${QUESMAR_DEJAVU_DIR}/DejaVuSans.ttf ${QUESMAR_DEJAVU_DIR}/DejaVuSansMono.ttf
  COMMENT "Copying the TrueType fonts next to the programs"
  VERBATIM)
# As outputs among the library's sources, the copies are made whenever the library is built.
list(APPEND GRAPHICS_GENERATED ${ttf_dir}/default.ttf ${ttf_dir}/cour.ttf)
install(FILES ${QUESMAR_DEJAVU_DIR}/DejaVuSans.ttf DESTINATION bin RENAME default.ttf)
install(FILES ${QUESMAR_DEJAVU_DIR}/DejaVuSansMono.ttf DESTINATION bin RENAME cour.ttf)
