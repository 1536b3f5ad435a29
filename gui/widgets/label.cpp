// TLabel — text or an image, aligned by tag, redrawn when its value, caption or area changes.

// === Includes ===
#include "graphics/bitmap_fonts.h"
#include "graphics/canvas.h"
#include "graphics/caption_measure.h"
#include "graphics/text_print.h"
#include "graphics/truetype.h"
#include "gui/engine_state.h"
#include "gui/objects.h"
#include "gui/page_loop.h"
#include "gui/widgets.h"

// === State ===
// (none)

// === Constants ===
namespace {

constexpr int ALIGN_RIGHT = 1;  // tag: the text ends at the right edge
constexpr int ALIGN_CENTRE = 2;

// === Helpers ===

// Horizontal offset of content w wide in the label's width, by its tag (integer halves, so a
// label of width 0 ends right-aligned text at its left or centres it there).
int align_offset(int w)
{
    const int half = (me->width - w) / 2;
    if (me->tag == ALIGN_CENTRE) return half;
    if (me->tag == ALIGN_RIGHT) return 2 * half;
    return 0;
}

void fill(int w, int h, int background)
{
    if (me->color != COLOR_TRANSPARENT) v_rectfillc(x_x, y_y, w, h, background);
}

void draw_image(const char* caption, int background)
{
    const caption_size s = caption_image_size(caption);
    x_x += align_offset(s.w);
    y_y += (me->height - s.h) / 2;
    fill(s.w, s.h, background);
    caption_paint_image(caption, x_x, y_y);
}

void draw_text(const char* caption, int background, int ink)
{
    x_x += align_offset(str_dx(caption));
    const int o = str_dy();
    y_y -= (o - me->height) / 2;  // the text box centred in the height
    v_locate(x_x, y_y + o);
    const caption_size box = caption_ttf_size(caption);
    fill(box.w, box.h, background);
    if (caption_draw_ttf(caption, x_x, y_y, ink, TTF_MIN_SIZE_LABEL, true)) return;
    // Bitmap fonts fill behind their own glyph cells (the colours set above).
    fill(box.w, vid_self().HDY, background);
    const int outline = widget_colour(me->bordercolor, me->rgb_bordercolor);
    if (outline != 0) v_outlined(outline);
    v_print(caption);  // printed as it stands, never as a format
}

}  // namespace

// === Interface ===

void TLabel()
{
    widget_start(true);
    const char* caption = me->caption;
    if (_fontn == FONT_CUSTOM && me->height != 0 && caption && needs_ttf(caption) == NEEDS_TTF_SCRIPT) {
        _fonty = me->height;  // a TrueType-only script is drawn at the label's height
        TTF_RESIZED = 1;
    }
    if (_keyactive) {
        sub_onclick();
        if (widget_page_ended()) return;
    }
    sub_onrepaint();
    sub_ondraw();
    if (widget_page_ended()) return;
    // An ondraw hook that drew the caption itself (TTF()) hides the object: nothing to overdraw.
    if (!_abilita_azione || !*me->visible) {
        widget_leave();
        return;
    }
    caption = me->caption;  // the hook may have re-pointed it
    const int origin_x = x_x, origin_y = y_y;
    v_locate(x_x, y_y + str_dy());
    v_setfontall(_fontn, _fontx, _fonty, _fontpnt);
    const int background = widget_colour(me->color, me->rgb_color);
    const int ink = widget_colour(me->fontcolor, me->rgb_fontcolor);
    v_color(background, ink);
    if (caption_is_image(caption))
        draw_image(caption, background);
    else if (caption)
        draw_text(caption, background, ink);
    DEFAULOLD[0] = 0;
    widget_end();
    // The hit rectangle follows the text; the object itself (repaint areas, children) stays put.
    x_x = origin_x;
    y_y = origin_y;
}
