// The widget kinds on real pages run pass by pass by the page engine: touch behaviour of push
// and selector buttons, check and radio boxes, tabs, disabled objects; what labels, buttons,
// check boxes, panels and image strips draw, pixel by pixel; TrueType and image captions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "graphics/bitmap_fonts.h"
#include "graphics/images.h"
#include "graphics/palette.h"
#include "graphics/truetype.h"
#include "graphics/ttf_captions.h"
#include "gui/engine_state.h"
#include "gui/page_table.h"
#include "gui/widgets.h"
#include "tests/graphics/text_canvas.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using text_test::font_dir;
using text_test::stderr_capture;

// --- A page described as rows, registered by one generic Body and Fork ----------------------

constexpr int ROWS_MAX = 32;

// One widget of a test page, holding what its Body copies into the engine. The defaults give a
// visible, enabled, transparent object with no hooks and no image, so a test sets just the fields
// it is about. Rows are copied by add(), so one variable can be altered and added again.
struct row {
    type_fn type = nullptr;
    int parent = 0;  // row number of the parent; row 0 is the page itself
    int16_t left = 0, top = 0, width = 0, height = 0;
    const char* caption = "";
    void* var = nullptr;  // null: a dummy
    uint8_t vartype = NONE;
    int tag = 1;
    uint8_t flags = 0;
    uint8_t color = COLOR_TRANSPARENT, bordercolor = 0, fontcolor = 0;
    uint32_t rgb_color = 0, rgb_bordercolor = 0, rgb_fontcolor = 0;
    uint8_t align = 0;
    int8_t border = 0;
    uint16_t frequency = 0;
    int fontn = 0, fontx = 1, fonty = 1;
    const unsigned char* fontpnt = nullptr;
    uint8_t visible = 1, enabled = 1;
    hook_fn onentry = nullptr, onmousedown = nullptr, ondraw = nullptr;
    const void* bitmap = nullptr;
    int bitmap_x = 0, bitmap_y = 0, glyphs = 0;
    int16_t scala = 0;
    unsigned long* ram = nullptr;
};

// The row number doubles as the slot in test_form::obj and g_pool and as the template argument of
// the row's Body. A page can therefore hold at most ROWS_MAX rows, the page itself included.
row g_rows[ROWS_MAX];
int g_row_count = 0;
// Stand-by target for rows whose var is null, so that object() still receives a real address. Such
// rows share it, and SetUp clears it so that a value left by one test cannot reach the next.
unsigned char g_dummy[VAR_SIZE];

// The page object lives in head.Body, so obj[0] stays null. The other slots are filled by the
// Bodies on first use, and a null slot means that the object has not been created yet.
struct test_form {
    form_head head;
    OBJ* obj[ROWS_MAX];
};
test_form g_form_storage;
OBJ g_pool[ROWS_MAX];
// Null until the first pass, which makes body_row<0> build the page. SetUp puts it back to null so
// that the next test starts with a new page instead of the last one's objects.
void* g_form = nullptr;

// Declared ahead because the two templates need each other: a Body stores the address of its Fork,
// and the Fork reaches the Bodies through g_bodies.
template <int N>
void fork_rows(void** page);

// Restores the row's starting status for the current object. visible and vishold get the same
// value, so the two agree at the start.
void write_default_status(const row& r)
{
    me2->visible = r.visible;
    me2->vishold = r.visible;
    me2->enabled = r.enabled;
}

bool has_children(int n)
{
    // Starts at 1 because row 0 has the default parent 0 and would otherwise count as its own
    // child.
    for (int i = 1; i < g_row_count; ++i)
        if (g_rows[i].parent == n) return true;
    return false;
}

// Body of row N, run by the engine for that object. It finds or creates the object, copies status
// and appearance when they are due, then sets the engine's per-object globals on every call. The
// row number is a template argument because a body_fn receives nothing but the page pointer.
template <int N>
void body_row(void** page)
{
    const row& r = g_rows[N];
    bool full = false;
    if (N == 0) {
        // Wiping the storage also nulls the child slots, so the children's Bodies create their
        // objects anew. Their pool entries are cleared at that moment, not here.
        if (*page == nullptr) {
            g_form_storage = test_form{};
            *page = &g_form_storage;
            page_reset = 1;
            full = true;
        }
        me = &static_cast<test_form*>(*page)->head.Body;
    } else {
        // A reference, so that assigning it below stores the new object in the form and later
        // passes find it there.
        OBJ*& slot = static_cast<test_form*>(*page)->obj[N];
        if (slot == nullptr) {
            g_pool[N] = OBJ{};
            slot = &g_pool[N];
            page_reset = 1;
            full = true;
        }
        me = slot;
    }
    // A new object, a page reset or a clone gets status and appearance. page_init alone restores
    // the status and leaves the appearance as it is, including what a hook has changed, such as
    // the font colour set by recolour_label.
    if (full || page_reset || __clone) {
        write_default_status(r);
        full = true;
    } else if (page_init) {
        write_default_status(r);
    }
    if (full) {
        // A leaf gets no Fork, because its Fork would walk the rows and register nothing.
        me->fork = has_children(N) ? fork_rows<N> : nullptr;
        me->width = r.width;
        me->height = r.height;
        me->color = r.color;
        me->bordercolor = r.bordercolor;
        me->fontcolor = r.fontcolor;
        me->rgb_color = r.rgb_color;
        me->rgb_bordercolor = r.rgb_bordercolor;
        me->rgb_fontcolor = r.rgb_fontcolor;
        me->align = r.align;
        me->border = r.border;
        me->frequency = r.frequency;
        fix_object();
    }
    // From here on the values go into globals that the widgets share, not into the object. They
    // must be written on every call, nulls and zeros included, or a widget would work with the
    // hooks, font or image of the one before it.
    _onentry = r.onentry;
    _onmousedown = r.onmousedown;
    _ondraw = r.ondraw;
    _fontn = r.fontn;
    _fontx = r.fontx;
    _fonty = r.fonty;
    _fontpnt = r.fontpnt;
    _bitmap = r.bitmap;
    _bitmap_x = r.bitmap_x;
    _bitmap_y = r.bitmap_y;
    _numglyphs = r.glyphs;
    _scala = r.scala;
    _bitmap_ram = r.ram;
    _bitmap_file = 0;
    // The page's own object is recorded as the form's Form and as me1, after me has been pointed
    // at it above.
    if (N == 0) {
        g_form_storage.head.Form = me;
        me1 = me;
    }
}

// Turns the row numbers 0 to ROWS_MAX - 1 into an array of function pointers, one body_row
// instance per number, because a run-time row number cannot be used as a template argument.
template <std::size_t... I>
constexpr std::array<body_fn, sizeof...(I)> make_bodies(std::index_sequence<I...>)
{
    return {body_row<static_cast<int>(I)>...};
}
constexpr auto g_bodies = make_bodies(std::make_index_sequence<ROWS_MAX>{});

// Fork of row N: registers its direct children in ascending row order. Grandchildren are skipped
// here and registered by the Fork of their own parent, so positions in a row are relative to that
// parent.
template <int N>
void fork_rows(void** page)
{
    if (*page == nullptr) return;
    for (int i = 1; i < g_row_count; ++i) {
        const row& r = g_rows[i];
        if (r.parent != N) continue;
        object(r.type, page, g_bodies[i], r.left, r.top, r.var ? r.var : g_dummy, r.vartype, r.tag, r.flags, r.caption);
    }
}

// Entry point of the test page. It passes the address of g_form, which body_row<0> fills on the
// first pass.
void form_test()
{
    object(TPage, &g_form, g_bodies[0], 0, 0, &Null, NONE, 1, 0, "PAGE");
}

// --- Colours as the canvas shows them ------------------------------------------------------

