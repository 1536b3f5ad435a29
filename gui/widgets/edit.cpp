// TEdit — the edit field: its value in fixed places in a framed box, the caption to its right,
// and a text entry when an editable field is touched (run in the next pass, inside this call).

// === Includes ===
#include <cstdio>
#include <cstring>
#include <utility>

#include "graphics/bitmap_fonts.h"
#include "graphics/canvas.h"
#include "graphics/caption_measure.h"
#include "graphics/text_print.h"
#include "gui/edit_field.h"
#include "gui/engine_state.h"
#include "gui/objects.h"
#include "gui/page_loop.h"
#include "gui/text_entry.h"
#include "gui/widgets.h"
#include "platform/field_io.h"

// === Constants ===
namespace {

constexpr int KEY_TICK_EDIT = 2;         // v_tik kind of a press that starts an entry
constexpr int FREQUENCY_RIGHT_TEXT = 3;  // frequency value that right-aligns a String value
constexpr int LEVEL_TAB_MIN = 2;         // the edit grid only counts levels below the page's

// === Helpers ===

bool numeric_kind(int kind)
{
    return kind <= Real || (kind >= Aux1 && kind <= Aux4);
}

int background()
{
    return widget_colour(me->color, me->rgb_color);
}

// Kinds whose value is printed as text in the box.
bool text_kind(int kind)
{
    return numeric_kind(kind) || kind == String || kind == Label;
}

// The box and its frame distance: the background fill grows by the border.
widget_rect box_area()
{
    const int b = me->border;
    return {x_x - b - 1, y_y - b - 1, me->width + 2 * b + 1, me->height + 2 * b + 1};
}

void fill_box(int colour)
{
    const widget_rect a = box_area();
    v_rectfillc(a.x, a.y, a.w, a.h, colour);
}

// All a print of the value can reach: the box, and the text line (value_text_position) with
// digits places of glyphs no wider than the font is high, plus one of overhang on the left.
widget_rect value_reach()
{
    const widget_rect a = box_area();
    const int h = str_dy() > 0 ? str_dy() : 1;
    const int base = y_y + (_dy + h) / 2 + 1;
    const int top = base - h < a.y ? base - h : a.y;
    const int bottom = base > a.y + a.h ? base : a.y + a.h;
    return {a.x - h, top, a.w + h + (me->digits + 1) * h, bottom - top};
}

void fill_box()
{
    fill_box(background());
}

void value_text_position()
{
    v_locate(x_x, y_y + (_dy + str_dy()) / 2 + 1);
}

// Runs a pending entry and takes its result (the pass after the touch).
void run_entry()
{
    if (in_edit.load() == obj_num) input_string(me->digits);
    if (old_edit == obj_num && in_edit.load() == 0) {
        old_edit = 0;
        obj_focus = obj_num;
        if (edit_string[0] != '\0') edit_store_entry(Var, me->vartype, me->decimals, my_scala);
    }
    if (in_edit.load() == -1) {
        old_edit = OLD_EDIT_CANCELLED;
        in_edit = 0;
    }
}

void take_touch()
{
    sub_onclick();
    if (!_abilita_azione || obj_autorefresh || !_keydown) return;
    if (_focus || _doubleclick.load() == 0) {
        obj_focus = 0;
        if (_canedit) {
            in_edit = static_cast<short>(obj_num);
            old_edit = obj_num;
            v_tik(KEY_TICK_EDIT);
        }
        edit_string[0] = '\0';
    }
    set_focus_refresh = 1;
}

void draw_caption()
{
    const char* caption = me->caption;
    if (caption == nullptr) return;
    const int left = x_x + _dx + CAPTION_GAP;
    v_locate(left + me->border, y_y + (_dy + str_dy()) / 2);
    v_setfontall(_fontn, _fontx, _fonty, _fontpnt);
    const int ink = widget_colour(me->bordercolor, me->rgb_bordercolor);
    v_color(COLOR_TRANSPARENT, ink);
    if (caption_is_image(caption)) {
        caption_paint_image(caption, left, y_y + (_dy - caption_image_size(caption).h) / 2);
        return;
    }
    const int h = caption_ttf_size(caption).h;
    if (caption_draw_ttf(caption, left, y_y + (_dy - h) / 2, ink, TTF_MIN_SIZE_LABEL, true)) return;
    v_print(caption);
}

void repaint_box()
{
    _dx = me->width;
    _dy = me->height;
    _abilita_azione = _abilita_azione_repaint = 1;
    fill_box();
    bevel(me->border);
    draw_caption();
}

// What the field shows while its entry is pending: the text typed so far.
void draw_pending(int kind)
{
    if (numeric_kind(kind)) {
        v_print("#");
        fill_box();
        fill_edit_string(edit_string);
    } else if (kind == String) {
        fill_box();
        fill_edit_string(edit_string);
    } else if (kind == Label) {
        fill_box();  // a deleted character's asterisk must not stay
        char stars[LABEL_ECHO_MAX + 1];
        const std::size_t n = std::strlen(edit_string);
        std::snprintf(stars, sizeof stars, "%.*s", static_cast<int>(n), "********************");
        fill_edit_string(stars);
    }
}

void draw_value(int kind)
{
    if (kind == Real) {
        char text[EDIT_TEXT_SIZE];
        std::snprintf(text, sizeof text, "@%f         ", round_n(Var.Real * my_scala, me->decimals));
        fill_edit_real(text);
    } else if (kind == String) {
        char value[VAR_SIZE];
        std::snprintf(value, sizeof value, "%.*s", VAR_SIZE - 1, Var.String);
        if (me->frequency == FREQUENCY_RIGHT_TEXT) v_locate(x_x + _dx - str_dx(value), vid_self().v_ylocate);
        fill_edit_string(value);
    } else {
        print_value_by_kind();
    }
}

void draw_field()
{
    const int kind = me->vartype & 0x0F;
    _dx = me->width;
    _dy = me->height;
    int paper = background(), ink = widget_colour(me->fontcolor, me->rgb_fontcolor);
    if (_focus && _doubleclick.load() != 0 && _canfocus) std::swap(paper, ink);
    v_color(paper, ink);
    v_setfontall(_fontn, _fontx, _fonty, _fontpnt);
    value_text_position();
    // A value wider than its box (proportional glyphs wider than the places the field was
    // laid out for) is cut at the box: whatever it drew outside would stay there.
    clip_guard guard;
    const bool guarded = guard.keep(value_reach(), box_area());
    if (in_edit.load() == obj_num) {
        draw_pending(kind);
    } else {
        // The padding blanks of a proportional font are narrower than digits, so a shorter
        // value does not cover the longer one drawn before it: the box is cleared first.
        if (text_kind(kind)) fill_box(paper);
        draw_value(kind);
    }
    if (guarded) guard.restore();
    bevel(me->border);
}

}  // namespace

// === Type function ===

void TEdit()
{
    widget_start(true);
    if (_set_riga) _riga = _set_riga;
    if (_set_colonna) _colonna = _set_colonna;
    if (_tabx == _colonna && _taby == _riga && _canfocus && obj_level > LEVEL_TAB_MIN) _tabz = obj_num;
    run_entry();
    if (_keyactive) take_touch();
    if (this_refresh)
        repaint_box();
    else
        _abilita_azione = _abilita_azione_repaint = 0;
    sub_ondraw();
    if (_abilita_azione) {
        draw_field();
        widget_end();
    } else {
        widget_leave();
    }
    if (_canfocus) _riga++;
}
