// The touch calibration record and the window-to-canvas mapping.
#include "platform/touch.h"

#include <cstdio>
#include <cstring>

#include "graphics/canvas.h"
#include "platform/display.h"
#include "runtime/byte_order.h"

TOUCH touch{0, 0, 0, 1.0f, 1.0f};
char touch_conf_path[TOUCH_CONF_PATH_SIZE] = "/etc/touch.conf";

namespace {
float lef32(const unsigned char* b)
{
    const uint32_t bits = get_le32(b);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
}  // namespace

TOUCH touch_from_bytes(const unsigned char* b)
{
    // Decoding by offset, three signed 32-bit integers and then two floats, reads the
    // little-endian record alike on hosts of either byte order.
    return TOUCH{get_le_s32(b), get_le_s32(b + 4), get_le_s32(b + 8), lef32(b + 12), lef32(b + 16)};
}

int read_touch_calibration()
{
    // Reset first, so a missing or short file leaves the neutral values and not those of an
    // earlier read.
    touch = TOUCH{0, 0, 0, 1.0f, 1.0f};
    std::FILE* f = std::fopen(touch_conf_path, "rb");
    if (f == nullptr) return 0;
    unsigned char rec[sizeof(TOUCH)];
    std::size_t n = std::fread(rec, 1, sizeof rec, f);
    std::fclose(f);
    // A short file is no record: keep the neutral calibration rather than half of one.
    if (n != sizeof rec) return 0;
    touch = touch_from_bytes(rec);
    return 1;
}

long touch_map(int v, int32_t offset, float scale, int32_t valid, long canvas_size, float window_scale)
{
    long r = v;
    if (valid != 0) {
        double half = static_cast<double>(canvas_size / 2);
        // Scales about the canvas centre: with size 1024, offset 12 and scale 1.5, v = 612 gives
        // 512 + (600 − 512) × 1.5 = 644.
        double m = half + ((static_cast<double>(v) - offset) - half) * static_cast<double>(scale);
        r = static_cast<long>(static_cast<int>(static_cast<float>(m)));
    }
    // Window to canvas: at scale 1.875, 960 becomes 512; fractions are cut toward zero.
    if (window_scale != 1.0f) r = static_cast<long>(static_cast<float>(r) / window_scale);
    return r;
}

long touch_map_x(int x)
{
    return touch_map(x, touch.dx, touch.sx, touch.valid, crtx, ScalaX);
}

long touch_map_y(int y)
{
    return touch_map(y, touch.dy, touch.sy, touch.valid, crty, ScalaY);
}
