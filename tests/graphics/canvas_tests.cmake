# Canvas, primitives, images, the image codec, the cache and BMP files (no X server).
quesmar_test(canvas_primitives_test canvas_primitives_test.cpp LIBS graphics LABELS unit)
quesmar_test(images_test images_test.cpp image_codec_test.cpp bmp_test.cpp LIBS graphics LABELS unit)
quesmar_test(render_assets_test render_assets_test.cpp LIBS graphics ${QUESMAR_STB_LIB} LABELS unit)
target_compile_definitions(render_assets_test PRIVATE RENDER_ASSETS="$<TARGET_FILE:render-assets>")
add_dependencies(render_assets_test render-assets)
