// Pages written as tables: the shape of a page, what each column does, the generic Body and
// Fork, clone rows, function columns, components and the compile-time checks.
//
// The sample page below is the model for the application's pages: copy its shape.
#include <gtest/gtest.h>

#include <cstddef>

#include "graphics/bitmap_fonts.h"
#include "gui/page_table.h"
#include "support/gui_fixture.h"

using gui_test::TBox;
using gui_test::TToggle;

namespace {
int first_calls, entry_calls, ok_downs, combo_entries, prepare_calls, caption_calls;
int prepared_at;  // obj_num when the component was about to be registered
float readings[4] = {1.5f, 2.5f, 3.5f, 4.5f};
int marker = 0;                    // the index the readout shows (like quale)
char status_source[32] = "ready";  // text another thread could be writing
char readout_text[32];             // the snapshot the row shows
int8_t demo_ok = 0;
int8_t rows_bound[3] = {10, 11, 12};

void demo_onfirst()
{
    ++first_calls;
}
void demo_onentry()
{
    ++entry_calls;
}
void demo_ok_onmousedown()
{
    ++ok_downs;
}
void combo_onentry()
{
    ++combo_entries;
}
void demo_before_combo()
{
    ++prepare_calls;
    prepared_at = obj_num;
}
// Function columns: called by the parent's Fork in every pass, with the clone index.
void* demo_readout_var(int)
{
    return &readings[marker];
}
const char* demo_readout_text(int)
{
    ++caption_calls;
    std::snprintf(readout_text, sizeof readout_text, "%s", status_source);
    return readout_text;
}
int16_t demo_row_top(int k)
{
    return static_cast<int16_t>(80 + 12 * k);
}
void* demo_row_var(int k)
{
    return &rows_bound[k];
}
int demo_row_tag(int k)
{
    return k;
}
}  // namespace

// A component: its own table and record, placed on the page by a COMP row.
struct Combo_Struct {
    OBJ Body;
    OBJ* Form;
    int selected;  // form data sits between Form and the object pointers
    OBJ* item;
};
Combo_Struct* demo_combo;

// clang-format off
#define COMBO_OBJECTS(ROOT, ROW, COMP) \
/*    name  kind  in    left top width height caption  variable kind  tag fill border text font     flags state align dec digits border freq image     hooks */ \
ROOT( page, TBox, none, 0,   0,  90,   20,    "combo", &Null,   NONE, 1,  255, 0,    0,   NO_FONT, 0,    SHOWN, 6,    0,  0,     0,     0,   NO_IMAGE, HOOKS(.onentry = combo_onentry)) \
ROW(  item, TBox, page, 2,   2,  80,   16,    "item",  &Null,   NONE, 1,  200, 0,    0,   NO_FONT, 0,    SHOWN, 6,    0,  0,     0,     0,   NO_IMAGE, NO_HOOKS)
// clang-format on
QUESMAR_COMPONENT(Combo, Combo_Struct, COMBO_OBJECTS)

// The page: the struct's object pointers may be generated from the rows or written by hand.
// clang-format off
#define DEMO_OBJECTS(ROOT, ROW, COMP) \
/*    name     kind                        in      left top           width height caption            variable          kind  tag           fill           border text          font                                   flags       state     align dec digits border freq image     hooks */ \
ROOT( page,    TPage,                      none,   0,   0,            1024, 600,   "PAGE",            &Null,            NONE, 1,            rgb(0xC0C0C0), 0,     0,            NO_FONT,                               0,          SHOWN,    0,    0,  0,     0,     0,   NO_IMAGE, HOOKS(.onfirst = demo_onfirst, .onentry = demo_onentry)) \
ROW(  panel1,  TBox,                       page,   8,   40,           300,  200,   "panel1",          &Null,            NONE, 1,            146,           0,     0,            NO_FONT,                               2,          SHOWN,    3,    0,  0,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  ok,      TToggle,                    panel1, 8,   8,            72,   24,    "OK",              &demo_ok,         Byte, 1,            224,           0,     rgb(0xFFFF00), FONT(T_Arial_Unicode_MS_12, 33, 2, 8), 0,          SHOWN,    3,    0,  0,     0,     0,   NO_IMAGE, HOOKS(.onmousedown = demo_ok_onmousedown)) \
ROW(  readout, TBox,                       panel1, 8,   40,           72,   24,    demo_readout_text, demo_readout_var, Real, 1,            255,           0,     0,            BUILTIN_FONT(9, 12, 20),               0,          DISABLED, 6,    2,  7,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  row,     TBox,                       panel1, 100, demo_row_top, 60,   10,    "row",             demo_row_var,     Byte, demo_row_tag, 28,            0,     0,            NO_FONT,                               FLAG_CLONE, TIMES(3), 6,    0,  0,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  hidden,  TBox,                       page,   400, 40,           100,  100,   "hidden",          &Null,            NONE, 1,            3,             0,     0,            NO_FONT,                               0,          HIDDEN,   0,    0,  0,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  inner,   TBox,                       hidden, 10,  10,           20,   20,    "inner",           &Null,            NONE, 1,            224,           0,     0,            NO_FONT,                               0,          SHOWN,    0,    0,  0,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  bitmap,  TBox,                       page,   600, 200,          120,  120,   "bitmap",          &Null,            Byte, 1,            4,             0,     0,            NO_FONT,                               0,          SHOWN,    6,    0,  0,     0,     0,   SCALED_IMAGE(RLC1_ICO, 120, 120, 3, 177), NO_HOOKS) \
COMP( Combo,   COMPONENT(TBox, demo_combo), page,   600, 40,           0,    0,     "object1",         &Null,            Byte, 1,            0,             0,     0,            NO_FONT,                               0,          SHOWN,    0,    0,  0,     0,     0,   NO_IMAGE, HOOKS(.prepare = demo_before_combo))
// clang-format on

