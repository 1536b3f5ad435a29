#include "platform/pixel_format.h"

void canvas_to_565(const uint32_t* src, unsigned char* dst, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        uint16_t p = rgb565(src[i]);
        dst[2 * i] = static_cast<unsigned char>(p & 0xFF);
        dst[2 * i + 1] = static_cast<unsigned char>(p >> 8);
    }
}
