// Printing with the bitmap fonts: glyph drawing for the three formats, strings, outlines.
#include "graphics/text_print.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "graphics/bitmap_fonts.h"
#include "graphics/canvas.h"
#include "graphics/caption_measure.h"
#include "graphics/images.h"
#include "graphics/program_dir.h"
#include "runtime/byte_order.h"
#include "runtime/files.h"

namespace {

constexpr int CHAR_FALLBACK = '?';
constexpr int TOKEN_MAX = 260;  // longest inline-image name

// The outline colour of each task's next v_print, in full (the record's `mode` field is only
// 16 bits wide and would lose the red channel of most colours); `mode` still mirrors it.
int outline_colour[VID_TASKS];

int task_index(const vid_vect& t)
{
    return static_cast<int>(&t - vid);
}

// One glyph pixel of a 1-bit glyph (ink or background, 4 skipped, 32 inverted), clipped.
inline void dot(long x, long y, bool ink, const vid_vect& t, unsigned a)
{
    canvas_put(x, y, static_cast<uint32_t>(ink ? t.color1 : t.color0), a);
}

// Fills a block of canvas pixels, clipped first so large magnifications cost nothing outside.
void block(long x, long y, long w, long h, uint32_t p, unsigned a)
{
    long x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    long x1 = x + w > crtx ? crtx : x + w, y1 = y + h > crty ? crty : y + h;
    for (long yy = y0; yy < y1; ++yy)
        for (long xx = x0; xx < x1; ++xx) canvas_put(xx, yy, p, a);
}

void advance(vid_vect& t, long by)
{
    t.v_xlocate = static_cast<int>(t.v_xlocate + by);
}

// Fixed font: s × s glyph magnified v_fontx × v_fonty, bottom row just above v_ylocate.
void draw_fixed(vid_vect& t, int c)
{
    const int s = t.v_fontsize;
    if (s != 8 && s != 16 && s != 24) return;
    if (c > 127) c = CHAR_FALLBACK;
    const unsigned char* g = c <= FIXED_LAST_CHAR ? t.v_fontpnt + (c - FONT_FIRST_CHAR) * s * s / 8 : nullptr;
    const long mx = t.v_fontx, my = t.v_fonty;
    const long top = t.v_ylocate - s * my;
    const unsigned a = TRASPARENT.load(std::memory_order_relaxed);
    if (mx > 0 && my > 0) {
        for (int j = 0; j < s; ++j) {
            long y = top + j * my;
            if (y + my <= 0 || y >= crty) continue;
            for (int i = 0; i < s; ++i) {
                // Characters 123–127 lie beyond the table: they show a blank cell.
                bool ink = g && ((g[j * (s / 8) + i / 8] >> (i % 8)) & 1);
                block(t.v_xlocate + i * mx, y, mx, my, static_cast<uint32_t>(ink ? t.color1 : t.color0), a);
            }
        }
    }
    advance(t, s * mx);
    t.fase = 0;
}

// Proportional font: 1-bit glyph of its own width; fixed pitch pads or cuts to the nominal width.
void draw_proportional(vid_vect& t, int c)
{
    const unsigned char* f = t.v_fontpnt;
    if (c > 127) c = CHAR_FALLBACK;
    const int k = c - FONT_FIRST_CHAR;
    const int w = f[PROP_WIDTHS + k], h = f[3], nominal = f[1];
    const unsigned char* bits = f + get_le16(f + PROP_OFFSETS + 2 * k);
    const int cols = t.monospaced ? nominal : w;
    const long x0 = t.v_xlocate, y0 = t.v_ylocate - h;
    const unsigned a = TRASPARENT.load(std::memory_order_relaxed);
    for (int j = 0; j < h; ++j) {
        long y = y0 + j;
        if (y < 0 || y >= crty) continue;
        for (int i = 0; i < cols; ++i) {
            if (i < w) {
                long n = static_cast<long>(j) * w + i;
                dot(x0 + i, y, (bits[n >> 3] >> (n & 7)) & 1, t, a);
            } else {
                dot(x0 + i, y, false, t, a);
            }
        }
    }
    advance(t, cols);
    t.fase = 0;
}

// Per channel (ink × v + base × (16 − v)) / 16.
uint32_t mix16(uint32_t ink, uint32_t base, unsigned v)
{
    uint32_t r = 0;
    for (int sh = 0; sh <= 16; sh += 8) {
        uint32_t ci = (ink >> sh) & 0xFF, cb = (base >> sh) & 0xFF;
        r |= ((ci * v + cb * (16 - v)) / 16) << sh;
    }
    return r;
}

// Custom font entry e (valid): 4-bit or 1-bit glyph; fixed pitch pads to the nominal width.
void draw_custom_entry(vid_vect& t, int e)
{
    const unsigned char* f = t.v_fontpnt;
    const uint32_t entry = get_le32(f + CUSTOM_TABLE + 4 * e);
    const unsigned char* bits = f + (entry & 0xFFFFFF);
    const int w = static_cast<int>(entry >> 24), h = f[3], nominal = f[1];
    const bool depth4 = get_le16(f + 4) == CUSTOM_DEPTH4;
    const long x0 = t.v_xlocate, y0 = t.v_ylocate - h;
    const unsigned a = TRASPARENT.load(std::memory_order_relaxed);
    const int pad = t.monospaced && nominal > w ? nominal - w : 0;
    for (int j = 0; j < h; ++j) {
        long y = y0 + j;
        if (y < 0 || y >= crty) continue;
        for (int i = 0; i < w; ++i) {
            long x = x0 + i;
            long n = static_cast<long>(j) * w + i;
            if (!canvas_inside(x, y)) continue;
            if (!depth4) {
                dot(x, y, (bits[n >> 3] >> (n & 7)) & 1, t, a);
                continue;
            }
            unsigned v = (bits[n >> 1] >> (4 * (n & 1))) & 15;
            if (v == 0) {
                dot(x, y, false, t, a);
                continue;
            }
            if (t.color1 == COLOR_TRANSPARENT) continue;  // no ink: partial pixels draw nothing too
            if (v == 15) {
                dot(x, y, true, t, a);
                continue;
            }
            uint32_t under = canvas_get(x, y);
            uint32_t base = t.color0 == COLOR_TRANSPARENT ? under
                            : t.color0 == COLOR_INVERSE   ? under ^ 0xFFFFFF
                                                          : static_cast<uint32_t>(t.color0);
            // An inverting ink mixes the inverted background in.
            uint32_t ink = t.color1 == COLOR_INVERSE ? base ^ 0xFFFFFF : static_cast<uint32_t>(t.color1);
            uint32_t p = mix16(ink, base, v);
            if (p != COLOR_TRANSPARENT) canvas_write(x, y, p, a);
        }
        for (int i = 0; i < pad; ++i) dot(x0 + w + i, y, false, t, a);
    }
    advance(t, t.monospaced ? nominal : w);
}

void draw_custom(vid_vect& t, int c)
{
    int fase = t.fase;
    int e = custom_font_entry(t.v_fontpnt, c, fase, t.index);
    t.fase = fase;
    if (e >= 0) draw_custom_entry(t, e);
}

// Inline image token "$LA…" of length n at s: measured and painted from the program directory.
// Returns false when it could not be painted (then nothing is drawn for it).
bool inline_image(vid_vect& t, const char* s, size_t n)
{
    if (n >= TOKEN_MAX) return false;
    char token[TOKEN_MAX];
    std::memcpy(token, s, n);
    token[n] = 0;
    int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);  // restored exactly afterwards
    SetCurrentDirectory(MyDir);
    int h = bitmap_dy(token);
    int w = bitmap_dx(token);
    bool ok = w > 0 && h > 0;
    if (ok) {
        t.v_ylocate -= h;
        ok = v_paint(token) != 0;
        advance(t, w);
        t.v_ylocate += h;
    }
    if (here >= 0) {
        if (fchdir(here) != 0) { /* the old directory is gone: stay in MyDir */
        }
        close(here);
    }
    return ok;
}

}  // namespace