constexpr int PAGE_INDEX = 146;  // grey page background, as the main page's buttons
constexpr uint32_t PAGE = palette_rgb(PAGE_INDEX);
// The outer top line of a button is drawn in LIGHT while it is raised and in DARK while it is
// sunken, so one pixel of that line tells the tests which state is shown.
constexpr uint32_t LIGHT = palette_rgb(BEVEL_LIGHT);
constexpr uint32_t DARK = palette_rgb(BEVEL_DARK);
constexpr int RED_INDEX = 224;
constexpr uint32_t RED = palette_rgb(RED_INDEX);
constexpr int BLUE_INDEX = 3;
constexpr uint32_t BLUE = palette_rgb(BLUE_INDEX);
constexpr int GREEN_INDEX = 28;
constexpr uint32_t GREEN = palette_rgb(GREEN_INDEX);
// The ink of the marks in check and radio boxes. Their captions also use the default font colour
// 0, so marks are counted within the box alone.
constexpr uint32_t BLACK = 0;
constexpr int WHITE_INDEX = 255;
constexpr uint32_t WHITE = palette_rgb(WHITE_INDEX);

// Row 0 of each test page: a plain background over the whole design area, without a bevel, so that
// a pixel differing from PAGE belongs to something else. Its type stays null because form_test
// names TPage itself.
row root_row()
{
    row r;
    r.width = DESIGN_WIDTH;
    r.height = DESIGN_HEIGHT;
    r.color = PAGE_INDEX;
    r.align = BEVEL_STYLE_NONE;
    r.caption = "PAGE";
    return r;
}

// --- The fixture: a canvas of the design size, the page started, touches by hand ------------

class WidgetPage : public testing::Test {
protected:
    void SetUp() override
    {
        g_row_count = 0;
        g_form = nullptr;
        std::memset(g_dummy, 0, sizeof g_dummy);
        // The page must be row 0, so it is added before the test adds anything; the test's first
        // widget is then row 1.
        add(root_row());
        DEFAULT[0] = DEFAULOLD[0] = 0;
        for (auto& d : DEFA) d[0] = 0;
    }
    void TearDown() override
    {
        me = nullptr;
        caption_object_source = nullptr;
        // Emptied so that tests which bring their own fonts, or expect none, do not depend on what
        // an earlier test loaded.
        ttf_cache_clear();
    }

    // Copies the row and returns its number, which is also the index for obj() and the value to
    // store in a child's parent. Rows must be complete before start(), since the appearance is
    // copied when the objects are created.
    int add(const row& r)
    {
        g_rows[g_row_count] = r;
        return g_row_count++;
    }
    // Valid after start(), when the form and its objects exist. Row 0 has no entry here because
    // the page object is kept in the form's head.
    OBJ* obj(int n) const { return static_cast<test_form*>(g_form)->obj[n]; }

    // Runs the page's initial pass and the pass that draws it.
    void start()
    {
        gui.start(form_test);
        passes(2);
    }
    void pass() { gui.pass(); }
    void passes(int n) { gui.pass(n); }
    void press(int x, int y) { gui.press(x, y); }
    void release() { gui.release(); }
    // One whole touch: pressed for one pass, released, then the engine settles.
    void tap(int x, int y)
    {
        press(x, y);
        pass();
        release();
        // A released push button needs two passes, one to clear its byte and one to be drawn
        // raised again; the third leaves room for what depends on it.
        passes(3);
    }

    uint32_t at(int x, int y) const { return gui.pixel(x, y); }
    // Pixels of colour c inside the rectangle.
    int count(int x0, int y0, int w, int h, uint32_t c) const
    {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) n += at(x, y) == c;
        return n;
    }
    // Bounding box (x0, y0, x1, y1) of the pixels in the rectangle that are not c.
    std::array<int, 4> box_not(int x0, int y0, int w, int h, uint32_t c) const
    {
        // Coordinates start at 0, so -1 in the first element can only mean that no differing pixel
        // was found. Tests use this to assert that an area is untouched. The bounds are inclusive.
        std::array<int, 4> b{-1, -1, -1, -1};
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                if (at(x, y) != c) {
                    // The first differing pixel sets all four bounds. The left bound still has to
                    // be lowered afterwards, because a lower row may begin further to the left.
                    if (b[0] < 0) b = {x, y, x, y};
                    b[0] = std::min(b[0], x);
                    b[1] = std::min(b[1], y);
                    b[2] = std::max(b[2], x);
                    b[3] = std::max(b[3], y);
                }
        return b;
    }

public:
    // Public because the free functions strip_mismatches and blended read the canvas through it.
    gui_test::gui_fixture gui;
};

// A button of 80 x 24 bound to a byte. With flags 0 it is a push button, whose byte is 1 while it
// is held; with flags 1 it is a selector, which stores its tag in the byte. A null var is replaced
// by the dummy.
row button_row(int16_t x, int16_t y, void* var, int tag, uint8_t flags, const char* caption)
{
    row r;
    r.type = TButton;
    r.left = x;
    r.top = y;
    r.width = 80;
    r.height = 24;
    r.caption = caption;
    r.var = var;
    r.vartype = Byte;
    r.tag = tag;
    r.flags = flags;
    r.color = PAGE_INDEX;
    r.align = 3;
    return r;
}

// Writes an uncompressed 24-bit BMP filled with one colour. BMP stores the rows bottom-up for a
// positive height, which makes no difference here since the pixels are alike.
void write_bmp24(const std::string& path, int w, int h, uint32_t rgb)
{
    // BMP rows are padded to a multiple of 4 bytes: a width of 10 gives 30 bytes of pixels and a
    // row of 32, so a 10 x 6 image takes 54 + 32 * 6 = 246 bytes.
    const int row_bytes = (w * 3 + 3) & ~3;
    const int size = 54 + row_bytes * h;
    std::vector<unsigned char> v(static_cast<size_t>(size), 0);
    // Header numbers are little-endian, so the lowest byte goes first, whatever the byte order of
    // the machine.
    auto put32 = [&](int at, uint32_t x) {
        for (int i = 0; i < 4; ++i) v[static_cast<size_t>(at + i)] = static_cast<unsigned char>(x >> (8 * i));
    };
    v[0] = 'B';
    v[1] = 'M';
    put32(2, static_cast<uint32_t>(size));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(h));
    v[26] = 1;
    v[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Pixels are stored blue, green, red. 0xC00000 therefore becomes the bytes 00 00 C0.
            unsigned char* p = &v[static_cast<size_t>(54 + y * row_bytes + 3 * x)];
            p[0] = rgb & 255;
            p[1] = (rgb >> 8) & 255;
            p[2] = (rgb >> 16) & 255;
        }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(v.data()), size);
}

// --- Push and selector buttons -------------------------------------------------------------

signed char g_push;

// Follows the byte and the bevel separately, pass by pass, since they do not change together: the
// byte turns 1 in the second pass and the bevel follows in the third. The release shows the same
// lag of one pass.
TEST_F(WidgetPage, PushButtonIsOneWhileHeldFromItsSecondPass)
{
    g_push = 0;
    add(button_row(100, 100, &g_push, 1, 0, "GO"));
    start();
    ASSERT_EQ(at(110, 98), LIGHT) << "pixel (110, 98), the outer top line: raised before the touch";

    press(140, 112);
    std::vector<int> seen;
    std::vector<bool> sunken;
    for (int i = 0; i < 5; ++i) {
        pass();
        seen.push_back(g_push);
        sunken.push_back(at(110, 98) == DARK);
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 1, 1, 1})) << "0 in the pass of the press, then 1 while held";
    EXPECT_EQ(sunken, (std::vector<bool>{false, false, true, true, true}))
        << "pixel (110, 98), the outer top line, turns palette 73 (sunken) one pass after the byte";

    release();
    pass();
    EXPECT_EQ(g_push, 0) << "0 again in the pass after the release";
    EXPECT_EQ(at(110, 98), DARK) << "pixel (110, 98): still sunken in that pass";
    pass();
    EXPECT_EQ(at(110, 98), LIGHT) << "pixel (110, 98): raised (palette 255) one pass later";
}

signed char g_tab;

