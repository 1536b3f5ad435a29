// Font samples for render-assets: one PNG per built-in font (OUTDIR/<font name>.png), drawn with
// the program's own text printing on a canvas of this file's own, in several colour schemes.
#include <stb/stb_image_write.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "graphics/canvas.h"
#include "graphics/text_print.h"
#include "tools/render_assets/render_assets.h"

namespace {

// Every sample is drawn at this full size. Lines that would not fit the height are skipped by
// line(), and write_png() cuts off the unused rows.
constexpr int SAMPLE_W = 1024;
constexpr int SAMPLE_H = 1400;
constexpr int MARGIN = 8;

// Palette codes of the schemes: background, ink.
struct scheme {
    int bg, ink;
    const char* what;
};
constexpr scheme SCHEMES[] = {
    {0, 255, "white on black"},
    {255, 0, "black on white"},
    {3, 252, "yellow on blue"},
    {146, 224, "red on grey"},
    {4, 28, "green, transparent background"},
    {4, 32, "inverting ink"},
};

// Together the three lines hold the 95 printable ASCII characters once each (33 + 32 + 30). The
// leading space also keeps '#' from being the first character, where it would act as the fixed
// pitch prefix.
constexpr const char* ASCII_LINES[] = {
    " !\"#$%&'()*+,-./0123456789:;<=>?@",
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`",
    "abcdefghijklmnopqrstuvwxyz{|}~",
};
constexpr const char* PANGRAM = "The quick brown fox jumps over the lazy dog: 1.234 MHz";

// UTF-8 lines of the scripts the custom fonts cover.
constexpr const char* UNICODE_LINES[] = {
    "Latin-1: àáâãäåæç èéêë ÀÉÎÕÜ ñÑ ß ° ± µ ©",
    "Latin Extended: Łódź Őű ĀĒĪ čšž ȘȚ",
    "Greek: ΑΒΓΔ αβγδ Ωμέγα π λ/4",
    "Cyrillic: Привет мир АБВГД юя",
    "Hebrew: שלום עולם",
    "Arabic: مرحبا بالعالم",
};

// The canvas globals of whoever called us, restored afterwards.
struct saved_canvas {
    // The member initialisers take the snapshot, so the object has to exist before the first
    // sample redirects the globals.
    uint32_t* canvas = Canvas;
    uint32_t* target = frame_vect;
    long w = crtx, h = crty, size = screensize;
    vid_vect text = vid_self();
    unsigned char alpha = TRASPARENT;
    unsigned int cset = CSET;
    ~saved_canvas()
    {
        Canvas = canvas;
        // One saved pointer goes back into three globals; this relies on all three having been
        // equal on entry.
        frame_vect = framebuffer = FrameVector = target;
        crtx = w;
        crty = h;
        screensize = size;
        vid_self() = text;
        TRASPARENT = alpha;
        CSET = cset;
    }
};

// Owns the pixels that Canvas points at while it lives. Once it is gone, nothing may draw until
// another sample is built or saved_canvas has restored the globals.
struct sample {
    std::vector<uint32_t> px;
    int y = MARGIN;  // top of the next line
    sample() : px(static_cast<size_t>(SAMPLE_W) * SAMPLE_H, 0x404040)
    {
        Canvas = px.data();
        screensize = static_cast<long>(SAMPLE_W) * SAMPLE_H;
        crtx = SAMPLE_W;
        crty = SAMPLE_H;
        crt_init(SAMPLE_W, SAMPLE_H);
        // Set anew for each sample, so one font's settings do not carry over to the next.
        TRASPARENT = 255;
        CSET = 0;
    }
};

// Selects the font of catalogue row f (fixed fonts magnified mx × my).
void select(const builtin_font& f, int mx, int my)
{
    // The second argument of v_setfont depends on the kind: the address of the font data for a
    // custom font, the horizontal magnification for a fixed one.
    if (f.kind == FONT_KIND_CUSTOM)
        v_setfont(FONT_CUSTOM, reinterpret_cast<intptr_t>(f.data), 0);
    else if (f.kind == FONT_KIND_FIXED)
        v_setfont(f.number, mx, my);
    else
        v_setfont(f.number, 0, 0);
}

// Reads the currently selected font, so call select() first. The vertical magnification is
// included: a size of 16 at my = 2 gives 32.
int line_height()
{
    return vid_self().v_fontsize * vid_self().v_fonty;
}

// Prints s on a new line of the sample in the given colours (behind it a strip of the
// background, or a gradient for a transparent background so mixing shows).
void line(sample& smp, const builtin_font& f, const char* s, int bg, int ink, int mx = 1, int my = 1)
{
    select(f, mx, my);
    const int h = line_height();
    // A line that does not fit is dropped without an error and y stays put, so a lower one may
    // still follow. With h = 16 the last usable top is 1381.
    if (smp.y + h + 2 >= SAMPLE_H) return;
    if (bg == COLOR_TRANSPARENT) {
        for (int x = 0; x < SAMPLE_W; ++x) {
            // v climbs from 40 at the left to 219 at the right. It fills the top byte, while red
            // falls from 215 to 36 and green stays at 120.
            int v = 40 + 180 * x / SAMPLE_W;
            v_linec(x, smp.y, 0, h + 1, (v << 24) | ((255 - v) << 16) | (120 << 8));
        }
    } else {
        v_rectfillc(0, smp.y, SAMPLE_W, h + 2, bg);
    }
    v_color(bg, ink);
    // The text position is the foot of the line, whereas smp.y tracks its top.
    v_locate(MARGIN, smp.y + h);
    v_print(s);
    // The solid strip is h + 2 high, so two rows of the grey ground separate it from the next
    // line.
    smp.y += h + 4;
}

// Changes the current font and colours; line() selects its own again each time, so the two can be
// mixed freely.
void caption(sample& smp, const char* s)
{
    v_setfont(0, 1, 1);
    v_color(4, 255);
    v_locate(MARGIN, smp.y + 10);
    v_print(s);
    smp.y += 14;
}

bool write_png(const std::string& path, const sample& smp)
{
    // Keeps the used rows plus a margin, capped at the buffer's height: y = 600 gives 608 rows, y
    // = 1395 gives 1400 rather than 1403.
    const int h = smp.y + MARGIN < SAMPLE_H ? smp.y + MARGIN : SAMPLE_H;
    std::vector<unsigned char> rgb(static_cast<size_t>(SAMPLE_W) * h * 3);
    // Both buffers have rows SAMPLE_W wide, so one index serves both. The casts keep the low eight
    // bits, which drops the top byte of the pixel.
    for (size_t i = 0; i < rgb.size() / 3; ++i) {
        uint32_t p = smp.px[i];
        rgb[3 * i] = static_cast<unsigned char>(p >> 16);
        rgb[3 * i + 1] = static_cast<unsigned char>(p >> 8);
        rgb[3 * i + 2] = static_cast<unsigned char>(p);
    }
    return stbi_write_png(path.c_str(), SAMPLE_W, h, 3, rgb.data(), SAMPLE_W * 3) != 0;
}

bool render_one(const builtin_font& f, const std::string& dir)
{
    sample smp;
    char title[160];
    const char* kind = f.kind == FONT_KIND_FIXED          ? "fixed"
                       : f.kind == FONT_KIND_PROPORTIONAL ? "proportional"
                                                          : "custom 4-bit";
    std::snprintf(title, sizeof title, "%s: font %d, %s, %u bytes", f.name, f.number, kind, f.size);
    caption(smp, title);
    for (const char* s : ASCII_LINES) line(smp, f, s, 0, 255);
    for (const scheme& sc : SCHEMES) {
        caption(smp, sc.what);
        line(smp, f, PANGRAM, sc.bg, sc.ink);
    }
    // Only fixed fonts are shown magnified, because select() ignores mx and my for the other
    // kinds.
    if (f.kind == FONT_KIND_FIXED) {
        caption(smp, "magnified 2 x 2 and 3 x 1");
        line(smp, f, "Quesmar VNA 2.5 MHz", 0, 252, 2, 2);
        line(smp, f, "S11 S21", 0, 255, 3, 1);
    } else {
        caption(smp, "fixed pitch ('#' prefix)");
        line(smp, f, "#0123456789 iiii mmmm 12.500 MHz", 255, 0);
    }
    caption(smp, "outlined in black over a transparent background");
    v_outlined(0);
    line(smp, f, PANGRAM, 4, 255);
    caption(smp, "UTF-8 (fixed and proportional fonts show '?' beyond ASCII)");
    for (const char* s : UNICODE_LINES) line(smp, f, s, 255, 0);
    if (f.kind == FONT_KIND_CUSTOM) {
        caption(smp, "CSET 1 (Cyrillic), 2 (Greek), 3 (Hebrew): bytes C0..DF");
        // Static storage starts zeroed and the loop fills 32 of the 33 bytes, so the last one
        // remains as the terminator.
        static char codes[33];
        for (int i = 0; i < 32; ++i) codes[i] = static_cast<char>(0xC0 + i);
        for (unsigned cs = 1; cs <= 3; ++cs) {
            CSET = cs;
            line(smp, f, codes, 255, 0);
        }
        // Back to the default, so that later printing does not use the Hebrew set.
        CSET = 0;
    }
    return write_png(dir + "/" + f.name + ".png", smp);
}

}  // namespace

int render_font_samples(const char* outdir)
{
    if (!outdir) return 1;
    // Declared outside the loop, so it is destroyed after every sample and restores the caller's
    // canvas last.
    saved_canvas keep;
    int failed = 0;
    // A font that cannot be written is reported and counted, and the rest are still rendered; one
    // failure is enough for the result 1.
    for (int i = 0; i < builtin_font_count; ++i)
        if (!render_one(builtin_fonts[i], outdir)) {
            std::fprintf(stderr, "render-assets: cannot write %s/%s.png\n", outdir, builtin_fonts[i].name);
            ++failed;
        }
    return failed ? 1 : 0;
}
