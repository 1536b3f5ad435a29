// TrueType text: the bitmap-or-TrueType rule, the font cache and its search path, drawing and
// measuring. stb_truetype is compiled into this file only (static functions), so the sanitiser
// build checks it too and no other library can clash with it.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop
#undef STB_TRUETYPE_IMPLEMENTATION

#include "graphics/truetype.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics/bitmap_fonts.h"
#include "graphics/canvas.h"
#include "graphics/caption_measure.h"
#include "runtime/byte_order.h"
#include "runtime/files.h"

ttf_cache_entry g_fonts[TTF_CACHE_SIZE];
int LOADED_FONTS = 0;
char namefont[NAMEFONT_SLOTS][NAMEFONT_SIZE];
char DEFA[FONT_LEVELS][FONT_NAME_SIZE];
char DEFAULT[FONT_NAME_SIZE];
char DEFAULOLD[FONT_NAME_SIZE];
int font_size = 0;
int TTF_RESIZED = 0;
int ALLFONTS = 0;

namespace {

constexpr const char* FONT_DIRS[] = {"%s", "./FONTS/%s", "/home/pi/FONTS/%s"};
constexpr const char* DEFAULT_FONT = "default.ttf";
constexpr const char* FALLBACK_FONT = "notobd.ttf";
constexpr size_t NAME_MIN_DRAW = 5;          // drawing skips font names of 4 characters or fewer
constexpr long GLYPH_PIXELS_MAX = 1L << 24;  // larger glyph bitmaps count as not allocated
constexpr int TEXT_SIZE_MAX = 4096;          // larger sizes draw and measure nothing

struct cp_range {
    unsigned lo, hi;
};
// Scripts the bitmap fonts cannot show: CJK, kana, Hangul, Hebrew, Arabic, Thai, Devanagari, emoji.
constexpr cp_range TTF_ONLY[] = {
    {0x3400, 0x4DBF},   {0x4E00, 0x9FFF}, {0x20000, 0x2A6DF}, {0x2A700, 0x2CEAF}, {0xF900, 0xFAFF},
    {0x2F800, 0x2FA1F}, {0x31F0, 0x31FF}, {0x3040, 0x30FF},   {0xAC00, 0xD7AF},   {0x0590, 0x06FF},
    {0x0E00, 0x0E7F},   {0x0900, 0x097F}, {0x1F300, 0x1FAFF},
};

void release(ttf_cache_entry& e)
{
    std::free(e.data);
    e.data = nullptr;
    e.in_use = 0;
    e.path[0] = 0;
}

// A font by name on the three-place search path.
ttf_cache_entry* lookup(const char* name)
{
    if (!name || !*name) return nullptr;
    char path[TTF_PATH_SIZE + 32];
    for (const char* dir : FONT_DIRS) {
        std::snprintf(path, sizeof path, dir, name);
        if (ttf_cache_entry* e = get_font_for_path(path)) return e;
    }
    return nullptr;
}

// Scale that maps the ascender-to-descender height to `size` pixels; a and d from hhea.
bool vertical(const ttf_cache_entry* e, int size, float* scale, int* a, int* d)
{
    const unsigned char* h = e->info.data + e->info.hhea;
    *a = get_be_s16(h + 4);
    *d = get_be_s16(h + 6);
    if (*a - *d <= 0 || size <= 0 || size > TEXT_SIZE_MAX) return false;
    *scale = static_cast<float>(size) / static_cast<float>(*a - *d);
    return true;
}

bool ttf_only_script(unsigned cp)
{
    for (const cp_range& r : TTF_ONLY)
        if (cp >= r.lo && cp <= r.hi) return true;
    return false;
}

// Glyph of a code point; an index the font's own tables do not cover becomes the missing glyph.
int glyph_of(const stbtt_fontinfo* info, unsigned cp)
{
    int g = stbtt_FindGlyphIndex(info, static_cast<int>(cp));
    return g >= 0 && g < info->numGlyphs ? g : 0;
}

// Per channel (c × n + p × (255 − n)) / 255.
uint32_t mix255(uint32_t c, uint32_t p, unsigned n)
{
    uint32_t r = 0;
    for (int sh = 0; sh <= 16; sh += 8) r |= ((((c >> sh) & 0xFF) * n + ((p >> sh) & 0xFF) * (255 - n)) / 255) << sh;
    return r;
}

bool longer_than(const char* s, size_t n)
{
    return s && std::strlen(s) >= n;
}

}  // namespace

