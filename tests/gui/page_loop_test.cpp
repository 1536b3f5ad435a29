// The page loop: the hit test and touch events, tabs, the draw decision, the repaint lists,
// nested pages (a dialog run from a handler), dragging, presentation and the waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "gui/page_table.h"
#include "gui/widgets.h"
#include "support/gui_fixture.h"

using gui_test::draws;
using gui_test::events;
using gui_test::log_event;
using gui_test::TBox;

namespace {
void down()
{
    log_event("down");
}
void press()
{
    log_event("press");
}
void up()
{
    log_event("up");
}

// A selector: its bound byte becomes its tag when it is pressed (like the tab buttons).
void TSelect()
{
    TRASPA[obj_level] = TRASPA[obj_level - 1];
    _dx = me->width;
    _dy = me->height;
    if (_keyactive) {
        sub_onclick();
        if (_abilita_azione && _keydown) Var.Byte = static_cast<int8_t>(me->tag);
    }
    sub_ondraw();
    if (!_abilita_azione) return;
    v_rectfillc(x_x, y_y, me->width, me->height, me->color);
    _dx = me->width;
    _dy = me->height;
    sub_onend();
}
}  // namespace

// --- Hit test and touch events -----------------------------------------------------------------

struct tp_Struct {
    OBJ Body;
    OBJ* Form;
    OBJ *low, *high, *under, *off, *mob;
};
tp_Struct* tp;
// clang-format off
#define TP_OBJECTS(ROOT, ROW, COMP) \
/*    name   kind   in    left top  width height caption  variable kind  tag fill border text font     flags state     align dec digits border freq image     hooks */ \
ROOT( page,  TPage, none, 0,   0,   1024, 600,   "PAGE",  &Null,   NONE, 1,  73,  0,     0,   NO_FONT, 0,    SHOWN,    0,    0,  0,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  low,   TBox,  page, 100, 100, 100,  100,   "low",   &Null,   NONE, 1,  224, 0,     0,   NO_FONT, 0,    SHOWN,    0,    0,  0,     0,     0,   NO_IMAGE, HOOKS(.onmousedown = down, .onmousepress = press, .onmouseup = up)) \
ROW(  high,  TBox,  page, 150, 150, 100,  100,   "high",  &Null,   NONE, 1,  28,  0,     0,   NO_FONT, 0,    SHOWN,    0,    0,  0,     0,     0,   NO_IMAGE, HOOKS(.onmousedown = down, .onmousepress = press, .onmouseup = up)) \
ROW(  under, TBox,  page, 400, 100, 100,  100,   "under", &Null,   NONE, 1,  200, 0,     0,   NO_FONT, 0,    SHOWN,    0,    0,  0,     0,     0,   NO_IMAGE, HOOKS(.onmousedown = down)) \
ROW(  off,   TBox,  page, 400, 100, 100,  100,   "off",   &Null,   NONE, 1,  3,   0,     0,   NO_FONT, 0,    DISABLED, 0,    0,  0,     0,     0,   NO_IMAGE, HOOKS(.onmousedown = down)) \
ROW(  mob,   TBox,  page, 600, 300, 50,   50,    "mob",   &Null,   NONE, 1,  252, 0,     0,   NO_FONT, 0,    MOBILE,   0,    0,  0,     0,     0,   NO_IMAGE, NO_HOOKS)
// clang-format on
QUESMAR_PAGE(tp, tp_Struct, TP_OBJECTS)

namespace {
struct PageLoop : ::testing::Test {
    gui_test::gui_fixture gui;
    void run(form_fn form)
    {
        gui.load(form);
        gui.start(form);
        gui.pass(2);
    }
};
}  // namespace

