// Built-in images: the table, their cache slots and painting at the task's text position.
#include "graphics/images.h"

#include <cstdint>

#include "graphics/bmp.h"
#include "graphics/canvas.h"
#include "graphics/image_codec.h"

#define QUESMAR_DEFINE_SLOT(name, enc, w, h, frames) unsigned long name##_ram = 0;
QUESMAR_BUILTIN_IMAGES(QUESMAR_DEFINE_SLOT)
#undef QUESMAR_DEFINE_SLOT

#define QUESMAR_TABLE_ROW(name, enc, w, h, frames) {#name, name, name##_size, enc, w, h, frames, &name##_ram},
const builtin_image builtin_images[] = {QUESMAR_BUILTIN_IMAGES(QUESMAR_TABLE_ROW)};
#undef QUESMAR_TABLE_ROW
const int builtin_image_count = sizeof builtin_images / sizeof builtin_images[0];

int gray_level = 0;

namespace {

// Paints a built-in image with its top-left corner at (x0, y0), leaving out pixels equal to key.
void paint_builtin(const unsigned char* img, int x0, int y0, uint32_t key)
{
    ico_info info;
    if (!ico_read_info(img, info) || info.width == 0 || info.height == 0) return;
    const unsigned a = TRASPARENT.load(std::memory_order_relaxed);
    const long xend = static_cast<long>(x0) + info.width, yend = static_cast<long>(y0) + info.height;
    long x = x0, y = y0;
    ico_decode(img, [&](uint32_t p, int count) {
        if (p == key) {  // skip the run, wrapping at row ends
            long rest = count;
            while (rest > 0 && y < yend) {
                long room = xend - x;
                long k = rest < room ? rest : room;
                x += k;
                rest -= k;
                if (x >= xend) x = x0, y++;
            }
            return y < yend;
        }
        for (int i = 0; i < count; i++) {
            if (p == static_cast<uint32_t>(COLOR_INVERSE)) {
                if (canvas_inside(x, y)) {
                    uint32_t* q = frame_vect + x + y * crtx;
                    *q = canvas_blend(*q ^ 0xFFFFFF, *q, a);
                }
            } else {
                canvas_write(x, y, p, a);
            }
            if (++x >= xend) {
                x = x0;
                if (++y >= yend) return false;
            }
        }
        return true;
    });
}

}  // namespace

int v_paint(const void* image)
{
    if (image == nullptr) return static_cast<int>(RAM_LIMIT_BYTES - ram_p);
    const auto value = reinterpret_cast<uintptr_t>(image);
    if (value < 256) {
        gray_level = static_cast<int>(value);
        return 1;
    }
    const auto* img = static_cast<const unsigned char*>(image);
    if (img[0] != 0) return bmp_paint(static_cast<const char*>(image));
    const vid_vect& v = vid_self();
    // The top byte of a pixel value carries no meaning (direct colours with red >= 128 set it).
    const uint32_t key = (v.color0 == COLOR_TRANSPARENT) ? static_cast<uint32_t>(v.color1) & 0xFFFFFF
                                                         : static_cast<uint32_t>(COLOR_TRANSPARENT);
    paint_builtin(img, v.v_xlocate, v.v_ylocate, key);
    return 1;
}
