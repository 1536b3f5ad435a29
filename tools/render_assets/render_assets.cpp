// render-assets OUTDIR: writes every built-in image and the font samples as PNG files.
#include "tools/render_assets/render_assets.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "graphics/canvas.h"
#include "graphics/image_codec.h"
#include "graphics/images.h"

// Until the font samples are linked in, render-assets reports them as not written.
__attribute__((weak)) int render_font_samples(const char* outdir)
{
    // Linked only when no strong definition exists; the 1 returned here makes main exit with 1
    // even if the images were all written.
    std::fprintf(stderr, "render-assets: no font samples in this build (%s)\n", outdir);
    return 1;
}

namespace {

// Expects pixels to hold at most w * h entries, since the loop runs over pixels but the buffer is
// sized from w and h.
bool write_png(const std::string& path, int w, int h, const std::vector<uint32_t>& pixels)
{
    std::vector<unsigned char> rgba(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < pixels.size(); i++) {
        const uint32_t p = pixels[i];
        unsigned char* q = &rgba[i * 4];
        // The marker values must be tested before the channel split: 4 would otherwise come out as
        // opaque, nearly black blue (0, 0, 4).
        if (p == COLOR_TRANSPARENT) {
            q[0] = q[1] = q[2] = q[3] = 0;
        } else if (p == COLOR_INVERSE) {
            q[0] = q[1] = q[2] = 128;
            q[3] = 255;
        } else {
            // Red sits in the high byte, so 0x112233 gives 17, 34, 51.
            q[0] = static_cast<unsigned char>((p >> 16) & 255);
            q[1] = static_cast<unsigned char>((p >> 8) & 255);
            q[2] = static_cast<unsigned char>(p & 255);
            q[3] = 255;
        }
    }
    return stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4) != 0;
}

}  // namespace

int render_builtin_images(const char* outdir)
{
    int failures = 0;
    for (int k = 0; k < builtin_image_count; k++) {
        const builtin_image& im = builtin_images[k];
        ico_info info;
        if (!ico_read_info(im.data, info)) {
            failures++;
            continue;
        }
        // Prefilled so that pixels the decoder never delivers stay transparent.
        std::vector<uint32_t> pixels(static_cast<std::size_t>(info.width) * info.height, COLOR_TRANSPARENT);
        std::size_t i = 0;
        // Pixels arrive as runs of one value. A run is cut at the buffer's end: with 4 pixels and
        // i at 3, a run of 5 stores one and returns false.
        ico_decode(im.data, [&](uint32_t p, int count) {
            for (int c = 0; c < count && i < pixels.size(); c++) pixels[i++] = p;
            return i < pixels.size();
        });
        const std::string path = std::string(outdir) + "/" + im.name + ".png";
        if (!write_png(path, info.width, info.height, pixels)) {
            std::fprintf(stderr, "render-assets: cannot write %s\n", path.c_str());
            failures++;
        }
    }
    return failures == 0 ? 0 : 1;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: render-assets OUTDIR\n");
        return 2;
    }
    // An existing directory is accepted, so the tool can be rerun; missing parent directories are
    // not created.
    if (mkdir(argv[1], 0755) != 0 && errno != EEXIST) {
        std::perror(argv[1]);
        return 1;
    }
    // Both steps run before their results are combined, so a failed image does not hold back the
    // fonts.
    const int images = render_builtin_images(argv[1]);
    const int fonts = render_font_samples(argv[1]);
    return (images == 0 && fonts == 0) ? 0 : 1;
}