TEST_F(PageLoop, TheTopmostEnabledObjectUnderTheFingerGetsTheTouch)
{
    run(form_tp);
    struct hit_case {
        const char* what;
        int x, y;
        int object;
    };
    const hit_case cases[] = {
        {"the lower object alone", 120, 120, 2},
        {"the higher of two overlapping objects", 170, 170, 3},
        {"a disabled object passes the touch through", 420, 120, 4},
        {"the margin of border + 2 belongs to the object", 98, 98, 2},
        {"just outside the margin: the page", 97, 97, 1},
    };
    for (const hit_case& c : cases) {
        gui.press(c.x, c.y);
        gui.pass();
        EXPECT_EQ(obj_click, c.object) << c.what;
        gui.release();
        gui.pass();
    }
    // Disabled by a handler after it was drawn: from its next pass on it passes touches too.
    enable(tp->high, 0);
    gui.pass();
    gui.press(170, 170);
    gui.pass();
    EXPECT_EQ(obj_click, 2);
    gui.release();
    gui.pass();
    enable(tp->high, 1);
}

TEST_F(PageLoop, ATouchDraggedOffItsObjectStaysWithItUntilReleased)
{
    run(form_tp);
    events.clear();
    gui.press(120, 120);
    gui.pass();
    gui.move(170, 170);  // onto the higher object
    gui.pass(3);
    gui.move(900, 550);  // off everything
    gui.pass();
    gui.release();
    gui.pass();
    gui.pass();
    const std::vector<std::string> expected = {"2:down", "2:press", "2:press", "2:press", "2:press", "2:up"};
    EXPECT_EQ(events, expected);
}

TEST_F(PageLoop, ADraggableObjectFollowsTheFingerAndMovesOnRelease)
{
    run(form_tp);
    gui.press(610, 310);
    gui.pass();
    gui.move(625, 320);
    gui.pass();
    gui.move(640, 330);
    gui.pass();
    gui.release();
    gui.pass();
    EXPECT_EQ(tp->mob->left, 630);
    EXPECT_EQ(tp->mob->top, 320);
    gui.pass(3);  // the page repaints the old and the new place
    EXPECT_EQ(gui.pixel(635, 325), gui_test::palette(252));
    EXPECT_EQ(gui.pixel(605, 305), gui_test::palette(73));
    EXPECT_EQ(gui.count(590, 290, 120, 120, gui_test::palette(252) ^ 0xFFFFFF), 0);  // no outline left
}

// --- Tabs -------------------------------------------------------------------------------------