// Three selector buttons and three panels share g_tab, and tag t links button t to panel t. A
// touch writes the tag into the byte, and switch_page, run as each panel's onentry, shows the
// panel whose tag matches and hides the others.
TEST_F(WidgetPage, SelectorButtonsChooseOneValueAndTheirPanelIsShown)
{
    g_tab = 1;
    const uint8_t colours[3] = {RED_INDEX, GREEN_INDEX, BLUE_INDEX};
    int panels[3];
    for (int t = 1; t <= 3; ++t) add(button_row(static_cast<int16_t>(10 + 90 * (t - 1)), 10, &g_tab, t, 1, "TAB"));
    for (int t = 1; t <= 3; ++t) {
        row p;
        p.type = TPanel;
        p.left = 10;
        p.top = 50;
        p.width = 300;
        p.height = 200;
        p.caption = "tab page";
        p.var = &g_tab;
        p.vartype = Byte;
        p.tag = t;
        p.color = colours[t - 1];
        p.align = BEVEL_STYLE_NONE;
        // The panels start hidden, so the one on show got there through switch_page and not
        // through its row.
        p.visible = 0;
        p.onentry = switch_page;
        panels[t - 1] = add(p);
    }
    start();
    passes(2);
    EXPECT_EQ(at(160, 150), RED) << "pixel (160, 150): the first tab's panel, red, is shown";
    EXPECT_EQ(at(20, 8), DARK) << "pixel (20, 8): the selected tab button is sunken";

    // The third button starts at 10 + 90 * 2 = 190 and covers x 190..269, so the touch lands in
    // its middle, at 230.
    tap(10 + 180 + 40, 22);  // the third button
    EXPECT_EQ(g_tab, 3) << "the byte holds the touched button's tag";
    passes(2);
    EXPECT_EQ(*obj(panels[0])->visible, 0);
    EXPECT_EQ(*obj(panels[1])->visible, 0);
    EXPECT_EQ(*obj(panels[2])->visible, 1);
    EXPECT_EQ(at(160, 150), BLUE) << "pixel (160, 150): the third tab's panel, blue";
    EXPECT_EQ(count(10, 50, 300, 200, RED), 0) << "no pixel of the first tab is left";
    EXPECT_EQ(at(200, 8), DARK) << "pixel (200, 8): the third button sunken";
    EXPECT_EQ(at(20, 8), LIGHT) << "pixel (20, 8): the first button raised again";
}

// A dialog run from a button's onmousedown: its label's value changes in every pass and it has
// an ondraw hook, so that whatever the dialog leaves in the engine's per-object state would
// make a widget that carried on after the dialog draw and call that hook.
int g_dlg_passes, g_dlg_late_draws;
signed char g_dlg_counter;
// Set once Gopage has returned. It separates the draws that belong to the running dialog from
// those that come too late.
bool g_dialog_over;
std::thread g_releaser;

// Ends the dialog in its third pass. The touch that opened it is still down at that point, hence
// the release from another thread. That thread has to be joined before the test ends, because
// destroying or reassigning a joinable std::thread terminates the program.
void dlg_onentry()
{
    if (++g_dlg_passes == 3) {
        page_end = 1;
        g_releaser = gui_test::gui_fixture::release_after(30);  // the page end waits for it
    }
}
// Changes the label's bound value on each entry, so the label has a reason to be drawn whenever
// the dialog stops.
void dlg_tick_onentry()
{
    ++g_dlg_counter;
}
// Draws while the dialog runs are expected and not counted; one after its end means that an outer
// widget carried on with the dialog's hook.
void dlg_tick_ondraw()
{
    if (g_dialog_over) ++g_dlg_late_draws;
}

}  // namespace

// The dialog's table (its Body and Fork are the program's kind of globals).
// clang-format off
#define WDLG_OBJECTS(ROOT, ROW, COMP) \
/*    name  kind    in    left top width height caption variable        kind  tag fill border text font     flags state  align dec digits border freq image     hooks */ \
ROOT( page, TPage,  none, 0,   0,  640,  480,   "DLG",  &Null,          NONE, 1,  4,   0,     0,   NO_FONT, 0,    SHOWN, 0,    0,  0,     0,     0,   NO_IMAGE, HOOKS(.onentry = dlg_onentry)) \
ROW(  tick, TLabel, page, 10,  10, 100,  20,    "tick", &g_dlg_counter, Byte, 3,  4,   0,     0,   NO_FONT, 0,    SHOWN, 0,    0,  0,     0,     0,   NO_IMAGE, HOOKS(.onentry = dlg_tick_onentry, .ondraw = dlg_tick_ondraw))
// clang-format on
struct wdlg_Struct {
    OBJ Body;
    OBJ* Form;
    QUESMAR_PAGE_SLOTS(WDLG_OBJECTS)
};
wdlg_Struct* wdlg;
// Expands the table into the page's functions, among them form_wdlg, which run_dialog hands to
// Gopage.
QUESMAR_PAGE(wdlg, wdlg_Struct, WDLG_OBJECTS)

namespace {

// Called as onmousedown, so the dialog's passes run nested inside one pass of the outer page.
// Gopage comes back when the dialog has ended, and just then is the flag set.
void run_dialog()
{
    Gopage(form_wdlg);
    g_dialog_over = true;
}

// The button is a selector with tag 2 on a byte holding 1, so a write-back by the interrupted pass
// would be visible as 2. The value must stay 1 until the outer page runs again and handles the
// release.
TEST_F(WidgetPage, ButtonWhoseHandlerRanADialogStopsThere)
{
    g_dlg_passes = g_dlg_late_draws = 0;
    g_dialog_over = false;
    g_tab = 1;
    row b = button_row(100, 100, &g_tab, 2, 1, "SAVE");
    b.onmousedown = run_dialog;
    add(b);
    start();
    press(140, 112);
    // This single outer pass contains the whole dialog, from opening to page end.
    pass();
    if (g_releaser.joinable()) g_releaser.join();
    EXPECT_TRUE(g_dialog_over) << "the dialog ran and ended";
    EXPECT_EQ(g_dlg_late_draws, 0) << "no hook of the dialog was called by the button afterwards";
    EXPECT_EQ(g_tab, 1) << "the outer pass stopped: nothing was written back";
    passes(2);
    EXPECT_EQ(g_tab, 2) << "the outer page goes on: the release of that touch selects";
    EXPECT_EQ(at(110, 98), DARK) << "pixel (110, 98): the button drawn sunken (palette 73) by the outer page";
}

// --- Check boxes and radio boxes ------------------------------------------------------------

signed char g_check, g_radio;

// A box of 20 x 20 on white. With flags 0 it toggles its byte; with flags 1 it is a radio box,
// which stores its tag and shows its mark while the byte equals that tag.
row check_row(int16_t x, int16_t y, void* var, int tag, uint8_t flags)
{
    row r;
    r.type = TCheckbox;
    r.left = x;
    r.top = y;
    r.width = 20;
    r.height = 20;
    r.caption = "slow";
    r.var = var;
    r.vartype = Byte;
    r.tag = tag;
    r.flags = flags;
    r.color = WHITE_INDEX;
    return r;
}

// Samples the byte after each of four held passes, so a box that toggled on every pass would read
// 1, 0, 1, 0 instead of staying at 1.
TEST_F(WidgetPage, CheckBoxTogglesOncePerPressHoweverLongItIsHeld)
{
    g_check = 0;
    add(check_row(200, 200, &g_check, 1, 0));
    start();
    EXPECT_EQ(count(200, 200, 20, 20, BLACK), 0) << "no mark in the box while clear";

    press(210, 210);
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        pass();
        seen.push_back(g_check);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 1, 1, 1})) << "toggled by the press, not again while held";
    release();
    passes(3);
    EXPECT_GT(count(200, 200, 20, 20, BLACK), 5) << "an X (palette 0, black) is drawn in the box";
    EXPECT_EQ(at(195, 195), PAGE) << "pixel (195, 195) outside the box is left alone";

    tap(210, 210);
    EXPECT_EQ(g_check, 0) << "the second press clears it";
    EXPECT_EQ(count(200, 200, 20, 20, BLACK), 0) << "the mark is gone";
}

