// TButton — a push button (its byte is 1 while held) or a selector button (its byte becomes
// its tag when touched).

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

constexpr int RAISED_BIT = 1;  // bit 0 of align: the frame style's raised form

// === Helpers ===

void set_byte(int v)
{
    const auto b = static_cast<signed char>(v);
    if (Var.Byte == b) return;
    Var.Byte = b;
    v_tik(KEY_TICK_WIDGET);
}

// Background, caption centred in the button, raised frame.
void draw_face()
{
    if (me->color != COLOR_TRANSPARENT)
        v_rectfillc(x_x - 1, y_y - 1, _dx + 1, _dy + 1, widget_colour(me->color, me->rgb_color));
    const char* caption = me->caption;
    if (caption) {
        v_setfontall(_fontn, _fontx, _fonty, _fontpnt);
        const int ink = widget_colour(me->fontcolor, me->rgb_fontcolor);
        v_color(COLOR_TRANSPARENT, ink);
        if (caption_is_image(caption)) {
            const caption_size s = caption_image_size(caption);
            caption_paint_image(caption, x_x + (_dx - s.w) / 2, y_y + (_dy - s.h) / 2);
        } else {
            v_locate(x_x + (_dx - str_dx(caption)) / 2, y_y + (_dy + str_dy()) / 2);
            const caption_size s = caption_ttf_size(caption);
            const int x = x_x + (_dx - s.w) / 2, y = y_y + (_dy - s.h) / 2;
            if (!caption_draw_ttf(caption, x, y, ink, TTF_MIN_SIZE_BUTTON, false)) v_print(caption);
        }
    }
    me->align |= RAISED_BIT;
    bevel(0);
}

}  // namespace

// === Interface ===

void TButton()
{
    widget_start(true);
    const bool selector = obj_autorefresh;
    if (!selector && _abilita_azione) set_byte(_keypress);
    if (_keyactive) {
        sub_onclick();
        if (widget_page_ended()) return;
        if (selector && _abilita_azione) set_byte(me->tag);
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
    _dx = me->width;
    _dy = me->height;
    // Only the frame shows the state, so a change of state does not redraw the caption.
    const bool down = selector ? Var.Byte == static_cast<signed char>(me->tag) : Var.Byte != 0;
    if (down)
        me->align &= ~RAISED_BIT;
    else
        me->align |= RAISED_BIT;
    bevel(0);
    me->align |= RAISED_BIT;
    widget_end();
}