namespace {
int8_t sel = 1;
}
struct tb_Struct {
    OBJ Body;
    OBJ* Form;
    OBJ *b1, *b2, *b3, *area, *tabA, *a_box, *tabB, *b_box, *b_extra, *tabC, *c_box;
};
tb_Struct* tb;
// clang-format off
#define TB_OBJECTS(ROOT, ROW, COMP) \
/*    name     kind     in    left top width height caption variable kind  tag fill border text font     flags state   align dec digits border freq image     hooks */ \
ROOT( page,    TPage,   none, 0,   0,  1024, 600,   "PAGE", &Null,   NONE, 1,  73,  0,     0,   NO_FONT, 0,    SHOWN,  0,    0,  0,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  b1,      TSelect, page, 10,  10, 80,   20,    "S11",  &sel,    Byte, 1,  146, 0,     0,   NO_FONT, 1,    SHOWN,  0,    0,  0,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  b2,      TSelect, page, 110, 10, 80,   20,    "S21",  &sel,    Byte, 2,  146, 0,     0,   NO_FONT, 1,    SHOWN,  0,    0,  0,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  b3,      TSelect, page, 210, 10, 80,   20,    "RLC",  &sel,    Byte, 3,  146, 0,     0,   NO_FONT, 1,    SHOWN,  0,    0,  0,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  area,    TBox,    page, 0,   50, 600,  400,   "area", &Null,   NONE, 1,  16,  0,     0,   NO_FONT, 2,    SHOWN,  0,    0,  0,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  tabA,    TBox,    area, 0,   0,  600,  400,   "A",    &sel,    Byte, 1,  4,   0,     0,   NO_FONT, 2,    HIDDEN, 0,    0,  0,     0,     0,   NO_IMAGE, HOOKS(.onentry = switch_page)) \
ROW(  a_box,   TBox,    tabA, 50,  50, 200,  200,   "a",    &Null,   NONE, 1,  224, 0,     0,   NO_FONT, 0,    SHOWN,  0,    0,  0,     0,     0,   NO_IMAGE, HOOKS(.onmousedown = down)) \
ROW(  tabB,    TBox,    area, 0,   0,  600,  400,   "B",    &sel,    Byte, 2,  4,   0,     0,   NO_FONT, 2,    HIDDEN, 0,    0,  0,     0,     0,   NO_IMAGE, HOOKS(.onentry = switch_page)) \
ROW(  b_box,   TBox,    tabB, 50,  50, 200,  200,   "b",    &Null,   NONE, 1,  28,  0,     0,   NO_FONT, 0,    SHOWN,  0,    0,  0,     0,     0,   NO_IMAGE, HOOKS(.onmousedown = down)) \
ROW(  b_extra, TBox,    tabB, 300, 50, 100,  100,   "b2",   &Null,   NONE, 1,  28,  0,     0,   NO_FONT, 0,    SHOWN,  0,    0,  0,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  tabC,    TBox,    area, 0,   0,  600,  400,   "C",    &sel,    Byte, 3,  4,   0,     0,   NO_FONT, 2,    HIDDEN, 0,    0,  0,     0,     0,   NO_IMAGE, HOOKS(.onentry = switch_page)) \
ROW(  c_box,   TBox,    tabC, 100, 100, 300, 300,   "c",    &Null,   NONE, 1,  3,   0,     0,   NO_FONT, 0,    SHOWN,  0,    0,  0,     0,     0,   NO_IMAGE, HOOKS(.onmousedown = down))
// clang-format on
QUESMAR_PAGE(tb, tb_Struct, TB_OBJECTS)

TEST_F(PageLoop, TabsShowOnlyTheChosenPageAndItsObjectsTakeTheTouch)
{
    sel = 1;
    run(form_tb);
    gui.pass(2);
    const uint32_t red = gui_test::palette(224), green = gui_test::palette(28), blue = gui_test::palette(3);
    struct tab_case {
        const char* tab;
        int button_x;
        uint32_t shown;
        int shown_pixels;
    };
    const tab_case cases[] = {
        {"S21", 150, green, 200 * 200 + 100 * 100},
        {"RLC", 250, blue, 300 * 300},
        {"S11", 50, red, 200 * 200},
    };
    for (const tab_case& c : cases) {
        gui.press(c.button_x, 20);
        gui.pass();
        gui.release();
        gui.pass(3);
        for (uint32_t colour : {red, green, blue}) {
            const int expected = colour == c.shown ? c.shown_pixels : 0;
            EXPECT_EQ(gui.count(0, 50, 600, 400, colour), expected) << c.tab << " colour " << std::hex << colour;
        }
    }
    // S11 again: its objects take the touch, not the pages shown before it.
    events.clear();
    gui.press(200, 200);
    gui.pass();
    gui.release();
    gui.pass();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0], "7:down");
    gui.save_ppm("/tmp/gui_tabs.ppm");
}

// --- A dialog run from a handler ------------------------------------------------------------------

namespace {
int dlg_passes, field_downs, ok_downs, o1_downs;
form_fn address_after;
uint8_t o2_visible_after, o3_enabled_after;
std::thread releaser;
}  // namespace
void form_dlg();

struct out_Struct {
    OBJ Body;
    OBJ* Form;
    OBJ *save, *o1, *o2, *o3;
};
out_Struct* out;
struct dlg_Struct {
    OBJ Body;
    OBJ* Form;
    OBJ *field, *frame, *hideme, *ok, *spare;
};
dlg_Struct* dlg;