TEST_F(WidgetPage, CheckBoxIsTouchableFivePixelsBeyondItsBorderMargin)
{
    g_check = 0;
    add(check_row(200, 200, &g_check, 1, 0));
    start();
    // Box 200..219 (20 wide); the hit rectangle adds 5 and the engine's border margin 2.
    tap(219 + 5 + 2, 210);
    // A hit toggles the byte, so the expected values are 1 after the first tap, 0 after the second
    // and still 0 after the third, which misses.
    EXPECT_EQ(g_check, 1) << "x = 226 still hits";
    tap(200 - 7, 200 - 7);
    EXPECT_EQ(g_check, 0) << "(193, 193) still hits";
    tap(219 + 5 + 2 + 2, 210);
    EXPECT_EQ(g_check, 0) << "x = 228 is outside";
}

// Both boxes share one byte, with tags 1 and 2. The second tap on the same box tells a radio box
// from a check box, which would have changed its value.
TEST_F(WidgetPage, RadioBoxesBoundToOneByteChooseOneValue)
{
    g_radio = 1;
    add(check_row(100, 300, &g_radio, 1, 1));
    add(check_row(100, 340, &g_radio, 2, 1));
    start();
    EXPECT_GT(count(100, 300, 20, 20, BLACK), 5) << "the first box is marked";
    EXPECT_EQ(count(100, 340, 20, 20, BLACK), 0);
    tap(110, 350);
    EXPECT_EQ(g_radio, 2);
    passes(2);
    EXPECT_EQ(count(100, 300, 20, 20, BLACK), 0) << "the first box's mark is cleared";
    EXPECT_GT(count(100, 340, 20, 20, BLACK), 5) << "the second box is marked";
    tap(110, 350);
    EXPECT_EQ(g_radio, 2) << "touching the chosen box again keeps the value";
}

// --- Disabled objects ------------------------------------------------------------------------

int g_panel_downs;
void count_panel_down()
{
    ++g_panel_downs;
}

// The button lies inside the panel, at 50 + 60 = 110 on the screen. The touch is held for three
// passes and the panel's count must still be exactly 1, so the press is passed on once and not
// repeated while held.
TEST_F(WidgetPage, DisabledButtonPassesTheTouchToThePanelUnderIt)
{
    g_push = 0;
    g_panel_downs = 0;
    row p;
    p.type = TPanel;
    p.left = 50;
    p.top = 50;
    p.width = 300;
    p.height = 200;
    p.color = GREEN_INDEX;
    p.onmousedown = count_panel_down;
    add(p);
    row b = button_row(60, 60, &g_push, 1, 0, "OFF");
    // The panel was the first row added after the page, so its row number is 1.
    b.parent = 1;
    b.enabled = 0;
    add(b);
    start();
    press(100, 120);  // inside the button (screen 110..189, 110..133)
    passes(3);
    release();
    passes(2);
    EXPECT_EQ(g_panel_downs, 1) << "the panel under the disabled button got the press";
    EXPECT_EQ(g_push, 0) << "the disabled button did not react";
}

// --- Labels ------------------------------------------------------------------------------------

signed char g_value;
int g_label_draws;
void count_label_draw()
{
    ++g_label_draws;
}

// For a label the tag chooses the alignment: 1 is right, 2 is centred, and 3 or another value is
// left. The background stays transparent and the ink is red, so counting RED counts text.
row label_row(int16_t x, int16_t y, int16_t w, int16_t h, int tag, const char* caption)
{
    row r;
    r.type = TLabel;
    r.left = x;
    r.top = y;
    r.width = w;
    r.height = h;
    r.caption = caption;
    r.tag = tag;
    r.fontcolor = RED_INDEX;
    return r;
}

TEST_F(WidgetPage, LabelIsRedrawnWhenItsBoundValueChanges)
{
    g_value = 0;
    g_label_draws = 0;
    row l = label_row(300, 300, 80, 20, 3, "value");
    l.var = &g_value;
    l.vartype = Byte;
    l.ondraw = count_label_draw;
    add(l);
    start();
    EXPECT_GT(count(300, 300, 80, 20, RED), 0) << "the caption is drawn in palette 224 (red)";
    passes(3);
    // Once nothing changes the draw count must stand still; this value is the reference for both
    // the idle passes and the later change.
    const int settled = g_label_draws;
    passes(5);
    EXPECT_EQ(g_label_draws, settled) << "nothing changed: the label is not drawn";
    // Blanks the canvas behind the engine's back. The caption can reappear only by being drawn
    // again, so red pixels afterwards prove a real redraw and not leftover ink.
    v_color(0, 0);
    v_cls();  // any redraw shows again
    g_value = 5;
    passes(2);
    EXPECT_GT(g_label_draws, settled) << "drawn after its value changed";
    EXPECT_GT(count(300, 300, 80, 20, RED), 0) << "the caption is on the canvas again";
}

struct align_case {
    int16_t width;
    int tag;
    int first, last;  // columns the two 8-pixel characters occupy
    const char* what;
};

TEST_F(WidgetPage, LabelTextIsPlacedByItsTag)
{
    // "MM" is 16 columns wide and the labels start at x = 100. Right-aligned in 40 the offset is 2
    // * ((40 - 16) / 2) = 24, giving 124..139; in 41 the half of 25 is cut to 12, so it is 24
    // again. Centred in 40 the offset is 12. With width 0 the offsets turn negative: -16 on the
    // right and -8 centred.
    const align_case cases[] = {
        {0, 1, 84, 99, "width 0, right: the text ends at its left"},
        {0, 2, 92, 107, "width 0, centred on its left"},
        {40, 1, 124, 139, "right: ends at the right edge"},
        {41, 1, 124, 139, "right, odd room: twice the integer half (not 125)"},
        {40, 2, 112, 127, "centred"},
        {40, 3, 100, 115, "left"},
        {40, 0, 100, 115, "other tags: left"},
    };
    int n = 0;
    for (const align_case& c : cases)
        add(label_row(100, static_cast<int16_t>(20 + 20 * n++), c.width, 10, c.tag, "MM"));
    start();
    // The glyphs' ink within their cells, from a left-aligned label whose cells start at 100.
    const auto ref = box_not(60, 20 + 20 * 5 - 5, 120, 20, PAGE);
    ASSERT_GE(ref[0], 100);
    // Blank columns inside the character cells, to the left of the first ink and to the right of
    // the last. If the reference ink spanned 101..114, both would be 1, and a label with cells
    // 124..139 would have to show ink at 125..138.
    const int ink_left = ref[0] - 100, ink_right = 115 - ref[2];
    n = 0;
    for (const align_case& c : cases) {
        const int y = 20 + 20 * n++;
        const auto b = box_not(60, y - 5, 120, 20, PAGE);
        EXPECT_EQ(b[0], c.first + ink_left) << c.what << ": first ink column";
        EXPECT_EQ(b[2], c.last - ink_right) << c.what << ": last ink column";
    }
}

bool g_recolour;
// Changes the object directly on entry, without going through its row, so the engine has to notice
// the new colour by itself.
void recolour_label()
{
    if (g_recolour) me->fontcolor = BLUE_INDEX;
}

// The text is right-aligned at 284..299 while the box covers 100..149, so the two never overlap.
// The box is drawn again only if the label asks for its whole area and not just for the part under
// its text.
TEST_F(WidgetPage, AlignedLabelAsksForTheRepaintOfItsOwnArea)
{
    g_recolour = false;
    row l = label_row(100, 100, 200, 20, 1, "MM");  // the text sits at 284..299
    l.onentry = recolour_label;
    l.frequency = 1;  // drawn in every pass, so also in the pass its appearance changes
    add(l);
    row box;
    box.type = gui_test::TBox;
    box.left = 100;
    box.top = 100;
    box.width = 50;
    box.height = 20;
    box.color = GREEN_INDEX;
    // draws is indexed by object number, which is the row number plus one: the page is 1, the
    // label 2 and this box 3.
    const int n = add(box) + 1;  // object numbers start at the page's 1
    start();
    passes(2);
    const int before = gui_test::draws[n];
    g_recolour = true;  // the label's appearance changes: its area repaints a pass later
    passes(2);
    EXPECT_GT(gui_test::draws[n], before) << "the box on the label's left part (100..149) is repainted";
}

