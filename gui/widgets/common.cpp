// The steps every widget kind shares: the common start and end, and drawing a caption.

// === Includes ===
#include <cstdio>
#include <cstring>

#include "graphics/bitmap_fonts.h"
#include "graphics/canvas.h"
#include "graphics/caption_measure.h"
#include "graphics/images.h"
#include "graphics/truetype.h"
#include "graphics/ttf_captions.h"
#include "gui/engine_state.h"
#include "gui/objects.h"
#include "gui/page_loop.h"
#include "gui/widgets.h"

// === State ===
// (none)

// === Constants ===
namespace {

constexpr int FONT_HEIGHT_AT = 3;  // byte of custom font data holding its height
constexpr size_t IMAGE_PATH_SIZE = 512;

// === Helpers ===

// The engine's current object, for the caption code of the graphics layer.
bool engine_caption_object(caption_object* out)
{
    if (me == nullptr) return false;
    out->caption = me->caption;
    out->x = x_x;
    out->y = y_y;
    out->height = me->height;
    out->fontcolor = me->fontcolor;
    out->level = obj_level;
    out->visible = me->visible;
    out->vishold = me->vishold;
    out->can_paint = &_can_paint;
    return true;
}

// "$name" as a path in the program directory, so that measuring never depends on (or changes)
// the working directory.
void image_path(const char* caption, char* out, size_t size)
{
    std::snprintf(out, size, "%s/%s", MyDir, caption + 1);
}

// The TrueType font a caption is drawn with for needs_ttf result r.
const char* ttf_font_name(int r, bool label)
{
    const bool custom = _fontn == FONT_CUSTOM;
    switch (r) {
        case NEEDS_TTF_LEVEL_FONT:
            return label && custom ? "default.ttf" : DEFAULT;
        case NEEDS_TTF_PROPORTIONAL_FONT:
            return label && custom ? "default.ttf" : DEFAULOLD;
        case NEEDS_TTF_SCRIPT:
            return "default.ttf";
        default:
            return custom || _fontn <= SANS_FONT_LAST ? "default.ttf" : "cour.ttf";
    }
}

// Installed at start-up too, so that captions measured before the first widget runs (the page
// root, the edit field) see the current object.
[[maybe_unused]] const bool source_installed = (caption_object_source = engine_caption_object, true);

}  // namespace

// === Interface ===

void widgets_install_caption_source()
{
    caption_object_source = engine_caption_object;
}

int widget_colour(int index, unsigned rgb)
{
    return static_cast<int>(static_cast<unsigned>(index) | rgb);
}

void widget_start(bool select_font)
{
    widgets_install_caption_source();
    widget_note_area();
    ttf_level_enter(obj_level);
    _dx = me->width;
    _dy = me->height;
    if (_fontn == FONT_CUSTOM && _fontpnt) _fonty = _fontpnt[FONT_HEIGHT_AT];
    TRASPA[0] = TRASPA[1] = OPAQUE;
    if (obj_level >= 1 && obj_level < LEVEL_MAX) TRASPA[obj_level] = TRASPA[obj_level - 1];
    TRASPARENT = obj_level < LEVEL_MAX ? TRASPA[obj_level] : OPAQUE;
    _can_paint = 1;
    if (select_font && page_init) v_setfontall(_fontn, _fontx, _fonty, _fontpnt);
    if (_fontn > FIXED_FONT_LAST) ttf_level_font_step();
}

void widget_leave()
{
    TRASPARENT = OPAQUE;
    ttf_level_leave(obj_level);
}

bool widget_page_ended()
{
    if (!page_invalidate) return false;
    widget_leave();
    return true;
}

void widget_end()
{
    widget_leave();
    if (!me2->enabled) _dx = _dy = DISABLED_SIZE;
    sub_onend();
}

// --- Captions

bool caption_is_image(const char* caption)
{
    return caption != nullptr && caption[0] == '$';
}

caption_size caption_image_size(const char* caption)
{
    char path[IMAGE_PATH_SIZE];
    image_path(caption, path, sizeof path);
    // bitmap_dx reads the header and keeps both sides (HDX, HDY); a missing file measures 0.
    int w = bitmap_dx(path);
    int h = w > 0 ? bitmap_dy(nullptr) : 0;
    return {w, h};
}

void caption_paint_image(const char* caption, int x, int y)
{
    v_locate(x, y);
    v_paint(caption);  // "$name" is read from MyDir by the painter
}

caption_size caption_ttf_size(const char* caption)
{
    // Text the bitmap font prints measures nothing here: measuring it as an image would open a
    // file named like the caption.
    if (caption == nullptr || caption_is_image(caption) || needs_ttf(caption) <= NEEDS_BITMAP) return {0, 0};
    return {bitmap_dx(caption), bitmap_dy(caption)};
}

int caption_draw_ttf(const char* caption, int x, int y, int ink, int min_size, bool label)
{
    if (caption == nullptr || caption_is_image(caption)) return 0;
    int r = needs_ttf(caption);
    if (r <= NEEDS_BITMAP) return 0;
    const char* font = ttf_font_name(r, label);
    int size = _fonty < min_size ? font_size : _fonty;
    const int colour = static_cast<int>(static_cast<unsigned>(ToRGB(ink)) << 8);
    return draw_text_ttf(x, y, caption, font, size, colour);
}