namespace {
void out_save_onmousedown()
{
    Gopage(form_dlg);  // the finger that pressed SAVE is still down
    address_after = page_address;
    o2_visible_after = *out->o2->visible;
    o3_enabled_after = *out->o3->enabled;
}
void o1_onmousedown()
{
    ++o1_downs;
}
// The dialog's script, one step per pass of its own loop.
void dlg_onentry()
{
    switch (++dlg_passes) {
        case 3:
            touch_premuto.store(0);
            break;  // the SAVE finger lifts
        case 5:
            touch_x.store(110);  // a fresh press on the field that lies under SAVE
            touch_y.store(110);
            touch_premuto.store(1);
            break;
        case 6:
            touch_premuto.store(0);
            break;
        case 8:
            touch_x.store(310);  // OK, over the outer page's o1
            touch_y.store(310);
            touch_premuto.store(1);
            break;
        default:
            break;
    }
}
void field_onmousedown()
{
    ++field_downs;
}
void ok_onmousedown()
{
    ++ok_downs;
    page_end = 1;
    releaser = gui_test::gui_fixture::release_after(30);  // the page end waits for it
}
}  // namespace

// clang-format off
#define OUT_OBJECTS(ROOT, ROW, COMP) \
/*    name  kind   in    left top  width height caption variable kind  tag fill border text font     flags state  align dec digits border freq image     hooks */ \
ROOT( page, TPage, none, 0,   0,   1024, 600,   "PAGE", &Null,   NONE, 1,  73,  0,     0,   NO_FONT, 0,    SHOWN, 0,    0,  0,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  save, TBox,  page, 100, 100, 100,  40,    "SAVE", &Null,   NONE, 1,  224, 0,     0,   NO_FONT, 0,    SHOWN, 0,    0,  0,     0,     0,   NO_IMAGE, HOOKS(.onmousedown = out_save_onmousedown)) \
ROW(  o1,   TBox,  page, 280, 280, 100,  100,   "o1",   &Null,   NONE, 1,  28,  0,     0,   NO_FONT, 0,    SHOWN, 0,    0,  0,     0,     0,   NO_IMAGE, HOOKS(.onmousedown = o1_onmousedown)) \
ROW(  o2,   TBox,  page, 700, 100, 100,  100,   "o2",   &Null,   NONE, 1,  252, 0,     0,   NO_FONT, 0,    SHOWN, 0,    0,  0,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  o3,   TBox,  page, 700, 300, 100,  100,   "o3",   &Null,   NONE, 1,  146, 0,     0,   NO_FONT, 0,    SHOWN, 0,    0,  0,     0,     0,   NO_IMAGE, NO_HOOKS)
#define DLG_OBJECTS(ROOT, ROW, COMP) \
/*    name    kind   in    left top  width height caption  variable kind  tag fill border text font     flags state  align dec digits border freq image     hooks */ \
ROOT( page,   TPage, none, 0,   0,   640,  480,   "DLG",   &Null,   NONE, 1,  4,   0,     0,   NO_FONT, 0,    SHOWN, 0,    0,  0,     0,     0,   NO_IMAGE, HOOKS(.onentry = dlg_onentry)) \
ROW(  field,  TBox,  page, 100, 100, 100,  40,    "field", &Null,   NONE, 1,  255, 0,     0,   NO_FONT, 0,    SHOWN, 0,    0,  0,     0,     0,   NO_IMAGE, HOOKS(.onmousedown = field_onmousedown)) \
ROW(  frame,  TBox,  page, 50,  200, 400,  150,   "frame", &Null,   NONE, 1,  200, 0,     0,   NO_FONT, 0,    SHOWN, 0,    0,  0,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  hideme, TBox,  page, 0,   0,   10,   10,    "h",     &Null,   NONE, 1,  3,   0,     0,   NO_FONT, 0,    HIDDEN | DISABLED, 0, 0, 0,  0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  ok,     TBox,  page, 300, 300, 60,   30,    "OK",    &Null,   NONE, 1,  3,   0,     0,   NO_FONT, 0,    SHOWN, 0,    0,  0,     0,     0,   NO_IMAGE, HOOKS(.onmousedown = ok_onmousedown)) \
ROW(  spare,  TBox,  page, 0,   0,   10,   10,    "s",     &Null,   NONE, 1,  3,   0,     0,   NO_FONT, 0,    HIDDEN, 0,    0,  0,     0,     0,   NO_IMAGE, NO_HOOKS)
// clang-format on
QUESMAR_PAGE(out, out_Struct, OUT_OBJECTS)
QUESMAR_PAGE(dlg, dlg_Struct, DLG_OBJECTS)

