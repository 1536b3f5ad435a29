// Per-level TrueType font names and the caption hooks that draw an object's caption in TrueType.
#include "graphics/ttf_captions.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics/bitmap_fonts.h"
#include "graphics/caption_measure.h"
#include "graphics/palette.h"
#include "graphics/truetype.h"

namespace {

constexpr size_t NAME_MIN_DRAW = 5;  // names of 4 characters or fewer are not drawn with

void copy_name(char* dst, const char* src)
{
    std::snprintf(dst, FONT_NAME_SIZE, "%s", src);
}

// name with ".ttf" appended when it has no '.', cut to fit a name slot.
void normalise(const char* name, char* out)
{
    if (std::strchr(name, '.'))
        copy_name(out, name);
    else
        std::snprintf(out, FONT_NAME_SIZE, "%.*s.ttf", FONT_NAME_SIZE - 5, name);
}

// Sets the names together; a level outside 0–79 changes only the two globals and no DEFA entry.
void store_three(const char* name)
{
    char n[FONT_NAME_SIZE];
    // The local copy matters because snprintf must not read from the buffer it is writing.
    copy_name(n, name);  // name may be DEFAULT itself
    int level = current_caption_object().level;
    copy_name(DEFAULOLD, n);
    copy_name(DEFAULT, n);
    if (level >= 0 && level < FONT_LEVELS) copy_name(DEFA[level], n);
}

void set_can_paint()
{
    caption_object o = current_caption_object();
    if (o.can_paint) *o.can_paint = 1;
}

void hide(const caption_object& o)
{
    if (o.visible) *o.visible = 0;
    if (o.vishold) *o.vishold = 1;
}

int caption_colour(const caption_object& o)
{
    // Moves the 24-bit RGB value into the upper three bytes, the direct-colour layout the drawing
    // functions shift back down.
    return ToRGB(o.fontcolor) << 8;
}

}  // namespace

// Name and size apply independently: a name under two characters keeps the current font, and size
// 0 keeps the current size.
void SET_FONT(const char* name, int size)
{
    if (_fontn < PROPORTIONAL_FONT_FIRST) return;
    if (name && std::strlen(name) >= 2) {
        char n[FONT_NAME_SIZE];
        normalise(name, n);
        store_three(n);
    }
    if (size != 0) {
        _fonty = size;
        TTF_RESIZED = 1;
    }
}

void USE_FONT(const char* name)
{
    if (!name || std::strlen(name) <= 1) {
        // Empty names make needs_ttf stop choosing TrueType on account of a level font.
        store_three("");
    } else {
        char n[FONT_NAME_SIZE];
        normalise(name, n);
        store_three(n);
    }
    set_can_paint();
}

// Unlike TTF_SIZE, accepts 0 and leaves TTF_RESIZED alone.
void zoom(int n)
{
    _fonty = n;
    store_three("default.ttf");
    set_can_paint();
}

void TTF_SIZE(int n)
{
    if (n == 0) return;
    _fonty = n;
    TTF_RESIZED = 1;
}

void ttf_level_enter(int level)
{
    // Level 0 has no parent entry, so DEFAULT stays as it is.
    if (level >= 1 && level < FONT_LEVELS) copy_name(DEFAULT, DEFA[level - 1]);
}

void ttf_level_leave(int level)
{
    if (level >= 0 && level < FONT_LEVELS) copy_name(DEFA[level], DEFAULT);
}

// Repeating this is harmless: "cour" becomes "cour.ttf", which then passes through unchanged.
void ttf_level_font_step()
{
    if (std::strlen(DEFAULT) < 2) return;
    char n[FONT_NAME_SIZE];
    normalise(DEFAULT, n);
    store_three(n);
}

// Returns the pen advance in pixels; 0 means nothing was drawn and leaves the object's own caption
// visible.
int TTF()
{
    caption_object o = current_caption_object();
    if (!o.caption) return 0;
    const int colour = caption_colour(o);
    int r = 0;
    // Captions in a TrueType-only script bypass the chosen font and go straight to the fixed
    // fallbacks.
    if (!needs_cjk(o.caption) && std::strlen(DEFAULT) >= NAME_MIN_DRAW) {
        r = draw_text_ttf_font(o.x, o.y, o.caption, DEFAULT, o.height, colour);
        if (!r) r = draw_text_ttf_font(o.x, o.y, o.caption, DEFAULT, o.height, colour);
    }
    if (!r) {
        r = draw_text_ttf_font(o.x, o.y, o.caption, "default.ttf", o.height, colour);
        if (!r) r = draw_text_ttf_font(o.x, o.y, o.caption, "notobd.ttf", o.height, colour);
    }
    // Hidden after any successful draw, so the object's own caption does not overdraw it.
    if (r) hide(o);
    return r;
}

int TTF_FONT(const char* font_and_size)
{
    caption_object o = current_caption_object();
    if (!font_and_size || !o.caption) return 0;
    char name[FONT_NAME_SIZE];
    size_t n = 0;
    // Stops at 75 characters so that the strcat below fits.
    while (font_and_size[n] && !std::isdigit(static_cast<unsigned char>(font_and_size[n])) && n + 5 < sizeof name) {
        name[n] = font_and_size[n];
        ++n;
    }
    name[n] = 0;
    // Scans from the start again, since a long name may have been cut before its digits.
    const char* digits = font_and_size;
    while (*digits && !std::isdigit(static_cast<unsigned char>(*digits))) ++digits;
    constexpr long SIZE_MAX_PX = 1000;  // larger sizes are taken as this
    long v = *digits ? std::strtol(digits, nullptr, 10) : o.height;
    // Capped while still a long, so a huge number cannot wrap in the cast.
    int size = static_cast<int>(v > SIZE_MAX_PX ? SIZE_MAX_PX : v);
    // Drops any extension first, so "cour.ttf18" yields "cour.ttf" and not a doubled suffix.
    if (char* dot = std::strchr(name, '.')) *dot = 0;
    std::strcat(name, ".ttf");
    // Centres the text on the object's height: y 100, height 40 and size 18 give 100 + 20 − 9 =
    // 111.
    int r = draw_text_ttf(o.x, o.y + o.height / 2 - size / 2, o.caption, name, size, caption_colour(o));
    if (r) hide(o);
    return r;
}
