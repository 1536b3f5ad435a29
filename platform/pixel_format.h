// pixel_format.h — canvas pixels (0x00RRGGBB) into the formats the display wants.
//
//   uint16_t p = rgb565(0xFCFCFC);          // 0xFFFF
//   canvas_to_565(canvas, bytes, n);        // n pixels, two little-endian bytes each
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint16_t rgb565(uint32_t pixel)
{
    uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// Converts n canvas pixels to 5-6-5, stored little-endian whatever the host order.
void canvas_to_565(const uint32_t* src, unsigned char* dst, std::size_t n);