TEST_F(PageLoop, ADialogRunFromAHandlerWhileTheFingerIsDownLeavesTheOuterPageWhole)
{
    dlg_passes = field_downs = ok_downs = o1_downs = 0;
    run(form_out);
    enable(out->o3, 0);  // a handler's choice the dialog must not undo
    gui.pass(2);
    gui.press(120, 120);  // SAVE: its handler runs the dialog's own loop
    gui.pass();
    if (releaser.joinable()) releaser.join();
    EXPECT_EQ(ok_downs, 1);
    EXPECT_EQ(field_downs, 1);  // only the fresh press: the SAVE finger reached nothing
    EXPECT_EQ(address_after, &form_out);
    EXPECT_EQ(o2_visible_after, 1);  // the dialog's #4 is hidden and disabled, its #5 enabled
    EXPECT_EQ(o3_enabled_after, 0);
    EXPECT_EQ(touch_premuto.load(), 0);  // the dialog ended after the release

    gui.pass(3);
    EXPECT_EQ(o1_downs, 0);  // OK's finger did not press what lay under it
    EXPECT_EQ(*out->o2->visible, 1);
    EXPECT_EQ(*out->o2->enabled, 1);
    EXPECT_EQ(*out->o3->enabled, 0);
    EXPECT_EQ(num_cam, 5);
    // Repainted whole: no pixel of the dialog left, the outer objects back.
    EXPECT_EQ(gui.count(0, 0, 1024, 600, gui_test::palette(200)), 0);
    EXPECT_EQ(gui.pixel(300, 300), gui_test::palette(28));
    EXPECT_EQ(gui.pixel(750, 150), gui_test::palette(252));
    // And it takes touches again.
    gui.press(310, 310);
    gui.pass();
    EXPECT_EQ(o1_downs, 1);
    gui.release();
    gui.pass();
}

// A page loaded from a handler (as a dialog loads its page on first use) ends the outer pass
// there and leaves the outer page as it was.
namespace {
bool load_from_handler;
void lp_root_onentry()
{
    if (!load_from_handler) return;
    load_from_handler = false;
    Loadpage(form_dlg);
}
}  // namespace
struct nl_Struct {
    OBJ Body;
    OBJ* Form;
    OBJ *panel, *child, *far;
};
nl_Struct* nl;
namespace {
bool hide_child;
void nl_child_onentry()
{
    me2->visible = hide_child ? 0 : 1;
}
}  // namespace
// clang-format off
#define NL_OBJECTS(ROOT, ROW, COMP) \
/*    name   kind   in    left top  width height caption  variable kind  tag fill border text font     flags state  align dec digits border freq image     hooks */ \
ROOT( page,  TPage, none, 0,   0,   1024, 600,   "PAGE",  &Null,   NONE, 1,  73,  0,     0,   NO_FONT, 0,    SHOWN, 0,    0,  0,     0,     0,   NO_IMAGE, HOOKS(.onentry = lp_root_onentry)) \
ROW(  panel, TPanel, page, 100, 100, 300,  200,   "panel", &Null,   NONE, 1,  146, 0,     0,   NO_FONT, 2,    SHOWN, 6,    0,  0,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  child, TBox,  panel, 20,  20,  100,  100,   "child", &Null,   NONE, 1,  224, 0,     0,   NO_FONT, 0,    SHOWN, 0,    0,  0,     0,     0,   NO_IMAGE, HOOKS(.onentry = nl_child_onentry)) \
ROW(  far,   TBox,  page, 600, 100, 100,  100,   "far",   &Null,   NONE, 1,  28,  0,     0,   NO_FONT, 0,    SHOWN, 0,    0,  0,     0,     0,   NO_IMAGE, NO_HOOKS)
// clang-format on
QUESMAR_PAGE(nl, nl_Struct, NL_OBJECTS)

