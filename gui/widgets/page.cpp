// TPage: the type function of a page root.
#include "graphics/bitmap_fonts.h"
#include "graphics/ttf_captions.h"
#include "gui/engine_state.h"
#include "gui/widgets.h"

namespace {
constexpr int CUSTOM_HEIGHT_BYTE = 3;  // line height in a custom font's header

void level_leave()
{
    TRASPARENT.store(OPAQUE);
    ttf_level_leave(obj_level);
}
}  // namespace

void TPage()
{
    widget_note_area();  // the area of the page's own objects
    ttf_level_enter(obj_level);
    _dx = me->width;
    _dy = me->height;
    if (_fontn == FONT_CUSTOM && _fontpnt != nullptr) _fonty = _fontpnt[CUSTOM_HEIGHT_BYTE];
    TRASPA[0] = TRASPA[1] = OPAQUE;
    if (obj_level >= 1) TRASPA[obj_level] = TRASPA[obj_level - 1];
    TRASPARENT.store(TRASPA[obj_level]);
    _changed = 0;
    _can_paint = 1;
    if (_keyactive) sub_onclick();
    if (page_invalidate) return;
    if (_fontn > FIXED_FONT_LAST) ttf_level_font_step();  // only those carry a TrueType name
    if (this_refresh) {
        _abilita_azione = _abilita_azione_repaint = 1;
        if (me->color != COLOR_TRANSPARENT) {
            // The RGB colour of the root takes precedence over its palette index, as for
            // every other object.
            const int code = static_cast<int>(me->rgb_color > PALETTE_SIZE - 1 ? me->rgb_color : me->color);
            v_color(code, code);
            v_cls();
        }
    } else {
        _abilita_azione = _abilita_azione_repaint = 0;
    }
    sub_ondraw();
    if (!_abilita_azione) {
        level_leave();
        return;
    }
    _dx = me2->enabled ? me->width : DISABLED_SIZE;
    _dy = me2->enabled ? me->height : DISABLED_SIZE;
    level_leave();
    sub_onend();
}
