# Bitmap fonts, text printing, TrueType and caption measuring, each on a canvas of its own.
quesmar_test(graphics_font_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/bitmap_fonts_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/text_print_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/truetype_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/truetype_validate_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/captions_test.cpp
  LIBS graphics LABELS unit)
# The TrueType tests replay the saved fuzz reproducers from the source tree.
target_compile_definitions(graphics_font_tests PRIVATE QUESMAR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