struct demo_Struct {
    OBJ Body;
    OBJ* Form;
    int counter;
    QUESMAR_PAGE_SLOTS(DEMO_OBJECTS)
};
demo_Struct* demo;
QUESMAR_PAGE(demo, demo_Struct, DEMO_OBJECTS)

namespace {
struct PageTable : ::testing::Test {
    gui_test::gui_fixture gui;
    PageTable()
    {
        first_calls = entry_calls = ok_downs = combo_entries = prepare_calls = caption_calls = 0;
        demo_ok = 0;
        marker = 0;
    }
};

int number_of(const OBJ* o)
{
    return static_cast<int>(reinterpret_cast<const STATUS*>(o->visible) - obj_stat);
}
}  // namespace

TEST_F(PageTable, RowsAreRegisteredInOrderAndTheirNumbersAreTheRowOrder)
{
    gui.load(form_demo);
    ASSERT_NE(demo, nullptr);
    EXPECT_EQ(demo->Form, &demo->Body);
    EXPECT_EQ(number_of(demo->Form), 1);
    EXPECT_EQ(number_of(demo->panel1), 2);
    EXPECT_EQ(number_of(demo->ok), 3);
    EXPECT_EQ(number_of(demo->readout), 4);
    EXPECT_EQ(number_of(demo->row), 7);  // the clone row takes 5, 6 and 7; its record is the last one's
    EXPECT_EQ(number_of(demo->hidden), 8);
    EXPECT_EQ(number_of(demo->inner), 9);
    EXPECT_EQ(number_of(demo->bitmap), 10);
    ASSERT_NE(demo_combo, nullptr);
    EXPECT_EQ(number_of(demo_combo->Form), 11);
    EXPECT_EQ(number_of(demo_combo->item), 12);
    EXPECT_EQ(num_cam, 12);
    EXPECT_EQ(prepared_at, 10);  // .prepare ran between the two registrations
    EXPECT_EQ(demo_table::row_count, 9);
}

TEST_F(PageTable, ColumnsFillTheRecordAndTheAttributes)
{
    gui.load(form_demo);
    const OBJ* ok = demo->ok;
    EXPECT_EQ(ok->left, 8);
    EXPECT_EQ(ok->top, 8);
    EXPECT_EQ(ok->width, 72);
    EXPECT_EQ(ok->height, 24);
    EXPECT_STREQ(ok->caption, "OK");
    EXPECT_EQ(ok->var, &demo_ok);
    EXPECT_EQ(ok->vartype, Byte);
    EXPECT_EQ(ok->color, 224);
    EXPECT_EQ(ok->rgb_color, 0u);  // a palette index carries no RGB colour
    EXPECT_EQ(ok->rgb_fontcolor, 0xFFFF0000u | (rgb(0xFFFF00) & 0xFF));
    EXPECT_EQ(ok->fontcolor, rgb(0xFFFF00) & 0xFF);
    EXPECT_EQ(ok->align, 3);
    EXPECT_EQ(ok->fork, nullptr);  // a leaf
    EXPECT_NE(demo->panel1->fork, nullptr);
    EXPECT_EQ(demo->panel1->autorefresh, 2);
    EXPECT_EQ(demo->readout->decimals, 2);
    EXPECT_EQ(demo->readout->digits, 7);
    EXPECT_EQ(demo->Form->rgb_color >> 8, 0xC0C0C0u);
    EXPECT_NE(demo->Form->color, COLOR_TRANSPARENT);
    // Default status from the state column.
    EXPECT_EQ(*demo->readout->enabled, 0);
    EXPECT_EQ(*demo->readout->visible, 1);
    EXPECT_EQ(*demo->hidden->visible, 0);
    EXPECT_EQ(*demo->ok->enabled, 1);
}

