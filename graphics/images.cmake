# Built-in images: drawn and encoded at build time by image-gen (tools/images) into one
# C++ source in the build folder.
set(QUESMAR_IMAGES_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/generated/builtin_images.cpp)
add_custom_command(
  OUTPUT ${QUESMAR_IMAGES_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND image-gen ${QUESMAR_IMAGES_SOURCE}
  DEPENDS image-gen
  COMMENT "Drawing and encoding the built-in images"
  VERBATIM)
list(APPEND GRAPHICS_GENERATED ${QUESMAR_IMAGES_SOURCE})