TEST_F(PageLoop, AnOpaquePanelTakesTheRepaintOfAChildThatHides)
{
    hide_child = false;
    run(form_nl);
    gui.pass();
    EXPECT_EQ(gui.pixel(150, 150), gui_test::palette(224));
    const int far_draws = draws[4];
    hide_child = true;
    gui.pass(3);
    EXPECT_EQ(gui.count(100, 100, 300, 200, gui_test::palette(224)), 0);
    EXPECT_EQ(gui.pixel(150, 150), gui_test::palette(146));
    EXPECT_EQ(draws[4], far_draws);  // the page itself was not repainted
    hide_child = false;
}

TEST_F(PageLoop, APageLoadedFromAHandlerEndsTheOuterPassAndKeepsTheOuterPage)
{
    hide_child = false;
    run(form_nl);
    const OBJ* before = me1;
    load_from_handler = true;
    gui.pass();
    ASSERT_NE(dlg, nullptr);  // the loaded page's records exist
    EXPECT_EQ(me1, before);
    EXPECT_EQ(page_address, &form_nl);
    EXPECT_EQ(num_cam, 4);
    EXPECT_EQ(obj_stat[4].visible, 1);  // the loaded page's #4 starts hidden
    EXPECT_EQ(obj_stat[4].enabled, 1);
    gui.pass(2);
    EXPECT_EQ(gui.pixel(650, 150), gui_test::palette(28));
    gui.press(650, 150);
    gui.pass();
    EXPECT_EQ(obj_click, 4);
    gui.release();
    gui.pass();
}

// --- Multi-touch emulation, page end and shutdown ----------------------------------------------------

TEST_F(PageLoop, ATouchTheTextEntryTookIsNotSeenUntilReleasedAndNeverWrittenByTheEngine)
{
    run(form_tp);
    events.clear();
    gui.press(120, 120);
    gui.pass();
    multitouch.store(2);  // a keyboard-mode entry confirmed with this touch
    gui.pass(3);
    EXPECT_EQ(touch_premuto.load(), 1);
    EXPECT_EQ(obj_click, 0);
    gui.release();
    gui.pass();
    EXPECT_EQ(multitouch.load(), 0);
    gui.press(120, 120);
    gui.pass();
    const std::vector<std::string> expected = {"2:down", "2:up", "2:down"};
    EXPECT_EQ(events, expected);
    gui.release();
    gui.pass();
}

namespace {
void end_page_onmousedown()
{
    page_end = 1;
}
}  // namespace
struct pe_Struct {
    OBJ Body;
    OBJ* Form;
    OBJ* quit;
};
pe_Struct* pe;
// clang-format off
#define PE_OBJECTS(ROOT, ROW, COMP) \
/*    name  kind   in    left top width height caption variable kind  tag fill border text font     flags state  align dec digits border freq image     hooks */ \
ROOT( page, TPage, none, 0,   0,  1024, 600,   "PAGE", &Null,   NONE, 1,  73,  0,     0,   NO_FONT, 0,    SHOWN, 0,    0,  0,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  quit, TBox,  page, 10,  10, 50,   50,    "quit", &Null,   NONE, 1,  224, 0,     0,   NO_FONT, 0,    SHOWN, 0,    0,  0,     0,     0,   NO_IMAGE, HOOKS(.onmousedown = end_page_onmousedown))
// clang-format on
QUESMAR_PAGE(pe, pe_Struct, PE_OBJECTS)

