// The 5-6-5 conversion for screens that are not 24 bits deep.
#include <gtest/gtest.h>

#include "platform/pixel_format.h"

// Pins the packing of canvas colours: low bits are dropped, not rounded, and the top byte is
// ignored. 0x081020 gives 1, 4 and 4, packed as 0x0800 + 0x80 + 4 = 0x0884.
TEST(PixelFormat, CanvasColoursTo565)
{
    struct {
        uint32_t canvas;
        uint16_t wire;
    } const cases[] = {
        {0xFFFFFF, 0xFFFF}, {0xFC0000, 0xF800},    {0x00FC00, 0x07E0}, {0x0000FC, 0x001F},
        {0x000000, 0x0000}, {0xFF000000u, 0x0000}, {0x081020, 0x0884}, {0x070307, 0x0000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.canvas);
        EXPECT_EQ(rgb565(c.canvas), c.wire);
    }
}

TEST(PixelFormat, StoresLittleEndian)
{
    const uint32_t src[3] = {0xFFFFFF, 0xFC0000, 0x0000FC};
    unsigned char dst[6] = {};
    // Two bytes per pixel, low byte first: 0xF800 is stored as 00 F8.
    canvas_to_565(src, dst, 3);
    const unsigned char want[6] = {0xFF, 0xFF, 0x00, 0xF8, 0x1F, 0x00};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(dst[i], want[i]) << "byte " << i;
}
