// The drop-down selector as a table, and its hooks.
#include "app/Combo_box.h"

#include <cstdio>
#include <cstring>

#include "graphics/bitmap_fonts.h"
#include "gui/edit_field.h"
#include "gui/page_table.h"
#include "gui/widgets.h"

// Shows one chosen item and, while open, a list of up to 20 rows under it. The mouse hooks only
// change fields of the record behind me1; the entry hooks turn those fields into widths, text and
// visibility on the following pass. The arrow flips active, the rows in use then appear, and a
// press on a row stores its tag in val and closes the list. The next pass sees val differ from
// valh and copies that item into text.
TComboBox_Struct* Co1 = nullptr;

namespace {
constexpr int ROW_PITCH = 19;  // pixels between the list's rows
constexpr int ROW_TOP = 1;

TComboBox_Struct* combo()
{
    return reinterpret_cast<TComboBox_Struct*>(me1);
}

void* item_of(int k)
{
    return combo() != nullptr ? combo()->items[k] : nullptr;
}
void* text_var(int)
{
    return combo() != nullptr ? combo()->text : nullptr;
}
void* extended_var(int)
{
    return combo() != nullptr ? &combo()->extended : nullptr;
}
int16_t row_top(int k)
{
    // Row 2, for example, starts at 1 + 19 * 2 = 39.
    return static_cast<int16_t>(ROW_TOP + ROW_PITCH * k);
}
// The tag equals the item index; the row hooks rely on this to hide unused rows and to store the
// choice.
int row_tag(int k)
{
    return k;
}
}  // namespace

// clang-format off
#define COMBO_BOX_OBJECTS(ROOT, ROW, COMP) \
/*    name       kind     in         left top  width height caption    variable      kind    tag      fill border text font                  flags           state           align dec digits border freq image     hooks */ \
ROOT( Combo_box, TPanel,  none,      0,   0,   88,   22,    "object1", &Null,        NONE,   1,       4,   0,     0,   NO_FONT,              0,              SHOWN,          6,    0,  0,     0,     0,   NO_IMAGE, HOOKS(.onentry = Combo_box_onentry)) \
ROW(  panel1,    TPanel,  Combo_box, 2,   2,   84,   18,    "panel1",  &Null,        NONE,   1,       4,   0,     0,   NO_FONT,              2,              SHOWN,          6,    0,  0,     0,     0,   NO_IMAGE, HOOKS(.onentry = Combo_box_panel1_onentry)) \
ROW(  edit1,     TEdit,   panel1,    1,   1,   63,   17,    "",        text_var,     String, 1,       255, 0,     0,   BUILTIN_FONT(8, 10, 16), 0,           DISABLED,       0,    0,  9,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  button1,   TButton, panel1,    66,  2,   17,   15,    "t",       extended_var, Byte,   1,       146, 0,     0,   BUILTIN_FONT(3, 1, 1), 0,              SHOWN,          1,    0,  0,     0,     0,   NO_IMAGE, HOOKS(.onmouseup = Combo_box_button1_onmouseup)) \
ROW(  panel2,    TPanel,  panel1,    2,   21,  64,   376,   "panel2",  &Null,        NONE,   1,       255, 0,     0,   NO_FONT,              2,              HIDDEN,         4,    0,  0,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  edit2,     TEdit,   panel2,    -1,  row_top, 63, 17,  "",        item_of,      String, row_tag, 255, 219,   0,   BUILTIN_FONT(8, 10, 16), FLAG_CLONE,  TIMES(COMBO_MAX_ITEMS), 0, 0, 9,  0,     0,   NO_IMAGE, HOOKS(.onentry = Combo_box_edit2_onentry, .onmouseup = Combo_box_edit2_onmouseup))
// clang-format on

QUESMAR_COMPONENT(Combo_box, TComboBox_Struct, COMBO_BOX_OBJECTS)

void combo_box_set_items(TComboBox_Struct* c, const char* const* items, int count, int8_t selected)
{
    if (c == nullptr) return;
    // Both bounds are applied before the copy loop, which keeps it inside items.
    if (count > COMBO_MAX_ITEMS) count = COMBO_MAX_ITEMS;
    if (count < 0) count = 0;
    for (int k = 0; k < count; ++k) std::snprintf(c->items[k], sizeof c->items[k], "%s", items[k]);
    c->numitems = static_cast<int8_t>(count);
    c->val = selected;
    // valh only has to differ from val: selection 5 stores 0 here, selection 0 stores 1.
    c->valh = static_cast<int8_t>(selected == 0 ? 1 : 0);  // differs: the text is taken next pass
    if (selected < 0) c->valh = 1;
}

void Combo_box_onentry() {}

void Combo_box_panel1_onentry()
{
    TComboBox_Struct* c = combo();
    OBJ* root = c->Form;
    if (root->tag < COMBO_MIN_WIDTH) root->tag = COMBO_DEFAULT_WIDTH;
    const int chars = root->tag;
    if (c->numitems > COMBO_MAX_ITEMS) c->numitems = COMBO_MAX_ITEMS;
    // An open list leaves the text alone. After selection -1, valh is 1, so the copy runs once
    // with val raised to 0 and both end at 0.
    if (!c->active && c->val != c->valh) {
        if (c->val < 0) c->val = 0;
        if (c->val < COMBO_MAX_ITEMS) std::memcpy(c->text, c->items[c->val], sizeof c->text);
        c->valh = c->val;
    }
    // With 9 characters the field is 63 pixels wide, the arrow starts at 66 and the panel measures
    // 84, as in the table.
    me->width = static_cast<int16_t>(COMBO_CHAR_PIXELS * chars + 21);
    c->edit1->digits = static_cast<uint8_t>(chars);
    c->edit1->width = static_cast<int16_t>(COMBO_CHAR_PIXELS * chars);
    c->button1->left = static_cast<int16_t>(COMBO_CHAR_PIXELS * chars + 3);
    c->extended = c->active;
    visible(c->panel2, c->active);
}

void Combo_box_button1_onmouseup()
{
    combo()->active = !combo()->active;
}

void Combo_box_edit2_onentry()
{
    TComboBox_Struct* c = combo();
    // The table clones a row for each of the 20 possible items, so rows from numitems on stay
    // hidden even in an open list.
    visible(me, c->active && me->tag < c->numitems);
}

void Combo_box_edit2_onmouseup()
{
    TComboBox_Struct* c = combo();
    // valh is left as it is, since the difference is what refreshes the text.
    c->val = static_cast<int8_t>(me->tag);
    c->active = 0;
}