TEST_F(PageLoop, APageEndsAfterTheTouchIsReleasedOrAtShutdown)
{
    struct end_case {
        const char* what;
        bool shutdown;
    };
    for (end_case c : {end_case{"release", false}, end_case{"shutdown", true}}) {
        run(form_pe);
        gui.press(20, 20);
        std::atomic<bool> done{false};
        std::thread other([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            done = true;
            if (c.shutdown)
                Shutdown.store(1);
            else
                touch_premuto.store(0);
        });
        gui.pass();
        EXPECT_TRUE(done.load()) << c.what << ": the page end did not wait";
        other.join();
        EXPECT_EQ(ButtonAction.load(), 4) << c.what;
        EXPECT_EQ(touch_premuto.load(), c.shutdown ? 1 : 0) << c.what;  // never written by the engine
        gui.release();
        Shutdown.store(0);
    }
}

TEST_F(PageLoop, GopageRunsItsLoopUntilShutdown)
{
    gui.load(form_pe);
    _loop = 1;
    const long frames = headless_frames();
    std::thread other([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Shutdown.store(1);
    });
    Gopage(form_pe);
    other.join();
    EXPECT_GT(headless_frames(), frames);
    EXPECT_GT(obj_loop, 0);
}

TEST_F(PageLoop, AResizeSkipsPresentationForThreeTurns)
{
    run(form_pe);
    const long before = headless_frames();
    resized.store(1);
    gui.pass(2);
    EXPECT_EQ(headless_frames(), before);
    gui.pass();
    EXPECT_EQ(headless_frames(), before + 1);
    EXPECT_EQ(resized.load(), 0);
    gui.pass();
    EXPECT_EQ(headless_frames(), before + 2);
}

TEST_F(PageLoop, WhileTheKeyboardIsShownItsKeysAnswerBeforeThePage)
{
    run(form_tp);
    tasti_on.store(1);
    v_inke_keyboard = [] { return touch_y.load() > 500 ? static_cast<int>('k') : 0; };
    gui.press(120, 550);
    gui.pass();
    EXPECT_EQ(obj_keypress, 'k');
    EXPECT_EQ(obj_click, 0);
    gui.release();
    gui.pass();
    gui.press(120, 120);  // off the keys: the page's objects
    gui.pass();
    EXPECT_EQ(obj_click, 2);
    gui.release();
    gui.pass();
    tasti_on.store(0);
    v_inke_keyboard = nullptr;
}

// --- Draw decision and repaint regions ----------------------------------------------------------------