TEST_F(WidgetPage, LabelCaptionNamingAFileIsNotMeasuredAsAnImage)
{
    char here[512];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    test::TempDir dir;
    // Makes the caption "box.bmp" name a file that exists in the working directory. If the label
    // took its size from the 60 x 40 image, its blue background would reach y = 139 instead of
    // ending with the text.
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    write_bmp24("box.bmp", 60, 40, 0x00C000);
    row l = label_row(100, 100, 200, 20, 3, "box.bmp");
    l.color = BLUE_INDEX;
    add(l);
    start();
    // Restored before the checks, so that a failing one cannot leave later tests in a temporary
    // directory.
    ASSERT_EQ(chdir(here), 0);
    EXPECT_GT(count(100, 100, 60, 20, BLUE), 0) << "the glyph cells' background, palette 3";
    EXPECT_EQ(at(150, 125), PAGE) << "pixel (150, 125): no 60 x 40 background below the text";
}

int tt_calls;
void caption_in_truetype()
{
    ++tt_calls;
    TTF();
}

// The two renderers map palette index 224 to different reds: TrueType uses the coarse ToRGB value
// and the bitmap font the exact palette colour. The ink on the canvas therefore shows which of
// them drew the caption.
TEST_F(WidgetPage, LabelWhoseHookDrewItsCaptionInTrueTypeDoesNotOverdrawIt)
{
    font_dir fonts;
    stderr_capture err;
    tt_calls = 0;
    row l = label_row(100, 100, 200, 30, 3, "Caption");
    l.ondraw = caption_in_truetype;
    const int n = add(l);
    start();
    ASSERT_GT(tt_calls, 0);
    EXPECT_GT(count(90, 90, 220, 50, static_cast<uint32_t>(ToRGB(RED_INDEX))), 5) << "TrueType ink 0xE00000";
    EXPECT_EQ(count(90, 90, 220, 50, RED), 0) << "no bitmap-font ink (palette 224) over it";
    EXPECT_EQ(*obj(n)->visible, 0) << "TTF() hid the object";
}

TEST_F(WidgetPage, LabelOutlinesItsTextInTheBorderColour)
{
    row l = label_row(300, 300, 80, 20, 3, "OUT");
    l.fontx = 2;
    l.fonty = 2;
    l.fontn = 1;
    l.bordercolor = BLUE_INDEX;
    add(l);
    start();
    EXPECT_GT(count(290, 290, 100, 40, RED), 0) << "ink palette 224";
    EXPECT_GT(count(290, 290, 100, 40, BLUE), 0) << "outline palette 3";
}

// --- Labels kept inside their area ----------------------------------------------------------------

// "RLC bridge" and the 40 blanks of its caption-table entry: much wider than the labels below.
constexpr const char* PADDED_TITLE = "RLC bridge                                        ";

row green_panel(int16_t x, int16_t y, int16_t w, int16_t h)
{
    row p;
    p.type = TPanel;
    p.left = x;
    p.top = y;
    p.width = w;
    p.height = h;
    p.color = GREEN_INDEX;
    p.align = BEVEL_STYLE_NONE;
    p.caption = "panel";
    return p;
}

// A label of height 50 with the padded title in the large custom font. Its position is relative to
// the parent, and the tests place it at y = -4, so it starts above its panel.
row title_row(int parent, int16_t x, int16_t y, int16_t w, int tag)
{
    row l = label_row(x, y, w, 50, tag, PADDED_TITLE);
    l.parent = parent;
    l.fontn = FONT_CUSTOM;
    l.fontpnt = T_Arial_Unicode_MS_28;
    return l;
}

struct clip_case {
    int tag;
    const char* what;
};

// Three panels 120 rows apart hold the same title under the three alignments. The trailing blanks
// make the caption wider than the label, so plain right alignment or centring would push the
// visible words out on the left.
TEST_F(WidgetPage, PaddedCaptionWiderThanItsLabelStaysInsideIt)
{
    const clip_case cases[] = {{1, "right"}, {2, "centred"}, {3, "left"}};
    int n = 0;
    for (const clip_case& c : cases) {
        const int panel = add(green_panel(100, static_cast<int16_t>(40 + 120 * n++), 600, 60));
        add(title_row(panel, 24, -4, 250, c.tag));
    }
    start();
    n = 0;
    for (const clip_case& c : cases) {
        const int top = 40 + 120 * n++;
        // The label covers x = 124..373 and y = 36..85; its panel 100..699 and 40..99.
        const auto all = box_not(0, top - 30, 99, 110, PAGE);
        // The search covers x 0..98 because a panel's fill begins one pixel left of the panel, at
        // 99.
        EXPECT_EQ(all[0], -1) << c.what << ": nothing left of the panel, first at x = " << all[0];
        const auto inside = box_not(99, top - 1, 601, 61, GREEN);
        ASSERT_GE(inside[0], 0) << c.what << ": the title is drawn";
        EXPECT_GE(inside[0], 124) << c.what << ": the text starts inside the label";
        EXPECT_LE(inside[2], 373) << c.what << ": the blanks never carry it past the label's right edge";
        EXPECT_LE(inside[0], 140) << c.what << ": the visible text fills the label from its left";
    }
}

TEST_F(WidgetPage, TextWiderThanItsLabelStartsAtItsLeftAndEndsAtItsContainer)
{
    // 16 characters of the 12-point font are about 150 pixels: wider than the label (60) and
    // than the room left in the panel (x = 110..249).
    const int panel = add(green_panel(100, 100, 150, 40));
    row l = label_row(10, 10, 60, 21, 1, "1 Ohm to 10 KOhm");
    l.parent = panel;
    l.fontn = FONT_CUSTOM;
    l.fontpnt = T_Arial_Unicode_MS_12;
    add(l);
    // A label of width 0 ends right-aligned text at its left: here left of its panel.
    const int left = add(green_panel(100, 200, 150, 40));
    row z = label_row(5, 10, 0, 10, 1, "MM");
    z.parent = left;
    add(z);
    start();
    const auto b = box_not(99, 99, 151, 41, GREEN);
    ASSERT_GE(b[0], 0) << "the text is drawn";
    // With about 150 columns of text in a label of 60, the right-alignment offset would be near
    // -90 and the text would start at about x = 20, outside the panel. It has to be held at the
    // label's left, 110.
    EXPECT_GE(b[0], 110) << "it starts at the label's left, not 2 x (60 - width) / 2 left of it";
    EXPECT_LE(b[0], 113);
    EXPECT_EQ(box_not(250, 90, 60, 60, PAGE)[0], -1) << "nothing right of the panel";
    // The label sits at x = 105 with width 0, so its 16 columns of text would run from 89 to 104.
    // The panel starts at 100, which leaves the last five columns to be seen.
    EXPECT_GT(count(100, 210, 5, 10, RED), 0) << "width 0: the end of the text, inside the panel";
    EXPECT_EQ(box_not(60, 190, 39, 60, PAGE)[0], -1) << "width 0: nothing left of the panel";
}