int utf8_decode(const char* p, unsigned int* cp)
{
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    unsigned b = s[0];
    int n;
    unsigned v;
    if (b < 0x80) {
        *cp = b;
        return 1;
    }
    if (b >= 0xC0 && b < 0xE0) {
        n = 2;
        v = b & 0x1F;
    } else if (b >= 0xE0 && b < 0xF0) {
        n = 3;
        v = b & 0x0F;
    } else if (b >= 0xF0 && b < 0xF8) {
        n = 4;
        v = b & 0x07;
    } else
        return 0;
    for (int i = 1; i < n; ++i) {
        if (s[i] < 0x80 || s[i] > 0xBF) return 0;  // also stops at the terminator
        v = v << 6 | (s[i] & 0x3F);
    }
    *cp = v;
    return n;
}

int is_latinish(unsigned int c)
{
    return c < 128 || (c >= 160 && c <= 591);
}

int string_is_ascii_or_latin(const char* s)
{
    if (!s) return 1;
    while (*s) {
        unsigned cp;
        int n = utf8_decode(s, &cp);
        if (n == 0 || !is_latinish(cp)) return 0;
        s += n;
    }
    return 1;
}

int needs_cjk(const char* s)
{
    if (!s || *s == '$') return 0;
    while (*s) {
        unsigned cp;
        int n = utf8_decode(s, &cp);
        if (n == 0) {
            ++s;
            continue;
        }
        if (ttf_only_script(cp)) return 1;
        s += n;
    }
    return 0;
}

int needs_ttf(const char* s)
{
    font_size = 0;
    if (!s || *s == '$') return NEEDS_BITMAP;
    const int n = _fontn;
    // Nominal TrueType size of each fixed font at magnification 1.
    static constexpr int nominal[FIXED_FONT_COUNT] = {10, 20, 30, 10, 20, 30, 40};
    if (is_fixed_font(n)) font_size = _fonty * nominal[n];
    if (needs_cjk(s)) return NEEDS_TTF_SCRIPT;
    if (n != FONT_CUSTOM && DEFAULT[0]) return NEEDS_TTF_LEVEL_FONT;
    int p = NEEDS_BITMAP;  // NEEDS_TTF_CHARS when s has a byte of 0x80 or above
    for (const char* q = s; *q; ++q)
        if (static_cast<unsigned char>(*q) >= 0x80) {
            p = NEEDS_TTF_CHARS;
            break;
        }
    if (n <= FIXED_FONT_LAST) return p;
    if (n != FONT_CUSTOM && !string_is_ascii_or_latin(s)) return NEEDS_TTF_CHARS;
    if (is_proportional_font(n)) return DEFAULOLD[0] ? NEEDS_TTF_PROPORTIONAL_FONT : p;
    return NEEDS_BITMAP;
}

int needs_ttf(const char* s, int flag)
{
    ALLFONTS = flag;
    return needs_ttf(s);
}

