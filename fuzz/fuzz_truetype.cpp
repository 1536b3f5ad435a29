// The TrueType loader and drawing with an arbitrary font file: loading checks the file
// before stb_truetype reads it, then text is drawn and measured at the size the input asks.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "graphics/canvas.h"
#include "graphics/truetype.h"

namespace {
// ASCII with kerning pairs, Latin, Greek, Cyrillic, CJK, an emoji and an unpaired byte.
const char* const TEXTS[] = {
    "AV To Wa 0123 Hz",
    "\xc3\x84\xc3\xa9\xc3\xb1 \xce\xa9\xce\xbb \xd0\x96",
    "\xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80 \xff x",
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::scratch dir;
    if (size < 4) return 0;
    fuzz::bytes in{data, size};
    const int px = in.u8() % 80 + 1;  // 1..80 pixels: glyph sizes the program uses and more
    const int x = static_cast<int8_t>(in.u8());
    const int y = static_cast<int8_t>(in.u8());
    const uint8_t pick = in.u8();
    const std::string path = dir.write("font.ttf", in.p, in.n);
    fuzz::attach_canvas(96, 64);
    ttf_cache_clear();
    const char* text = TEXTS[pick % 3];
    draw_text_ttf_font(x, y, text, path.c_str(), px, static_cast<int>(0xFF804000u));
    int w = 0, h = -1;
    measure_text_ttf_font(text, path.c_str(), px, &w, &h);
    // The width follows the font's signed advances and kerning and may come out negative;
    // the height is the font's positive ascender-to-descender span or nothing.
    FUZZ_CHECK(h >= 0);
    ttf_cache_clear();
    return 0;
}