// Six labels in a grid, with x at 24, 324 and 624 and y at 170 and 350, mixing widths, alignments,
// fonts and filled backgrounds. With height 0 neither the text nor the blue fill may appear, so
// the whole canvas must stay in the page colour.
TEST_F(WidgetPage, LabelOfNoHeightShowsNothing)
{
    // The main page's prompts "Start Hz", "Punti acquisiti"... are 0 x 0 labels near the left
    // edge: right-aligned, their text would end at their left, on whatever lies there.
    const struct {
        int16_t width;
        int tag;
        int fontn;
        uint8_t color;
    } cases[] = {
        {0, 1, FONT_CUSTOM, COLOR_TRANSPARENT}, {0, 2, FONT_CUSTOM, COLOR_TRANSPARENT},
        {0, 3, FONT_CUSTOM, COLOR_TRANSPARENT}, {0, 1, 0, BLUE_INDEX},
        {80, 3, FONT_CUSTOM, BLUE_INDEX},       {80, 1, 1, COLOR_TRANSPARENT},
    };
    int n = 0;
    for (const auto& c : cases) {
        row l = label_row(static_cast<int16_t>(24 + 300 * (n % 3)), static_cast<int16_t>(170 + 180 * (n / 3)), c.width,
                          0, c.tag, "Punti acquisiti");
        l.fontn = c.fontn;
        if (c.fontn == FONT_CUSTOM) l.fontpnt = T_Arial_Unicode_MS_12;
        l.color = c.color;
        add(l);
        ++n;
    }
    start();
    EXPECT_EQ(box_not(0, 0, DESIGN_WIDTH, DESIGN_HEIGHT, PAGE)[0], -1) << "the page shows only its background";
}

bool g_title_shown;
// Applies the flag on every entry, so a test hides or shows the title by changing g_title_shown
// and running passes.
void show_title()
{
    visible(me, g_title_shown ? 1 : 0);
}

// The title starts at y = 116, above the inner panel at 120, and its text is right-aligned and
// wider than the label. Hiding it repaints the inner panel alone, so ink drawn outside that panel
// would remain; the checks look for it on the page and on the outer panel.
TEST_F(WidgetPage, HiddenTitleLeavesNoPixelOutsideWhatItsContainerRepaints)
{
    // A tab page hidden: its container repaints its own area only. Every pixel the title drew
    // must lie in there, or it stays on the screen.
    g_title_shown = true;
    const int outer = add(green_panel(40, 100, 700, 80));
    row inner = green_panel(24, 20, 500, 48);
    inner.parent = outer;
    // The colour sits in the upper three bytes with a zero low byte: 0x33753C00 shows on the
    // canvas as 0x33753C, the INNER constant below.
    inner.rgb_color = 0x33753C00u;
    const int panel = add(inner);
    row t = title_row(panel, 24, -4, 300, 1);
    t.onentry = show_title;
    add(t);
    start();
    constexpr uint32_t INNER = 0x0033753C;
    ASSERT_GE(box_not(64, 120, 500, 48, INNER)[0], 0) << "the title is drawn in the inner panel";
    g_title_shown = false;
    passes(3);
    EXPECT_EQ(box_not(0, 0, 39, DESIGN_HEIGHT, PAGE)[0], -1) << "nothing left of the outer panel";
    EXPECT_EQ(box_not(39, 99, 24, 81, GREEN)[0], -1)
        << "nothing on the outer panel left of the inner one (its fill starts at 63)";
    EXPECT_EQ(box_not(64, 120, 500, 48, INNER)[0], -1) << "the title is gone with the area repainted";
}

// --- Panels --------------------------------------------------------------------------------------

void paint_red_square()
{
    // x_x and y_y hold the screen position of the object being drawn, so the square lies in the
    // panel's top-left corner.
    v_rectfillc(x_x, y_y, 10, 10, RED_INDEX);
}
void paint_and_ask_background()
{
    paint_red_square();
    // Asks the panel to fill its background as well. Without this a panel with an ondraw hook
    // leaves the area to the hook and draws just its frame.
    _can_paint = 1;
}

// Inside the panel the pixels outside the hook's square must still show the page, although the row
// has a blue background colour. The frame is drawn regardless.
TEST_F(WidgetPage, PanelWithAnOndrawHookKeepsWhatTheHookPaintedInsideItsFrame)
{
    row p;
    p.type = TPanel;
    p.left = 400;
    p.top = 100;
    p.width = 100;
    p.height = 60;
    p.color = BLUE_INDEX;
    p.align = 1;
    p.ondraw = paint_red_square;
    add(p);
    start();
    EXPECT_EQ(at(405, 105), RED) << "pixel (405, 105): the hook's red square";
    EXPECT_EQ(at(450, 130), PAGE) << "pixel (450, 130): no blue background was filled";
    EXPECT_EQ(at(450, 98), LIGHT) << "pixel (450, 98): the raised frame";
}

TEST_F(WidgetPage, PanelFillsItsBackgroundWhenItsHookAsksForIt)
{
    row p;
    p.type = TPanel;
    p.left = 400;
    p.top = 100;
    p.width = 100;
    p.height = 60;
    p.color = BLUE_INDEX;
    p.ondraw = paint_and_ask_background;
    add(p);
    start();
    EXPECT_EQ(at(450, 130), BLUE) << "pixel (450, 130): background palette 3 (blue)";
    EXPECT_EQ(at(399, 99), BLUE) << "pixel (399, 99): the fill starts one pixel up and left";
}

signed char g_panel_var;
int g_panel_draws;
void count_panel_draw()
{
    ++g_panel_draws;
    _can_paint = 1;
}

// The byte holds 7, which differs from both 0 and the panel's tag 1, so a press that stored either
// of them would be noticed.
TEST_F(WidgetPage, PressedPanelWithABoundVariableIsWrittenBackAndRepainted)
{
    g_panel_var = 7;
    g_panel_draws = 0;
    row p;
    p.type = TPanel;
    p.left = 400;
    p.top = 100;
    p.width = 100;
    p.height = 60;
    p.color = BLUE_INDEX;
    p.var = &g_panel_var;
    p.vartype = Byte;
    p.ondraw = count_panel_draw;
    add(p);
    start();
    passes(3);
    const int settled = g_panel_draws;
    tap(450, 130);
    EXPECT_EQ(g_panel_var, 7) << "the value written back is the one it had";
    EXPECT_GT(g_panel_draws, settled) << "the press repainted the panel";
}

// --- Image objects --------------------------------------------------------------------------------

signed char g_frame;
// Start of each decoded strip in FRAMECACHE, written by the engine through the row's ram pointer.
// 0 means not decoded yet, so the tests zero a slot before use and then check that it has changed.
unsigned long g_rlc_slot, g_aaaa_slot;

// frames is the number of equal frames lying side by side in the image, and bx and by are the size
// of one frame. slot receives the image's place in the cache.
row bitmap_row(int16_t x, int16_t y, int16_t w, int16_t h, const void* image, int bx, int by, int frames,
               unsigned long* slot)
{
    row r;
    r.type = TBitmap;
    r.left = x;
    r.top = y;
    r.width = w;
    r.height = h;
    r.caption = "bitmap";
    r.bitmap = image;
    r.bitmap_x = bx;
    r.bitmap_y = by;
    r.glyphs = frames;
    r.ram = slot;
    r.align = BEVEL_STYLE_NONE;
    return r;
}

// Pixels of frame f of a cached strip that differ from what the canvas shows at (x, y).
int strip_mismatches(const WidgetPage& p, unsigned long slot, int frame_w, int frames, int f, int x, int y, int h,
                     int* compared)
{
    int bad = 0;
    *compared = 0;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < frame_w; ++i) {
            // The strip is stored in rows as wide as all its frames together. For frame 2 of 3,
            // each 120 wide, the pixel at row 1 and column 5 lies at slot + 360 + 240 + 5 = slot +
            // 605.
            const uint32_t c = FRAMECACHE[slot + static_cast<unsigned long>(j) * frame_w * frames +
                                          static_cast<unsigned long>(f) * frame_w + i];
            if (c == COLOR_TRANSPARENT) continue;  // keyed: the background shows
            ++*compared;
            bad += (c & 0xFFFFFF) != p.gui.pixel(x + i, y + j);
        }
    return bad;
}

