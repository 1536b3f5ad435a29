// plot_png.h — writes a rectangle of the canvas as a PNG file, for looking at a drawing, and
// reads one back as 0x00RRGGBB pixels (golden images).
//
//   plot_png::write("/tmp/chart.png", c.pixels(), 1024, 600, 0, 0, 420, 420);
//   std::vector<uint32_t> px; int w, h;
//   if (plot_png::read(path, px, w, h)) ...
//
// Tests that use it link the stb library (QUESMAR_STB_LIB).
#pragma once

#include <cstdint>
#include <vector>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

namespace plot_png {

inline bool write(const char* path, const uint32_t* pixels, int stride_w, int stride_h, int x, int y, int w, int h)
{
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > stride_w || y + h > stride_h) return false;
    std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
    for (int r = 0; r < h; r++)
        for (int col = 0; col < w; col++) {
            uint32_t p = pixels[(x + col) + static_cast<std::size_t>(y + r) * stride_w];
            unsigned char* o = &rgb[(static_cast<std::size_t>(r) * w + col) * 3];
            o[0] = static_cast<unsigned char>(p >> 16);
            o[1] = static_cast<unsigned char>(p >> 8);
            o[2] = static_cast<unsigned char>(p);
        }
    return stbi_write_png(path, w, h, 3, rgb.data(), w * 3) != 0;
}

inline bool read(const char* path, std::vector<uint32_t>& out, int& w, int& h)
{
    int n = 0;
    unsigned char* data = stbi_load(path, &w, &h, &n, 3);
    if (data == nullptr) return false;
    out.resize(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < out.size(); i++)
        out[i] =
            static_cast<uint32_t>(data[3 * i]) << 16 | static_cast<uint32_t>(data[3 * i + 1]) << 8 | data[3 * i + 2];
    stbi_image_free(data);
    return true;
}

}  // namespace plot_png
