// The built-in image formats read from an arbitrary file: painted directly and through the
// image cache (v_copy_bitmap mode 1 decodes a file into the cache, later calls copy it out,
// 1:1 and scaled). The encoder's output must decode to its input.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "graphics/canvas.h"
#include "graphics/image_codec.h"
#include "graphics/images.h"

namespace {

// Encoding of pixels built from the input; decodes back to them.
void round_trip(const uint8_t* d, size_t n)
{
    static constexpr int encodings[] = {ICO_15BIT, ICO_8BIT, ICO_4BIT};
    if (n < 2) return;
    const int enc = encodings[d[0] % 3];
    const int w = d[1] % 32 + 1;
    const size_t count = (n - 2) / 4;
    const int h = static_cast<int>(count / static_cast<size_t>(w));
    if (h == 0) return;
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < px.size(); i++) {
        uint32_t v;
        std::memcpy(&v, d + 2 + 4 * i, 4);
        // Few distinct values, so that runs occur.
        px[i] = ico_representable(enc, (v & 0x3) == 0 ? 0u : v & 0xFFFFFF);
    }
    std::vector<unsigned char> bytes;
    if (!ico_encode(enc, w, h, px.data(), bytes)) return;
    FUZZ_CHECK(bytes.size() >= ICO_HEADER);
    ico_info info;
    FUZZ_CHECK(ico_read_info(bytes.data(), info));
    FUZZ_CHECK(info.width == w && info.height == h && info.encoding == enc);
    FUZZ_CHECK(ICO_HEADER + info.length == bytes.size());
    std::vector<uint32_t> back;
    ico_decode(bytes.data(), [&](uint32_t p, int k) {
        for (int i = 0; i < k; i++) back.push_back(p);
        return back.size() <= px.size();
    });
    FUZZ_CHECK(back == px);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzz::scratch& dir = fuzz::program_dir();
    if (size < 3) return 0;
    fuzz::bytes in{data, size};
    const int x = static_cast<int8_t>(in.u8());
    const int y = static_cast<int8_t>(in.u8());
    const uint8_t mode = in.u8();
    fuzz::attach_canvas(64, 48);

    // Directly from memory, the length field held to the bytes present (as a file's is).
    if (in.n >= ICO_HEADER && in.p[0] == 0 && in.p[1] == 0) {
        std::vector<unsigned char> img(in.p, in.p + in.n);
        if (ico_u16(img.data() + 8) > in.n - ICO_HEADER) {
            img[8] = static_cast<unsigned char>((in.n - ICO_HEADER) & 255);
            img[9] = static_cast<unsigned char>((in.n - ICO_HEADER) >> 8 & 255);
        }
        img.shrink_to_fit();
        v_locate(x, y);
        v_color(mode & 1 ? 4 : 0, 255);
        v_paint(img.data());
        ico_decode(img.data(), [](uint32_t, int k) { return k > 0; });
    }

    // From a file into the cache and out again.
    dir.write("i.ico", in.p, in.n);
    unsigned long slot = 0;
    ram_p = 0;
    const int w = (mode >> 1 & 7) * 9 + 1, h = (mode >> 4 & 7) * 7 + 1;
    const int frames = (mode & 0x80) ? 2 : 1;
    v_copy_bitmap("i.ico", 1, &slot, x, y, w, h, 0, frames);
    if (slot) {
        v_copy_bitmap("i.ico", 1, &slot, x, y, w, h, frames - 1, frames);
        v_scala(mode & 1 ? 512 : 384);
        _interpolate_ = (mode & 2) ? 1 : 0;
        v_copy_bitmap("i.ico", 1, &slot, x, y, w, h, 0, frames);
    }
    round_trip(in.p, in.n);
    return 0;
}