// Starts with a byte beyond the last frame, which must show frame 2 of 0..2, then changes it to 0.
// The count of compared pixels guards against a strip that is almost all transparent, which would
// match anything.
TEST_F(WidgetPage, ImageStripShowsTheFrameOfItsBoundByteClampedToTheLast)
{
    g_frame = 7;
    g_rlc_slot = 0;
    row b = bitmap_row(50, 50, 120, 120, RLC1_ICO, 120, 120, 3, &g_rlc_slot);
    b.var = &g_frame;
    b.vartype = Byte;
    const int n = add(b);
    start();
    ASSERT_NE(g_rlc_slot, 0u) << "the strip was decoded into the cache";
    EXPECT_EQ(obj(n)->glyph, 2) << "a byte of 7 shows the last of 3 frames";
    int compared = 0;
    EXPECT_EQ(strip_mismatches(*this, g_rlc_slot, 120, 3, 2, 50, 50, 120, &compared), 0) << "frame 2 at (50, 50)";
    EXPECT_GT(compared, 1000);
    EXPECT_GT(strip_mismatches(*this, g_rlc_slot, 120, 3, 0, 50, 50, 120, &compared), 100)
        << "the frames differ, so the comparison tells them apart";

    g_frame = 0;
    passes(3);
    EXPECT_EQ(strip_mismatches(*this, g_rlc_slot, 120, 3, 0, 50, 50, 120, &compared), 0)
        << "a new byte shows its frame";
}

// scala is in 256ths: 324 * 177 / 256 gives 224 columns and 225 * 177 / 256 gives 155 rows. The
// white background sets the image off, and the edges have a few columns of tolerance because white
// pixels of the image itself are not found.
TEST_F(WidgetPage, ScaledImageFillsItsObject)
{
    g_aaaa_slot = 0;
    row b = bitmap_row(300, 100, 224, 156, AAAA_ICO, 324, 225, 1, &g_aaaa_slot);
    b.scala = 177;  // 324 × 225 shown as 224 × 155
    b.color = WHITE_INDEX;
    add(b);
    start();
    ASSERT_NE(g_aaaa_slot, 0u);
    EXPECT_EQ(at(300 + 224, 150), PAGE) << "pixel (524, 150): nothing right of the object";
    EXPECT_EQ(at(400, 100 + 157), PAGE) << "pixel (400, 257): nothing below it";
    const auto box = box_not(300, 100, 224, 156, WHITE);
    EXPECT_LE(box[0], 302) << "the image reaches the left edge";
    EXPECT_GE(box[2], 300 + 221) << "and the right one: 324 × 177 / 256 = 224 columns";
}

unsigned long g_first_slot, g_second_slot;

// A frame count of 0 must reserve room for one whole frame, or the second image would be decoded
// over the first. Comparing both with the canvas after more passes shows that neither has lost its
// pixels.
TEST_F(WidgetPage, ImagesWithoutAFrameCountKeepTheirOwnCacheRoom)
{
    g_first_slot = g_second_slot = 0;
    add(bitmap_row(50, 50, 122, 76, CCC_ICO, 122, 76, 0, &g_first_slot));
    add(bitmap_row(300, 50, 54, 56, PANELS_ICO, 54, 56, 0, &g_second_slot));
    start();
    ASSERT_NE(g_first_slot, 0u);
    ASSERT_NE(g_second_slot, g_first_slot) << "the second image got a slot of its own";
    passes(3);
    int compared = 0;
    EXPECT_EQ(strip_mismatches(*this, g_first_slot, 122, 1, 0, 50, 50, 76, &compared), 0)
        << "the first image at (50, 50) is still its own";
    EXPECT_GT(compared, 1000);
    EXPECT_EQ(strip_mismatches(*this, g_second_slot, 54, 1, 0, 300, 50, 56, &compared), 0);
}

// The object has 90 rows and the image 56. The second image puts other pixels into the cache,
// which could show up if drawing ran on past the end of the first; the remaining 34 rows must keep
// the page colour.
TEST_F(WidgetPage, ImageObjectTallerThanItsImageShowsNoRowsBeyondIt)
{
    g_first_slot = g_second_slot = 0;
    add(bitmap_row(50, 50, 54, 90, PANELS_ICO, 54, 56, 1, &g_first_slot));  // 34 rows more than the image
    add(bitmap_row(300, 50, 122, 76, CCC_ICO, 122, 76, 1, &g_second_slot));
    start();
    EXPECT_EQ(count(50, 50 + 56, 54, 34, PAGE), 54 * 34) << "rows 106..139 under the image keep the page colour";
    EXPECT_LT(count(50, 50, 54, 56, PAGE), 54 * 56) << "the image itself is drawn";
}

TEST_F(WidgetPage, ImageObjectWithoutImageDrawsItsBackgroundAndFrame)
{
    row b = bitmap_row(300, 100, 40, 30, nullptr, 0, 0, 0, nullptr);
    b.color = GREEN_INDEX;
    b.border = 2;
    b.align = 4;
    b.bordercolor = RED_INDEX;
    add(b);
    start();
    // With border 2 the background reaches two pixels beyond the object, to x = 298, and the
    // outline lies one further out, at 297.
    EXPECT_EQ(at(320, 115), GREEN) << "pixel (320, 115): background palette 28";
    EXPECT_EQ(at(298, 115), GREEN) << "pixel (298, 115): the background covers the border";
    EXPECT_EQ(at(297, 115), RED) << "pixel (297, 115): the outline border + 1 outside";
}

// --- Captions: TrueType and images ----------------------------------------------------------

// Pixels in the rectangle that are neither of two colours: anti-aliased glyph edges.
int blended(const WidgetPage& p, int x0, int y0, int w, int h, uint32_t a, uint32_t b)
{
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const uint32_t c = p.gui.pixel(x, y);
            // Bitmap glyphs use just the ink and leave the background, so they count 0 here.
            // Anti-aliased edges mix the two, and a clear number of them is the sign of TrueType.
            n += c != a && c != b;
        }
    return n;
}

TEST_F(WidgetPage, CaptionTheBitmapFontLacksIsDrawnInTrueType)
{
    font_dir fonts;
    stderr_capture err;  // the bare names are looked for first
    add(label_row(100, 100, 200, 30, 3, "Grüße"));
    // Rows may be edited after add() as long as start() has not run, because the Bodies read them
    // from g_rows.
    g_rows[1].fonty = 3;  // fixed font 0 magnified 3: TrueType at 3 × 10 pixels
    add(button_row(100, 200, nullptr, 1, 0, "Grüße"));
    g_rows[2].fontn = 10;  // proportional: TrueType for the ü
    g_rows[2].fonty = 24;
    g_rows[2].fontcolor = BLUE_INDEX;
    start();
    // TrueType ink is the coarse mapping of the index: 224 → 0xE00000, 3 → 0x0000C0.
    const uint32_t label_ink = static_cast<uint32_t>(ToRGB(RED_INDEX)),
                   button_ink = static_cast<uint32_t>(ToRGB(BLUE_INDEX));
    EXPECT_EQ(count(90, 90, 220, 50, RED), 0) << "nothing in the bitmap font's exact palette 224";
    EXPECT_GT(count(90, 90, 220, 50, label_ink), 5) << "label ink 0xE00000";
    EXPECT_GT(blended(*this, 90, 90, 220, 50, label_ink, PAGE), 10) << "anti-aliased edges: TrueType";
    const auto b = box_not(100, 200, 80, 24, PAGE);
    ASSERT_GE(b[0], 0) << "the button caption is drawn";
    // The caption's ink box is compared by its middle, since its exact size depends on the font.
    // The tolerance is larger down the button, where accents and the lack of descenders shift the
    // ink.
    EXPECT_NEAR((b[0] + b[2]) / 2, 140, 2) << "centred across the button (x 100..179)";
    EXPECT_NEAR((b[1] + b[3]) / 2, 212, 4) << "and down it (y 200..223)";
    EXPECT_GT(count(100, 200, 80, 24, button_ink), 5) << "button ink 0x0000C0";
    EXPECT_GT(blended(*this, 100, 200, 80, 24, button_ink, PAGE), 10);
}

