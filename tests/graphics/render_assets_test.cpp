// render-assets writes one PNG per built-in image, named after it, at the image's size.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <stb/stb_image.h>

#include "graphics/images.h"

// Runs the command-line tool through the shell into a fresh temporary directory, then decodes the
// PNG expected for each table entry and compares its dimensions with the table.
TEST(RenderAssets, EveryBuiltinImageAsPng)
{
    // A writable array, because mkdtemp replaces the six X characters in place.
    char dir[] = "/tmp/canvas_render_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // Not created here, so the command has to make this subdirectory itself.
    const std::string out = std::string(dir) + "/png";
    const std::string cmd = std::string(RENDER_ASSETS) + " " + out + " > /dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    for (int k = 0; k < builtin_image_count; k++) {
        const builtin_image& im = builtin_images[k];
        const std::string png = out + "/" + im.name + ".png";
        int w = 0, h = 0, n = 0;
        unsigned char* px = stbi_load(png.c_str(), &w, &h, &n, 4);
        ASSERT_NE(px, nullptr) << png;
        EXPECT_EQ(w, im.width) << im.name;
        EXPECT_EQ(h, im.height) << im.name;
        stbi_image_free(px);
    }
    // rmdir removes only empty directories, so the files go first, then png, then its parent.
    if (DIR* d = opendir(out.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) unlink((out + "/" + e->d_name).c_str());
        closedir(d);
    }
    rmdir(out.c_str());
    rmdir(dir);
}
