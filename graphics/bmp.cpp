// Painting BMP files at the task's text position, bottom row first.
#include "graphics/bmp.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "graphics/canvas.h"
#include "graphics/images.h"
#include "graphics/program_dir.h"
#include "runtime/byte_order.h"
#include "runtime/files.h"

namespace {

// Reads a BMP header, rejects depths and sizes it does not draw, then paints the pixels row by row
// at the calling task's v_xlocate and v_ylocate. An 8-bit pixel is a coverage that mixes the
// task's two colours; a 24-bit pixel is a colour, left out when it matches the key. Each return of
// 0 comes before any change to the task's colours or the canvas.
constexpr int BMP_HEADER_READ = 36;  // from file offset 2: file header and start of info header

// Files are opened through the file layer, which translates Windows-style names.
struct file_closer {
    void operator()(std::FILE* f) const { xfclose(f); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

// g runs from 0 to 15 while the weights sum to 16, so 0 gives the background exactly but 15 stops
// short of the ink: 255 over 0 gives 239.
inline unsigned mix_channel(unsigned bg, unsigned ink, unsigned g, int shift)
{
    unsigned b = (bg >> shift) & 255, i = (ink >> shift) & 255;
    return ((b * (16 - g) + i * g) >> 4) << shift;
}

}  // namespace

int bmp_paint(const char* name)
{
    if (name == nullptr) return 0;
    vid_vect& v = vid_self();
    bool dollar = name[0] == '$';
    char path[512];
    if (dollar) {
        std::snprintf(path, sizeof path, "%s/%s", MyDir, name + 1);
    } else {
        std::snprintf(path, sizeof path, "%s", name);
    }
    file_ptr f(xfopen(path, "rb"));
    if (!f) return 0;
    unsigned char h[BMP_HEADER_READ];
    if (std::fseek(f.get(), 2, SEEK_SET) != 0 || std::fread(h, 1, sizeof h, f.get()) != sizeof h) return 0;
    // h starts at file offset 2, so h + 8 is offset 10 of the file, and the fields below are
    // shifted likewise.
    const uint32_t data_offset = get_le32(h + 8);
    const int32_t width = static_cast<int32_t>(get_le32(h + 16));
    const int32_t height = static_cast<int32_t>(get_le32(h + 20));
    const unsigned depth = get_le16(h + 26);
    if (depth != 8 && depth != 24) return 0;
    // Sizes outside 1..BMP_MAX_SIDE (zero, negative, absurd) are not drawn at all.
    if (width < 1 || height < 1 || width > BMP_MAX_SIDE || height > BMP_MAX_SIDE) return 0;
    if (std::fseek(f.get(), static_cast<long>(data_offset), SEEK_SET) != 0) return 0;

    // This must come before c0, c1 and key are taken below; the new colours stay in the task's
    // record after the call.
    if (dollar && depth == 24) {  // "$" pictures are keyed on white
        v.color0 = COLOR_TRANSPARENT;
        v.color1 = static_cast<int>(0xFFFFFFFFu);
    }
    // Rows are padded to 4 bytes: 5 pixels of 24 bits take 15 bytes and are stored as 16.
    const std::size_t row_bytes = ((static_cast<std::size_t>(width) * (depth / 8)) + 3) & ~std::size_t{3};
    std::unique_ptr<unsigned char[]> row(new unsigned char[row_bytes]);
    const int x0 = v.v_xlocate, y0 = v.v_ylocate;
    const int c0 = v.color0, c1 = v.color1;
    const unsigned a = TRASPARENT.load(std::memory_order_relaxed);
    const uint32_t key = (c0 == COLOR_TRANSPARENT) ? static_cast<uint32_t>(c1) : 0xFF00FFu;

    for (int32_t r = 0; r < height; r++) {
        // Reading comes before the clip test, so that rows off the canvas still advance the file.
        if (std::fread(row.get(), 1, row_bytes, f.get()) != row_bytes) break;  // short data
        const long y = static_cast<long>(y0) + height - 1 - r;
        if (y < 0 || y >= crty) continue;
        for (int32_t i = 0; i < width; i++) {
            const long x = static_cast<long>(x0) + i;
            if (!canvas_inside(x, y)) continue;
            uint32_t out;
            if (depth == 8) {
                const unsigned b = row[i];
                if (c0 == COLOR_TRANSPARENT && b >= 224) continue;
                // Dark means ink: 0 gives 15, 128 gives 7, and 240 or more gives 0.
                const unsigned g = (255 - b) >> 4;
                const uint32_t bg = (c0 == COLOR_TRANSPARENT) ? canvas_get(x, y) : static_cast<uint32_t>(c0);
                const uint32_t ink = static_cast<uint32_t>(c1);
                out = mix_channel(bg, ink, g, 16) | mix_channel(bg, ink, g, 8) | mix_channel(bg, ink, g, 0);
            } else {
                const unsigned char* q = row.get() + 3 * static_cast<std::size_t>(i);
                out = (static_cast<uint32_t>(q[2]) << 16) | (static_cast<uint32_t>(q[1]) << 8) | q[0];
                // With the white key of "$" pictures, a pixel is skipped when the top five bits of
                // all three channels are set: 0xF8FCFF is left out, 0xF7FFFF is drawn.
                const bool skip =
                    (c0 == c1) ? ((key ^ out) & 0xE0E0E000u) == 0 : ((key ^ (out << 8)) & 0xF8F8F800u) == 0;
                if (skip) continue;
            }
            if (out == static_cast<uint32_t>(COLOR_TRANSPARENT)) continue;
            canvas_write(x, y, out, a);
        }
    }
    return 1;
}
