// UTF-8 printing with every built-in bitmap font: arbitrary bytes as the string, any font,
// magnification and position around a small canvas; plus the TrueType decision and the
// UTF-8 decoder on the same bytes.
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "graphics/bitmap_fonts.h"
#include "graphics/canvas.h"
#include "graphics/text_print.h"
#include "graphics/truetype.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Inline images ("$LA<name>") come from the program directory: give it two.
    static const bool named = [] {
        fuzz::scratch& dir = fuzz::program_dir();
        const std::vector<uint8_t> icon = fuzz::small_bmp(5, 4);
        dir.write("LAicon.bmp", icon.data(), icon.size());
        const std::vector<uint8_t> wide = fuzz::small_bmp(90, 3);
        dir.write("LAwide.bmp", wide.data(), wide.size());
        return true;
    }();
    (void)named;
    if (size < 5) return 0;
    fuzz::bytes in{data, size};
    const uint8_t font = in.u8();
    const uint8_t mag = in.u8();
    const int x = static_cast<int8_t>(in.u8());
    const int y = static_cast<int8_t>(in.u8());
    const uint8_t colours = in.u8();
    const std::string s(reinterpret_cast<const char*>(in.p), in.n);
    fuzz::attach_canvas(80, 60);

    // Font numbers 0..31 of the table, or one of the custom fonts by its data.
    if (font & 0x80) {
        const builtin_font* custom[8];
        int k = 0;
        for (int i = 0; i < builtin_font_count && k < 8; i++)
            if (builtin_fonts[i].kind == FONT_KIND_CUSTOM) custom[k++] = &builtin_fonts[i];
        if (k == 0) return 0;
        v_setfont(FONT_CUSTOM, reinterpret_cast<intptr_t>(custom[font % k]->data), 0);
    } else {
        v_setfont(font % FONT_TABLE_SIZE, mag & 3, mag >> 2 & 3);
    }
    static constexpr int palette_codes[] = {0, 4, 32, 255, 224, 28};
    v_color(palette_codes[colours % 6], palette_codes[(colours >> 3) % 6]);
    if (colours & 0x40) v_outlined(3);
    v_locate(x, y);
    v_print(s.c_str());
    v_printf("%s", s.c_str());

    string_is_ascii_or_latin(s.c_str());
    needs_ttf(s.c_str());
    needs_cjk(s.c_str());
    for (const char* p = s.c_str(); *p;) {
        unsigned cp = 0;
        const int n = utf8_decode(p, &cp);
        FUZZ_CHECK(n >= 0 && n <= 4);
        for (int i = 0; i < n; i++) FUZZ_CHECK(p[i] != 0);
        p += n ? n : 1;
    }
    return 0;
}