// In an empty directory no font is found, so the same caption has to come out in the bitmap font's
// exact red and without a single blended pixel.
TEST_F(WidgetPage, TrueTypeCaptionFallsBackToTheBitmapFontWithoutFonts)
{
    char here[512];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    test::TempDir empty;
    ASSERT_EQ(chdir(empty.path.c_str()), 0);
    stderr_capture err;
    add(label_row(100, 100, 200, 30, 3, "Grüße"));
    start();
    EXPECT_GT(count(90, 90, 220, 50, RED), 10) << "printed with the bitmap font";
    EXPECT_EQ(blended(*this, 90, 90, 220, 50, RED, PAGE), 0) << "no anti-aliasing";
    ASSERT_EQ(chdir(here), 0);
}

// A caption that starts with "$" names an image to be painted in place of text. The file lies in
// the directory given by MyDir and not in the working directory, which must be the same before and
// after.
TEST_F(WidgetPage, ImageCaptionIsPaintedCentredFromTheProgramDirectory)
{
    test::TempDir dir;
    write_bmp24(dir.file("pic.bmp"), 10, 6, 0xC00000);
    char saved[sizeof MyDir];
    std::memcpy(saved, MyDir, sizeof MyDir);
    std::snprintf(MyDir, sizeof MyDir, "%s", dir.path.c_str());
    char before[512], after[512];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);

    add(label_row(100, 100, 40, 20, 2, "$pic.bmp"));
    add(button_row(100, 200, nullptr, 1, 0, "$pic.bmp"));
    add(check_row(100, 300, nullptr, 1, 0));
    g_rows[3].caption = "$pic.bmp";
    start();
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    // MyDir is global to the program, so it is put back before the checks, whatever their outcome.
    std::memcpy(MyDir, saved, sizeof MyDir);

    EXPECT_STREQ(after, before) << "the working directory is left alone";
    // Label: x + (40 - 10) / 2 = 115, y + (20 - 6) / 2 = 107.
    EXPECT_EQ(at(115, 107), 0xC00000u) << "pixel (115, 107): the image's top-left";
    EXPECT_EQ(at(124, 112), 0xC00000u) << "pixel (124, 112): its bottom-right";
    EXPECT_NE(at(114, 107), 0xC00000u) << "pixel (114, 107) left of it";
    EXPECT_NE(at(125, 112), 0xC00000u) << "pixel (125, 112) right of it";
    // Button: (80 - 10) / 2 = 35, (24 - 6) / 2 = 9.
    EXPECT_EQ(at(135, 209), 0xC00000u) << "pixel (135, 209): centred in the button";
    EXPECT_NE(at(134, 209), 0xC00000u);
    // Check box: beside the box, x + 20 + 8, y + (20 - 6) / 2.
    EXPECT_EQ(at(128, 307), 0xC00000u) << "pixel (128, 307): right of the check box";
    EXPECT_NE(at(127, 307), 0xC00000u);
}

// --- One page of every kind, for looking at ---------------------------------------------------

signed char g_sel = 2, g_cb_on = 1, g_cb_off = 0, g_rb = 1, g_strip = 1;
unsigned long g_shot_slots[4];

// Builds one page that mixes the widget kinds, fonts, bevels and image strips, mainly as a picture
// to look at. Two pixels are checked: the tops of the buttons S11 and S21, where g_sel = 2 selects
// the second.
TEST_F(WidgetPage, OnePageOfEveryKind)
{
    font_dir fonts;
    stderr_capture err;
    g_sel = 2;
    // Zeroed so that the images are decoded for this page and no slot of an earlier page is taken
    // over.
    for (auto& s : g_shot_slots) s = 0;
    row frame;
    frame.type = TPanel;
    frame.left = 10;
    frame.top = 10;
    frame.width = 480;
    frame.height = 200;
    frame.color = 0;
    frame.rgb_color = 0x005E2F00u;
    frame.align = 2;
    frame.caption = "panel";
    const int panel = add(frame);
    // One small panel for each align value from 0 to 5, side by side, to show the frame styles
    // next to each other.
    for (int s = 0; s <= 5; ++s) {
        row b = label_row(static_cast<int16_t>(20 + 75 * s), 20, 60, 30, 2, "frame");
        b.type = TPanel;
        b.parent = panel;
        b.color = PAGE_INDEX;
        b.align = static_cast<uint8_t>(s);
        b.bordercolor = RED_INDEX;
        add(b);
    }
    row l = label_row(20, 70, 200, 30, 3, "label left");
    l.parent = panel;
    l.fontn = FONT_CUSTOM;
    l.fontpnt = T_Arial_Unicode_MS_16;
    l.rgb_fontcolor = 0xFFFF0000u;
    add(l);
    l.caption = "centred";
    l.tag = 2;
    l.top = 100;
    add(l);
    l.caption = "right";
    l.tag = 1;
    l.top = 130;
    add(l);
    l = label_row(240, 70, 230, 50, 3, "OUTLINED");
    l.parent = panel;
    l.fontn = FONT_CUSTOM;
    l.fontpnt = T_Arial_Unicode_MS_28;
    l.rgb_fontcolor = 0xFFFF0000u;
    l.rgb_bordercolor = 0xFFFF8000u;
    add(l);
    l = label_row(240, 130, 230, 30, 3, "TrueType: Grüße ½");
    l.parent = panel;
    l.fontcolor = WHITE_INDEX;
    add(l);

    for (int t = 1; t <= 3; ++t) {
        row b = button_row(static_cast<int16_t>(20 + 130 * (t - 1)), 230, &g_sel, t, 1,
                           t == 1   ? "S11"
                           : t == 2 ? "S21"
                                    : "RLC");
        b.width = 120;
        b.fontn = FONT_CUSTOM;
        b.fontpnt = T_Arial_Unicode_MS_12;
        add(b);
    }
    row push = button_row(420, 230, nullptr, 1, 0, "SCAN");
    push.fontn = 10;
    push.fonty = 24;
    add(push);
    row cb = check_row(20, 280, &g_cb_on, 1, 0);
    cb.fontn = FONT_CUSTOM;
    cb.fontpnt = T_Arial_Unicode_MS_12;
    cb.caption = "continue";
    add(cb);
    // add() has stored a copy, so the same variable goes on to describe the next box: first
    // another check box, then two radio boxes that share g_rb with tags 1 and 2.
    cb.var = &g_cb_off;
    cb.left = 140;
    cb.caption = "slow";
    add(cb);
    cb.var = &g_rb;
    cb.flags = 1;
    cb.left = 260;
    cb.caption = "radio 1";
    add(cb);
    cb.tag = 2;
    cb.left = 380;
    cb.caption = "radio 2";
    add(cb);

    row strip = bitmap_row(20, 330, 120, 120, RLC1_ICO, 120, 120, 3, &g_shot_slots[0]);
    strip.var = &g_strip;
    strip.vartype = Byte;
    strip.align = 4;
    strip.border = 2;
    strip.bordercolor = RED_INDEX;
    add(strip);
    row scaled = bitmap_row(170, 330, 224, 156, AAAA_ICO, 324, 225, 1, &g_shot_slots[1]);
    scaled.scala = 177;
    add(scaled);
    add(bitmap_row(420, 330, 54, 56, PANELS_ICO, 54, 56, 1, &g_shot_slots[2]));
    row smith = bitmap_row(520, 10, 400, 400, SMITHBLACK400_ICO, 400, 400, 1, &g_shot_slots[3]);
    add(smith);
    start();
    passes(2);
    EXPECT_EQ(at(30, 228), LIGHT) << "pixel (30, 228): S11 raised (palette 255)";
    EXPECT_EQ(at(160, 228), DARK) << "pixel (160, 228): the chosen S21 sunken (palette 73)";
    // The picture is written just when the variable names an output file, so a normal run leaves
    // nothing on disk.
    if (const char* out = std::getenv("QUESMAR_WIDGETS_SHOT")) {
        EXPECT_TRUE(gui.save_ppm(out));
    }
}

}  // namespace

// The headless back end starts the application through StartWindow; these tests never do.
int winmain()
{
    return 0;
}