ttf_cache_entry* get_font_for_path(const char* path)
{
    if (!path) return nullptr;
    for (ttf_cache_entry& e : g_fonts)
        if (e.in_use && std::strcmp(e.path, path) == 0) return &e;
    ttf_cache_entry* slot = nullptr;
    for (ttf_cache_entry& e : g_fonts)
        if (!e.in_use) {
            slot = &e;
            break;
        }
    if (!slot) {
        slot = &g_fonts[0];
        release(*slot);
    }

    // A path too long to be its key is refused, so distinct long paths never share an entry.
    FILE* f = std::strlen(path) < TTF_PATH_SIZE ? windows_compatible_fopen(path, "rb") : nullptr;
    long size = -1;
    if (f && std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    unsigned char* data = nullptr;
    if (f && size > 0 && size <= TTF_FILE_MAX && std::fseek(f, 0, SEEK_SET) == 0)
        data = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size)));
    bool read = data && std::fread(data, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size);
    if (f) std::fclose(f);
    if (!read) {
        std::fprintf(stderr, "Errore apertura TTF: %s\n", path);
        std::free(data);
        slot->in_use = 0;
        return nullptr;
    }
    int offset = 0;
    if (!ttf_validate_font(data, static_cast<size_t>(size), &offset, &slot->layout) ||
        !stbtt_InitFont(&slot->info, data, offset)) {
        std::fprintf(stderr, "TTF non valido: %s\n", path);
        std::free(data);
        slot->in_use = 0;
        return nullptr;
    }
    slot->data = data;
    slot->in_use = 1;
    std::snprintf(slot->path, sizeof slot->path, "%s", path);
    if (LOADED_FONTS < NAMEFONT_SLOTS) std::snprintf(namefont[LOADED_FONTS], NAMEFONT_SIZE, "%s", path);
    ++LOADED_FONTS;
    return slot;
}

void ttf_cache_clear()
{
    for (ttf_cache_entry& e : g_fonts) release(e);
}

int draw_text_ttf_font(int x, int y, const char* text, const char* font, int size, int colour)
{
    if (!text || !longer_than(font, NAME_MIN_DRAW)) return 0;
    ttf_cache_entry* e = lookup(font);
    float scale;
    int a, d;
    if (!e || !vertical(e, size, &scale, &a, &d)) return 0;
    const stbtt_fontinfo* info = &e->info;
    const long baseline = y + static_cast<long>(a * scale);
    const uint32_t ink = static_cast<uint32_t>(colour) >> 8 & 0xFFFFFF;
    const unsigned alpha = TRASPARENT.load(std::memory_order_relaxed);
    long pen = x;
    const char* p = text;
    while (*p) {
        unsigned cp;
        int n = utf8_decode(p, &cp);
        if (n == 0) {
            ++p;
            continue;
        }
        p += n;
        int glyph = glyph_of(info, cp);
        int advance, lsb;
        stbtt_GetGlyphHMetrics(info, glyph, &advance, &lsb);
        // A glyph whose outline does not check out is not drawn; the pen still advances.
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0, overhang = 0;
        if (ttf_validate_glyph(e->data, e->layout, glyph, &overhang)) {
            stbtt_GetGlyphBitmapBoxSubpixel(info, glyph, scale, scale, 0, 0, &x0, &y0, &x1, &y1);
            // The rasteriser clamps edges above the bitmap's first row into it, except when
            // that row starts at the baseline: an outline reaching above its box is not drawn there.
            if (overhang > 0 && y0 == 0) x0 = x1 = 0;
        }
        const long w = x1 - x0, h = y1 - y0;
        const long gx = pen + x0, gy = baseline + y0;
        // Only the part of the box on the canvas is painted; a glyph wholly off it is not
        // rasterised at all (a damaged font's box may be millions of pixels).
        const long cw = crtx, ch = crty;
        const long i0 = gx < 0 ? -gx : 0, i1 = gx + w > cw ? cw - gx : w;
        const long j0 = gy < 0 ? -gy : 0, j1 = gy + h > ch ? ch - gy : h;
        const bool visible = i0 < i1 && j0 < j1;
        unsigned char* bitmap = visible && w > 0 && h > 0 && w * h <= GLYPH_PIXELS_MAX
                                    ? static_cast<unsigned char*>(std::malloc(static_cast<size_t>(w * h)))
                                    : nullptr;
        if (bitmap) {
            // The pixel under the glyph's lower right: partial coverage only paints where the
            // background still has this colour, so re-drawn text does not thicken.
            const uint32_t reference = canvas_get(gx + w - 2, gy + h - 2);
            stbtt_MakeGlyphBitmapSubpixel(info, bitmap, static_cast<int>(w), static_cast<int>(h), static_cast<int>(w),
                                          scale, scale, 0, 0, glyph);
            unsigned m = 40;
            for (long i = 0; i < w * h; ++i)
                if (bitmap[i] > m) m = bitmap[i];
            const unsigned threshold = 4 * m / 10;
            for (long j = j0; j < j1; ++j)
                for (long i = i0; i < i1; ++i) {
                    unsigned cov = bitmap[i + j * w];
                    if (cov == 0 || !canvas_inside(gx + i, gy + j)) continue;
                    uint32_t under = canvas_get(gx + i, gy + j);
                    if (under == reference || cov >= threshold)
                        canvas_write(gx + i, gy + j, mix255(ink, under, cov), alpha);
                }
            std::free(bitmap);
        }
        pen += static_cast<long>(advance * scale);
        unsigned next;
        if (*p && utf8_decode(p, &next))
            pen += static_cast<long>(stbtt_GetGlyphKernAdvance(info, glyph, glyph_of(info, next)) * scale);
    }
    return static_cast<int>(pen - x);
}