TEST_F(PageTable, PalettePartOfAnRgbColourNeverLandsOnTheSpecialCodes)
{
    struct colour_case {
        uint32_t rgb;
        uint32_t index;
    };
    const colour_case cases[] = {
        {0x000000, 0}, {0xFFFFFF, 255}, {0xC0C0C0, 0xDB}, {0x002000, 5}, {0x200000, 33}, {0x005E2F, 0x08},
    };
    for (const colour_case& c : cases) {
        EXPECT_EQ(rgb(c.rgb) & 0xFF, c.index) << std::hex << c.rgb;
        EXPECT_EQ(rgb(c.rgb) >> 8, c.rgb) << std::hex << c.rgb;
    }
}

TEST_F(PageTable, FunctionColumnsAreAskedInEveryPassWithTheCloneIndex)
{
    gui.load(form_demo);
    const int after_load = caption_calls;
    gui.start(form_demo);
    gui.pass(3);
    // Once per pass, before the row's registration: the caption is a fresh snapshot each time.
    EXPECT_EQ(caption_calls, after_load + 4);
    EXPECT_EQ(demo->readout->caption, readout_text);
    EXPECT_STREQ(readout_text, "ready");
    // The clone row is registered three times: three hit rectangles at the computed places.
    for (int k = 0; k < 3; k++) {
        const int n = 5 + k;
        EXPECT_EQ(xcampi_y[n], 40 + 80 + 12 * k - 2) << k;  // panel1's top + the row's top − margin
        EXPECT_EQ(xcampi_x[n], 8 + 100 - 2) << k;
        EXPECT_EQ(xcampi_dx[n], 60 + 4);
    }
    // The record holds the last registration's arguments.
    EXPECT_EQ(demo->row->tag, 2);
    EXPECT_EQ(demo->row->var, &rows_bound[2]);
}

TEST_F(PageTable, AVariableFunctionRebindsTheRowInEveryPass)
{
    gui.load(form_demo);
    gui.start(form_demo);
    gui.pass(2);
    const int readout = 4;
    const int drawn = gui_test::draws[readout];
    gui.pass();
    EXPECT_EQ(gui_test::draws[readout], drawn);  // nothing changed, nothing drawn
    marker = 2;                                  // like quale: the next pass reads another element
    gui.pass();
    EXPECT_EQ(gui_test::draws[readout], drawn + 1);
    EXPECT_EQ(demo->readout->var, &readings[2]);
}

TEST_F(PageTable, HooksComeFromTheHooksColumn)
{
    gui.load(form_demo);
    EXPECT_EQ(first_calls, 0);  // Loadpage runs no hook
    EXPECT_EQ(entry_calls, 0);
    gui.start(form_demo);
    EXPECT_EQ(first_calls, 1);  // Gopage's initial pass runs onfirst
    gui.pass(2);
    EXPECT_EQ(entry_calls, 2);
    EXPECT_EQ(combo_entries, 2);  // the component's own root row
    EXPECT_EQ(prepare_calls, 4);  // every pass: load, start, two turns
    gui.press(8 + 8 + 10, 40 + 8 + 10);
    gui.pass();
    EXPECT_EQ(ok_downs, 1);
    EXPECT_EQ(demo_ok, 1);  // the toggle changed its value and the engine wrote it back
    gui.release();
    gui.pass();
}

TEST_F(PageTable, AHiddenRowAndItsChildrenAreNeitherDrawnNorTouchable)
{
    gui.load(form_demo);
    gui.start(form_demo);
    gui.pass(2);
    EXPECT_EQ(gui_test::draws[8], 0);
    EXPECT_EQ(gui_test::draws[9], 0);
    EXPECT_EQ(xcampi_dx[8], 0);
    EXPECT_EQ(xcampi_dx[9], 0);
    EXPECT_GT(gui_test::draws[3], 0);
}

TEST_F(PageTable, AComponentRecordIsItsOwnFormAndGivesTheFormBack)
{
    gui.load(form_demo);
    EXPECT_EQ(demo_combo->Form, &demo_combo->Body);
    EXPECT_EQ(demo_combo->Body.left, 600);  // the registration columns of the COMP row
    EXPECT_EQ(demo_combo->Body.width, 90);  // the component's own root row
    EXPECT_STREQ(demo_combo->Body.caption, "object1");
    EXPECT_EQ(me1, nullptr);  // Loadpage gave back what it found
}

