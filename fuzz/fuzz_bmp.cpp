// BMP painting of an arbitrary file, placed anywhere around a small canvas, with and without
// the "$" white key. The canvas is a heap block of its exact size, so any write outside it is
// reported.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "graphics/bmp.h"
#include "graphics/canvas.h"
#include "graphics/images.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzz::scratch& dir = fuzz::program_dir();
    if (size < 4) return 0;
    fuzz::bytes in{data, size};
    const int x = static_cast<int8_t>(in.u8());
    const int y = static_cast<int8_t>(in.u8());
    const uint8_t mode = in.u8();
    const uint8_t opacity = in.u8();
    fuzz::attach_canvas(64, 48);
    TRASPARENT = opacity;
    v_locate(x, y);
    v_color(mode & 2 ? 4 : 0, 255);
    dir.write("p.bmp", in.p, in.n);
    const int r = (mode & 1) ? v_paint("$p.bmp") : bmp_paint(dir.file("p.bmp").c_str());
    FUZZ_CHECK(r == 0 || r == 1);
    if (in.n < 30) FUZZ_CHECK(r == 0);  // no header, nothing drawn
    return 0;
}
