// TLabel — text or an image, aligned by tag, redrawn when its value, caption or area changes.

// === Includes ===
#include <cstring>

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
constexpr size_t CAPTION_COPY = 200;  // a caption of the caption table holds at most 199 characters
constexpr int GLYPH_MARGIN = 2;       // outline and overhang beyond a glyph's cell, in pixels

// === Helpers ===

// Horizontal offset of content w wide in the label's width, by its tag (integer halves, so a
// label of width 0 ends right-aligned text at its left or centres it there). Content wider than
// the label starts at its left edge: what does not fit is lost at the right, never the start.
int align_offset(int w)
{
    const int half = (me->width - w) / 2;
    int offset = 0;
    if (me->tag == ALIGN_CENTRE)
        offset = half;
    else if (me->tag == ALIGN_RIGHT)
        offset = 2 * half;
    return me->width > 0 && offset < 0 ? 0 : offset;
}

// The caption without the trailing blanks that do not fit in the label's width: padding may
// move the text within the label, but it never pushes it out nor widens the label.
const char* fit_blanks(const char* caption, char (&copy)[CAPTION_COPY])
{
    if (me->width <= 0 || str_dx(caption) <= me->width) return caption;
    size_t n = strnlen(caption, CAPTION_COPY);
    if (n == CAPTION_COPY || n == 0 || caption[n - 1] != ' ') return caption;
    std::memcpy(copy, caption, n + 1);
    while (n > 0 && copy[n - 1] == ' ' && str_dx(copy) > me->width) copy[--n] = '\0';
    return copy;
}

// Where the label may draw: its container's area (text wider than the label runs on over the
// container, as far as the container's repaint reaches), or the label itself when the container
// is not a widget kind.
widget_rect allowed_area(int x, int y)
{
    widget_rect r;
    if (widget_parent_area(&r)) return r;
    return {x, y, me->width, me->height};
}

void fill(int w, int h, int background)
{
    if (me->color != COLOR_TRANSPARENT) v_rectfillc(x_x, y_y, w, h, background);
}

void draw_image(const char* caption, int background, widget_rect allowed)
{
    const caption_size s = caption_image_size(caption);
    x_x += align_offset(s.w);
    y_y += (me->height - s.h) / 2;
    clip_guard guard;
    if (!guard.keep({x_x, y_y, s.w, s.h}, allowed)) return;
    fill(s.w, s.h, background);
    caption_paint_image(caption, x_x, y_y);
    guard.restore();
}

void draw_text(const char* caption, int background, int ink, widget_rect allowed)
{
    char copy[CAPTION_COPY];
    const char* text = fit_blanks(caption, copy);
    const int w = str_dx(text);
    x_x += align_offset(w);
    const int o = str_dy();
    y_y -= (o - me->height) / 2;  // the text box centred in the height
    v_locate(x_x, y_y + o);
    const caption_size box = caption_ttf_size(text);
    const int margin = o / 2 + GLYPH_MARGIN;  // glyphs may overhang their box (TrueType, outlines)
    const int bw = box.w > w ? box.w : w, bh = box.h > o ? box.h : o;
    clip_guard guard;
    if (!guard.keep({x_x - margin, y_y - margin, bw + 2 * margin, bh + 2 * margin}, allowed)) return;
    fill(box.w, box.h, background);
    if (!caption_draw_ttf(text, x_x, y_y, ink, TTF_MIN_SIZE_LABEL, true)) {
        // Bitmap fonts fill behind their own glyph cells (the colours set above).
        fill(box.w, vid_self().HDY, background);
        const int outline = widget_colour(me->bordercolor, me->rgb_bordercolor);
        if (outline != 0) v_outlined(outline);
        v_print(text);  // printed as it stands, never as a format
    }
    guard.restore();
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
    const widget_rect allowed = allowed_area(x_x, y_y);
    v_locate(x_x, y_y + str_dy());
    v_setfontall(_fontn, _fontx, _fonty, _fontpnt);
    const int background = widget_colour(me->color, me->rgb_color);
    const int ink = widget_colour(me->fontcolor, me->rgb_fontcolor);
    v_color(background, ink);
    // A label of no height takes no space: it shows nothing (the text box would sit across its
    // top edge, on whatever lies there).
    if (me->height > 0) {
        if (caption_is_image(caption))
            draw_image(caption, background, allowed);
        else if (caption)
            draw_text(caption, background, ink, allowed);
    }
    DEFAULOLD[0] = 0;
    widget_end();
    // The hit rectangle follows the text; the object itself (repaint areas, children) stays put.
    x_x = origin_x;
    y_y = origin_y;
}