// Compile-time checks: a row before its parent, a child under a component, a second root.
namespace {
void nothing() {}
struct check_Struct {
    OBJ Body;
    OBJ* Form;
    OBJ* a;
    OBJ* b;
};
check_Struct* check_global;
// clang-format off
#define GOOD(ROOT, ROW, COMP) \
ROOT( page, nothing, none, 0, 0, 1, 1, "", &Null, NONE, 1, 0, 0, 0, NO_FONT, 0, SHOWN, 0, 0, 0, 0, 0, NO_IMAGE, NO_HOOKS) \
ROW(  a,    nothing, page, 0, 0, 1, 1, "", &Null, NONE, 1, 0, 0, 0, NO_FONT, 0, SHOWN, 0, 0, 0, 0, 0, NO_IMAGE, NO_HOOKS) \
ROW(  b,    nothing, a,    0, 0, 1, 1, "", &Null, NONE, 1, 0, 0, 0, NO_FONT, 0, SHOWN, 0, 0, 0, 0, 0, NO_IMAGE, NO_HOOKS)
#define CHILD_FIRST(ROOT, ROW, COMP) \
ROOT( page, nothing, none, 0, 0, 1, 1, "", &Null, NONE, 1, 0, 0, 0, NO_FONT, 0, SHOWN, 0, 0, 0, 0, 0, NO_IMAGE, NO_HOOKS) \
ROW(  b,    nothing, a,    0, 0, 1, 1, "", &Null, NONE, 1, 0, 0, 0, NO_FONT, 0, SHOWN, 0, 0, 0, 0, 0, NO_IMAGE, NO_HOOKS) \
ROW(  a,    nothing, page, 0, 0, 1, 1, "", &Null, NONE, 1, 0, 0, 0, NO_FONT, 0, SHOWN, 0, 0, 0, 0, 0, NO_IMAGE, NO_HOOKS)
#define UNDER_COMPONENT(ROOT, ROW, COMP) \
ROOT( page, nothing, none, 0, 0, 1, 1, "", &Null, NONE, 1, 0, 0, 0, NO_FONT, 0, SHOWN, 0, 0, 0, 0, 0, NO_IMAGE, NO_HOOKS) \
COMP( part, COMPONENT(nothing, check_global), page, 0, 0, 1, 1, "", &Null, NONE, 1, 0, 0, 0, NO_FONT, 0, SHOWN, 0, 0, 0, 0, 0, NO_IMAGE, NO_HOOKS) \
ROW(  a,    nothing, part, 0, 0, 1, 1, "", &Null, NONE, 1, 0, 0, 0, NO_FONT, 0, SHOWN, 0, 0, 0, 0, 0, NO_IMAGE, NO_HOOKS)
#define TWO_ROOTS(ROOT, ROW, COMP) \
ROOT( page, nothing, none, 0, 0, 1, 1, "", &Null, NONE, 1, 0, 0, 0, NO_FONT, 0, SHOWN, 0, 0, 0, 0, 0, NO_IMAGE, NO_HOOKS) \
ROOT( a,    nothing, none, 0, 0, 1, 1, "", &Null, NONE, 1, 0, 0, 0, NO_FONT, 0, SHOWN, 0, 0, 0, 0, 0, NO_IMAGE, NO_HOOKS)
// clang-format on
void part_Body(void**) {}
#define CHECK_TABLE(name, LIST)                                                                         \
    struct name {                                                                                       \
        using form_struct = check_Struct;                                                               \
        static constexpr int16_t none = PAGE_ROW_ROOT;                                                  \
        enum row_id : int16_t { LIST(QUESMAR_ROW_ID, QUESMAR_ROW_ID, QUESMAR_ROW_ID) row_count };       \
        static constexpr page_row rows[] = {LIST(QUESMAR_ROOT_ROW, QUESMAR_OBJ_ROW, QUESMAR_COMP_ROW)}; \
    };
CHECK_TABLE(good_table, GOOD)
CHECK_TABLE(child_first_table, CHILD_FIRST)
CHECK_TABLE(under_component_table, UNDER_COMPONENT)
CHECK_TABLE(two_roots_table, TWO_ROOTS)
static_assert(page_table_ok(good_table::rows, good_table::row_count));
static_assert(!page_table_ok(child_first_table::rows, child_first_table::row_count));
static_assert(!page_table_ok(under_component_table::rows, under_component_table::row_count));
static_assert(!page_table_ok(two_roots_table::rows, two_roots_table::row_count));
}  // namespace

// The display library asks for the application body; these tests have none.
int winmain()
{
    return 0;
}