int draw_text_ttf(int x, int y, const char* text, const char* font, int size, int colour)
{
    if (!text) return 0;
    int r;
    if (!needs_cjk(text)) {
        if (longer_than(font, NAME_MIN_DRAW) && (r = draw_text_ttf_font(x, y, text, font, size, colour))) return r;
        if (longer_than(DEFAULT, NAME_MIN_DRAW) && (r = draw_text_ttf_font(x, y, text, DEFAULT, size, colour)))
            return r;
    }
    if ((r = draw_text_ttf_font(x, y, text, DEFAULT_FONT, size, colour))) return r;
    return draw_text_ttf_font(x, y, text, FALLBACK_FONT, size, colour);
}

ttf_cache_entry* measure_text_ttf_font(const char* text, const char* font, int size, int* w, int* h)
{
    *w = *h = 0;
    ttf_cache_entry* e = text ? lookup(font) : nullptr;
    float scale;
    int a, d;
    if (!e) return nullptr;
    if (!vertical(e, size, &scale, &a, &d)) return e;  // no size: nothing to measure
    const stbtt_fontinfo* info = &e->info;
    const bool kerning = info->kern || info->gpos;
    long sum = 0;
    const char* p = text;
    int glyph = -1;
    while (*p) {
        unsigned cp;
        int n = utf8_decode(p, &cp);
        if (n == 0) {
            ++p;
            continue;
        }
        p += n;
        if (glyph < 0) glyph = glyph_of(info, cp);
        int advance, lsb;
        stbtt_GetGlyphHMetrics(info, glyph, &advance, &lsb);
        sum += static_cast<long>(scale * advance);
        unsigned next;
        int next_glyph = -1;
        if (*p && utf8_decode(p, &next)) {
            next_glyph = glyph_of(info, next);
            if (kerning) sum += static_cast<long>(scale * stbtt_GetGlyphKernAdvance(info, glyph, next_glyph));
        }
        glyph = next_glyph;
    }
    *w = static_cast<int>(sum);
    *h = static_cast<int>(0.5f + scale * static_cast<float>(a - d));
    return e;
}

ttf_cache_entry* measure_text_ttf(const char* text, const char* font, int size, int* w, int* h)
{
    ttf_cache_entry* e;
    if (!needs_cjk(text)) {
        if (font && *font && (e = measure_text_ttf_font(text, font, size, w, h))) return e;
        if (DEFAULT[0] && (e = measure_text_ttf_font(text, DEFAULT, size, w, h))) return e;
    }
    if ((e = measure_text_ttf_font(text, DEFAULT_FONT, size, w, h))) return e;
    return measure_text_ttf_font(text, FALLBACK_FONT, size, w, h);
}
