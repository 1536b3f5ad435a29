// TCheckbox — a check box whose byte toggles once per press, or a radio box (flags bit 0)
// whose byte becomes its tag.

// === Includes ===
#include "graphics/bitmap_fonts.h"
#include "graphics/canvas.h"
#include "graphics/caption_measure.h"
#include "graphics/text_print.h"
#include "gui/engine_state.h"
#include "gui/objects.h"
#include "gui/page_loop.h"
#include "gui/widgets.h"
#include "platform/field_io.h"

// === State ===
// (none)

// === Constants ===
namespace {

constexpr int MARK_CELL = 8;  // the mark is one character of fixed font 0, 8 × 8
constexpr int MARK_INK = 0;   // palette index of the mark

// === Helpers ===

bool checked(bool selector)
{
    return selector ? Var.Byte == static_cast<signed char>(me->tag) : Var.Byte != 0;
}

// Box, frame around the whole object and the caption to the right of the box.
void draw_face()
{
    if (me->color != COLOR_TRANSPARENT)
        v_rectfillc(x_x - 1, y_y - 1, _dy + 1, _dy + 1, widget_colour(me->color, me->rgb_color));
    bevelxy(x_x, y_y, _dx, _dy, 0);
    const char* caption = me->caption;
    if (!caption) return;
    const int x = x_x + _dy + CAPTION_GAP;
    v_locate(x, y_y + (_dy + str_dy()) / 2);
    v_setfontall(_fontn, _fontx, _fonty, _fontpnt);
    const int ink = widget_colour(me->bordercolor, me->rgb_bordercolor);
    v_color(COLOR_TRANSPARENT, ink);
    if (caption_is_image(caption)) {
        caption_paint_image(caption, x, y_y + (_dy - caption_image_size(caption).h) / 2);
    } else {
        const int y = y_y + (_dy - caption_ttf_size(caption).h) / 2;
        if (!caption_draw_ttf(caption, x, y, ink, TTF_MIN_SIZE_BUTTON, false)) v_print(caption);
    }
}

void draw_mark(bool on)
{
    const int inset = (me->height - MARK_CELL) / 2;
    v_locate(x_x + inset, y_y + inset + MARK_CELL);
    v_setfont(0, 1, 1);
    v_color(widget_colour(me->color, me->rgb_color), MARK_INK);
    v_print(on ? "X" : " ");
}

}  // namespace

// === Interface ===

void TCheckbox()
{
    widget_start(true);
    const bool selector = obj_autorefresh;
    if (_keyactive) {
        sub_onclick();
        if (widget_page_ended()) return;
        if (_abilita_azione && _keydown) {
            if (selector) {
                if (Var.Byte != static_cast<signed char>(me->tag)) {
                    Var.Byte = static_cast<signed char>(me->tag);
                    v_tik(KEY_TICK_WIDGET);
                }
            } else {
                v_tik(KEY_TICK_WIDGET);
                Var.Byte = static_cast<signed char>(~Var.Byte & 1);
            }
        }
    }
    if (this_refresh) {
        _abilita_azione = _abilita_azione_repaint = 1;
        draw_face();
    }
    sub_ondraw();
    if (widget_page_ended()) return;
    if (!_abilita_azione) {
        widget_leave();
        return;
    }
    draw_mark(checked(selector));
    // The draw decision cleared the drawn size; the margin goes around the whole object.
    const int origin_x = x_x, origin_y = y_y;
    x_x -= CHECK_HIT_MARGIN;
    y_y -= CHECK_HIT_MARGIN;
    _dx = me->width + 2 * CHECK_HIT_MARGIN;
    _dy = me->height + 2 * CHECK_HIT_MARGIN;
    widget_end();
    x_x = origin_x;
    y_y = origin_y;
}