void v_wchar(int c)
{
    vid_vect& t = vid_self();
    if (c < FONT_FIRST_CHAR || !t.v_fontpnt) return;
    if (is_fixed_font(t.fontnum))
        draw_fixed(t, c);
    else if (t.fontnum >= PROPORTIONAL_FONT_FIRST && t.fontnum <= PROPORTIONAL_DRAWN_LAST)
        draw_proportional(t, c);
    else if (t.fontnum == FONT_CUSTOM)
        draw_custom(t, c);
}

void v_printchar(int c)
{
    vid_vect& t = vid_self();
    if (c == '\n' || c == '\r') {
        t.v_ystart = static_cast<int>(t.v_ystart + static_cast<long>(t.v_fontsize) * t.v_fonty);
        t.v_xlocate = t.v_xstart;
        t.v_ylocate = t.v_ystart;
        t.monospaced = 0;
    } else if (c == 127) {
        v_bs();
    } else if (c >= FONT_FIRST_CHAR) {
        v_wchar(c);
    }
}

int sendchar(int c)
{
    v_printchar(c);
    return c;
}

void v_bs()
{
    vid_vect& t = vid_self();
    long cell = static_cast<long>(t.v_fontsize) * t.v_fontx;
    advance(t, -cell);
    v_wchar(' ');
    advance(t, -cell);
}

