// TBitmap — one frame of an image strip (the bound byte), decoded into the image cache once
// and copied from there, optionally scaled.

// === Includes ===
#include "graphics/canvas.h"
#include "graphics/images.h"
#include "gui/engine_state.h"
#include "gui/objects.h"
#include "gui/page_loop.h"
#include "gui/widgets.h"
#include "platform/field_io.h"

// === State ===
// (none)

// === Constants ===
namespace {

constexpr int DECODE_ONLY = -1;  // frame argument of v_copy_bitmap: fill the cache slot

// === Helpers ===

void decode_strip()
{
    v_copy_bitmap(_bitmap, _bitmap_file, _bitmap_ram, x_x, y_y, _bitmap_x, _bitmap_y, DECODE_ONLY, _numglyphs);
}

void fill_background()
{
    if (me->color == COLOR_TRANSPARENT) return;
    const int b = me->border;
    v_rectfillc(x_x - b, y_y - b, me->width + 2 * b, me->height + 2 * b, widget_colour(me->color, me->rgb_color));
}

}  // namespace

// === Interface ===

void TBitmap()
{
    widget_start(false);
    _interpolate_ = 1;
    if (_scala == 0) _scala = SCALE_ONE_256;
    if (_bitmap_x == 0) _bitmap_x = me->width;
    if (_bitmap_y == 0) _bitmap_y = me->height;
    // Before decoding: a strip decoded as 0 frames would reserve no cache room, and the next
    // image decoded would land on it.
    if (_numglyphs <= 0) _numglyphs = 1;
    me->glyph = static_cast<unsigned char>(Var.Byte);
    if (page_init && _bitmap) decode_strip();
    if (_keyactive) {
        sub_onclick();
        if (widget_page_ended()) return;
    }
    if (this_refresh) {
        _abilita_azione = _abilita_azione_repaint = 1;
        if (_bitmap && _bitmap_ram && *_bitmap_ram == 0) decode_strip();
    }
    sub_ondraw();
    if (widget_page_ended()) return;
    if (!_abilita_azione) {
        widget_leave();
        return;
    }
    _dx = me->width;
    _dy = me->height;
    fill_background();
    bevel(me->border);
    if (me->glyph >= _numglyphs) me->glyph = static_cast<unsigned char>(_numglyphs - 1);
    if (_extchanged && me2->enabled && (_keypress || _keyup)) v_tik(KEY_TICK_WIDGET);
    if (!page_init) {
        v_scala(_scala);
        // At 1:1 the object's height, but never rows below the frame (they belong to whatever
        // image was decoded after it).
        const int h = _scala == SCALE_ONE_256 && _dy < _bitmap_y ? _dy : _bitmap_y;
        v_copy_bitmap(_bitmap, _bitmap_file, _bitmap_ram, x_x, y_y, _bitmap_x, h, me->glyph, _numglyphs);
    }
    widget_end();
}
