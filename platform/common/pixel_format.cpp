#include "platform/pixel_format.h"

#include <bit>
#include <cstring>

void canvas_to_565(const uint32_t* src, unsigned char* dst, std::size_t n)
{
    if constexpr (std::endian::native == std::endian::little) {
        // Whole 16-bit words in the host's order are the little-endian bytes; a form the
        // compiler turns into vector code.
        for (std::size_t i = 0; i < n; ++i) {
            uint16_t p = rgb565(src[i]);
            std::memcpy(dst + 2 * i, &p, sizeof p);
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            uint16_t p = rgb565(src[i]);
            dst[2 * i] = static_cast<unsigned char>(p & 0xFF);
            dst[2 * i + 1] = static_cast<unsigned char>(p >> 8);
        }
    }
}