TEST(DrawDecision, WhenAnObjectIsDrawn)
{
    struct draw_case {
        const char* what;
        type_fn type;
        unsigned char extchanged, periodic, focus_refresh, canfocus, refresh;
        uint16_t frequency, num, loop;
        unsigned char drawn;
    };
    const draw_case cases[] = {
        {"value changed by the program", TBox, 1, 0, 0, 0, 0, 0, 5, 9, 1},
        {"frequency 1 draws every pass", TBox, 0, 0, 0, 0, 0, 1, 5, 9, 1},
        {"periodic on its turn", TBox, 0, 1, 0, 0, 0, 0, 5, 32 + 5, 1},
        {"periodic off its turn", TBox, 0, 1, 0, 0, 0, 0, 5, 32 + 6, 0},
        {"focus refresh of a focusable object", TBox, 0, 0, 1, 1, 0, 0, 5, 9, 1},
        {"focus refresh, not focusable", TBox, 0, 0, 1, 0, 0, 0, 5, 9, 0},
        {"a button's bit 0 is its selector mode", TButton, 0, 1, 0, 0, 0, 0, 5, 5, 0},
        {"a check box's too", TCheckbox, 0, 1, 0, 0, 0, 0, 5, 5, 0},
        {"a focusable button on a focus refresh", TButton, 0, 1, 1, 1, 0, 0, 5, 5, 1},
        {"only a repaint", TBox, 0, 0, 0, 0, 1, 0, 5, 9, 1},
        {"nothing", TBox, 0, 0, 0, 0, 0, 0, 5, 9, 0},
    };
    static int ondraws;
    OBJ o{};
    for (const draw_case& c : cases) {
        me = &o;
        o.frequency = c.frequency;
        obj_type = c.type;
        _extchanged = c.extchanged;
        obj_autorefresh = c.periodic;
        focus_refresh = c.focus_refresh;
        _canfocus = c.canfocus;
        this_refresh = c.refresh;
        obj_num = c.num;
        obj_loop = c.loop;
        _dx = _dy = 7;
        ondraws = 0;
        _ondraw = [] { ++ondraws; };
        sub_ondraw();
        EXPECT_EQ(_abilita_azione, c.drawn) << c.what;
        EXPECT_EQ(_abilita_azione_draw, c.drawn) << c.what;
        EXPECT_EQ(ondraws, c.drawn) << c.what;
        EXPECT_EQ(_dx, 0) << c.what;
    }
    _ondraw = nullptr;
    me = nullptr;
    _extchanged = obj_autorefresh = focus_refresh = _canfocus = this_refresh = 0;
    obj_num = obj_loop = 0;
}

TEST(RepaintRegions, AnObjectRepaintsWhenItCrossesARectangleOfALowerOrEqualNumber)
{
    OBJ o{};
    o.width = 10;
    o.height = 10;
    me = &o;
    x_x = 100;
    y_y = 100;
    struct region_case {
        const char* what;
        int16_t x0, y0, x1, y1, z;
        uint16_t num;
        int inside;
    };
    const region_case cases[] = {
        {"overlapping, asked by a lower number", 105, 105, 120, 120, 3, 4, 1},
        {"overlapping, asked by itself", 95, 95, 101, 101, 4, 4, 1},
        {"overlapping, asked by a higher number (lies under it)", 105, 105, 120, 120, 5, 4, 0},
        {"touching the right edge only", 110, 100, 120, 110, 1, 4, 0},
        {"touching the bottom edge only", 100, 110, 110, 120, 1, 4, 0},
        {"elsewhere", 300, 300, 400, 400, 1, 4, 0},
    };
    for (const region_case& c : cases) {
        _rep = 1;
        _repx0[0] = c.x0;
        _repy0[0] = c.y0;
        _repx1[0] = c.x1;
        _repy1[0] = c.y1;
        _repz[0] = c.z;
        obj_num = c.num;
        EXPECT_EQ(_se_dentro(), c.inside) << c.what;
    }

    _red = 0;
    _rep = 0;
    _ridisegna_solo_inclusi(7, 1, 2);
    ASSERT_EQ(_red, 1);
    EXPECT_EQ(_redz[0], 8);  // only what lies on it
    EXPECT_EQ(_redx1[0], 11);
    _rep = 1;
    _ridisegna_solo_inclusi(7, 1, 2);  // only while nothing is being repainted
    EXPECT_EQ(_red, 1);
    _red = REDRAW_MAX;
    _ridisegna_questa_area(1, 0, 0);  // a full list drops the request
    EXPECT_EQ(_red, REDRAW_MAX);
    _red = _rep = 0;
    me = nullptr;
    obj_num = 0;
    x_x = y_y = 0;
}

TEST_F(PageLoop, TheRootClearsTheCanvasInItsColourWhenRepainted)
{
    run(form_pe);
    v_color(224, 224);
    v_rectfill(500, 500, 20, 20);
    repaint(pe->Form);
    gui.pass(2);
    EXPECT_EQ(gui.count(500, 500, 20, 20, gui_test::palette(73)), 400);
}

// The display library asks for the application body; these tests have none.
int winmain()
{
    return 0;
}
