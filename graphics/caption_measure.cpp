// Measuring captions and images for the widgets, in the terms they are drawn in.
#include "graphics/caption_measure.h"

#include <cstdio>
#include <cstring>

#include "graphics/bitmap_fonts.h"
#include "graphics/canvas.h"
#include "graphics/truetype.h"
#include "runtime/byte_order.h"
#include "runtime/files.h"

int _fontn = 0;
int _fontx = 1, _fonty = 1;
const unsigned char* _fontpnt = nullptr;
caption_object_fn caption_object_source = nullptr;

namespace {

constexpr int MISSING_FONT_SIZE = 8;                 // width or height reported without font data
constexpr std::uintptr_t MEASURE_ADDRESS_MIN = 256;  // str_width / str_height: f from here on is font data
constexpr int BMP_BPP_AT = 28 - 2;                   // offsets into the header part read from offset 2
constexpr int BMP_WIDTH_AT = 18 - 2;
constexpr int BMP_HEIGHT_AT = 22 - 2;

// Glyph width of entry e of custom font f.
int custom_width(const unsigned char* f, int e)
{
    return f[CUSTOM_TABLE + 4 * e + 3];
}

// Sum of the glyph widths of s in custom font f, choosing entries as the printing does.
int custom_text_width(const unsigned char* f, const char* s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    int fase = 0;
    short index = 0;
    int sum = 0;
    while (*p) {
        if (p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
            p += 3;
            continue;
        }
        int c;
        if (p[0] >= 0xC0 && p[1] >= 0x80 && p[1] <= 0xBF) {
            c = (p[0] & 0x1F) << 6 | (p[1] & 0x3F);
            p += 2;
        } else
            c = *p++;
        if (c < FONT_FIRST_CHAR) continue;  // control codes draw nothing
        int e = custom_font_entry(f, c, fase, index);
        if (e >= 0) sum += custom_width(f, e);
    }
    return sum;
}

// Sum of the width bytes of a proportional font; codes above 127 are drawn as '?'.
int proportional_text_width(const unsigned char* f, const char* s)
{
    int sum = 0;
    for (const auto* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
        int c = *p > 127 ? '?' : *p;
        if (c >= FONT_FIRST_CHAR) sum += f[PROP_WIDTHS + c - FONT_FIRST_CHAR];
    }
    return sum;
}

// Width and height of an image file from its BMP header; false when it is none we draw.
bool image_size(const char* s, int* w, int* h)
{
    if (*s == '$') ++s;
    FILE* f = windows_compatible_fopen(s, "rb");
    if (!f) return false;
    unsigned char hdr[BMP_HEADER_PART];
    bool ok = std::fseek(f, 2, SEEK_SET) == 0 && std::fread(hdr, 1, sizeof hdr, f) == sizeof hdr;
    std::fclose(f);
    if (!ok) return false;
    unsigned bits = get_le16(hdr + BMP_BPP_AT);
    if (bits != 8 && bits != 24) return false;
    *w = static_cast<short>(get_le32(hdr + BMP_WIDTH_AT));
    *h = static_cast<short>(get_le32(hdr + BMP_HEIGHT_AT));
    return true;
}

// Size of s drawn in TrueType, as the widgets choose the font for needs_ttf result r.
bool text_size(const char* s, int r, int* w, int* h)
{
    const char* name = r == NEEDS_TTF_LEVEL_FONT          ? DEFAULT
                       : r == NEEDS_TTF_PROPORTIONAL_FONT ? DEFAULOLD
                       : _fontn <= SANS_FONT_LAST         ? "default.ttf"
                                                          : "cour.ttf";
    int size = font_size ? font_size : _fonty;
    if (!needs_cjk(s)) {
        if (*name && measure_text_ttf_font(s, name, size, w, h)) return true;
        if (DEFAULT[0] && measure_text_ttf_font(s, DEFAULT, size, w, h)) return true;
    }
    if (measure_text_ttf_font(s, "default.ttf", size, w, h)) return true;
    return measure_text_ttf_font(s, "notobd.ttf", size, w, h) != nullptr;
}

// Width (want_width) or height of s: the last image measured when s is null.
int measure(const char* s, bool want_width)
{
    vid_vect& t = vid_self();
    if (!s) return want_width ? t.HDX : t.HDY;
    int w = 0, h = 0;
    int r = needs_ttf(s);
    if (r <= NEEDS_BITMAP) {
        if (!image_size(s, &w, &h)) return 0;
        t.HDX = static_cast<short>(w);
        t.HDY = static_cast<short>(h);
        return want_width ? t.HDX : t.HDY;
    }
    if (!text_size(s, r, &w, &h)) return 0;
    return want_width ? w : h;
}

}  // namespace

caption_object current_caption_object()
{
    caption_object o;
    if (!caption_object_source || !caption_object_source(&o)) o = caption_object{};
    return o;
}

int bitmap_dx(const char* s)
{
    return measure(s, true);
}
int bitmap_dy(const char* s)
{
    return measure(s, false);
}

int str_dx(const char* s)
{
    vid_vect& t = vid_self();
    t.HDX = t.HDY = 0;
    if (!s) return 0;
    if (*s == '$') return bitmap_dx(s + 1);
    if (needs_ttf(s) > NEEDS_BITMAP) return bitmap_dx(s);
    if (_fontn <= FIXED_FONT_LAST) {
        if (_fontn < 0) return 0;
        return static_cast<int>(std::strlen(s)) * _fontx * fontsiz[_fontn];
    }
    if (_fontn == FONT_CUSTOM) return _fontpnt ? custom_text_width(_fontpnt, s) : MISSING_FONT_SIZE;
    const unsigned char* f = _fontn < FONT_TABLE_SIZE ? v_fontpntvect[_fontn] : nullptr;
    return f ? proportional_text_width(f, s) : 0;
}

int str_dy()
{
    const char* caption = current_caption_object().caption;
    if (caption && needs_ttf(caption) > NEEDS_BITMAP) return bitmap_dy(caption);
    if (_fontn <= FIXED_FONT_LAST) return _fontn < 0 ? 0 : _fonty * fontsiz[_fontn];
    const unsigned char* f = _fontn == FONT_CUSTOM      ? _fontpnt
                             : _fontn < FONT_TABLE_SIZE ? v_fontpntvect[_fontn]
                                                        : nullptr;
    return f ? f[3] : MISSING_FONT_SIZE;
}

int str_width(const char* s, intptr_t f)
{
    if (static_cast<std::uintptr_t>(f) >= MEASURE_ADDRESS_MIN && f > 0) {
        _fontpnt = reinterpret_cast<const unsigned char*>(f);
        _fontn = FONT_CUSTOM;
    } else if (f != 0) {
        _fontn = static_cast<int>(f);
    }
    return str_dx(s);
}

int str_height(intptr_t f)
{
    if (f < static_cast<intptr_t>(MEASURE_ADDRESS_MIN)) {
        _fontn = static_cast<int>(f);
    } else {
        _fontpnt = reinterpret_cast<const unsigned char*>(f);
        _fontn = FONT_CUSTOM;
    }
    return str_dy();
}
