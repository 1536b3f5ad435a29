# Canvas, primitives, images, the image codec, the cache and BMP files (no X server).
quesmar_test(canvas_primitives_test canvas_primitives_test.cpp LIBS graphics LABELS unit)
quesmar_test(images_test images_test.cpp image_codec_test.cpp bmp_test.cpp LIBS graphics LABELS unit)
