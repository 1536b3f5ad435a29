// TPanel — a container with a background and a frame; it repaints only when its area must be.

// === Includes ===
#include "graphics/canvas.h"
#include "gui/engine_state.h"
#include "gui/objects.h"
#include "gui/page_loop.h"
#include "gui/widgets.h"
#include "platform/field_io.h"

// === State ===
// (none)

// === Constants ===
// (none)

// === Helpers ===
namespace {

// Background (x_x − 1, y_y − 1) of (_dx + 1) × (_dy + 1), unless the panel is transparent.
void fill_background()
{
    if (me->color == COLOR_TRANSPARENT) return;
    v_rectfillc(x_x - 1, y_y - 1, _dx + 1, _dy + 1, widget_colour(me->color, me->rgb_color));
}

}  // namespace

// === Interface ===

void TPanel()
{
    widget_start(false);
    if (_canfocus) {  // a focusable panel starts a new row of the edit grid
        _riga = 1;
        ++_colonna;
    }
    if (_keyactive) {
        sub_onclick();
        if (widget_page_ended()) return;
        if (_abilita_azione && me->vartype != NONE && _keydown) _changed = 1;
        if (_keydown && me2->enabled) v_tik(KEY_TICK_WIDGET);
    }
    if (!this_refresh) {
        _abilita_azione = _abilita_azione_repaint = 0;
        widget_leave();
        return;
    }
    _abilita_azione = _abilita_azione_repaint = 1;
    _can_paint = 1;
    _dx = me->width;
    _dy = me->height;
    if (_ondraw) {
        // The hook paints the inside; it asks for the background by setting _can_paint again.
        _can_paint = 0;
        _ondraw();
        if (widget_page_ended()) return;
        if (_can_paint) fill_background();
    } else {
        fill_background();
    }
    bevel(0);
    widget_end();
}