void v_printEX(const char* s)
{
    if (!s) return;
    vid_vect& t = vid_self();
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    if (*p == '#') {
        t.monospaced = 1;
        ++p;
    }
    bool image_failed = false;
    while (*p) {
        if (p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
            p += 3;
            continue;
        }
        if (p[0] == '$' && p[1] == 'L' && p[2] == 'A' && !image_failed) {
            size_t n = 0;
            while (p[n] && p[n] != ' ') ++n;
            image_failed = !inline_image(t, reinterpret_cast<const char*>(p), n);
            p += n;  // printing goes on with the blank that ended it
            continue;
        }
        image_failed = false;
        if (p[0] >= 0xC0 && p[1] >= 0x80 && p[1] <= 0xBF) {
            v_printchar((p[0] & 0x1F) << 6 | (p[1] & 0x3F));
            p += 2;
            continue;
        }
        v_printchar(*p++);
    }
}

void v_print(const char* s)
{
    vid_vect& t = vid_self();
    int& outline = outline_colour[task_index(t)];
    if (outline != 0 && t.color0 == COLOR_TRANSPARENT) {
        static constexpr int around[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
        const int ink = t.color1, x = t.v_xlocate, y = t.v_ylocate;
        const int mono = t.monospaced, fase = t.fase;
        const short index = t.index;
        t.color1 = outline ^ COLOR_TRANSPARENT;
        for (const auto& d : around) {
            t.v_xlocate = t.v_xstart = x + d[0];
            t.v_ylocate = t.v_ystart = y + d[1];
            t.monospaced = mono;
            t.fase = fase;
            t.index = index;
            v_printEX(s);
        }
        t.color1 = ink;
        t.v_xlocate = t.v_xstart = x;
        t.v_ylocate = t.v_ystart = y;
        t.monospaced = mono;
        t.fase = fase;
        t.index = index;
    }
    v_printEX(s);
    outline = 0;
    t.mode = 0;
}

void v_printf(const char* fmt, ...)
{
    if (!fmt) return;
    char buffer[PRINTF_BUFFER];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, ap);
    va_end(ap);
    v_print(buffer);
}

void v_outlined(int c)
{
    vid_vect& t = vid_self();
    int v = PAL(c) ^ COLOR_TRANSPARENT;
    outline_colour[task_index(t)] = v;
    t.mode = static_cast<short>(v);
}
