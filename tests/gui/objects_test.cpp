// The object model: bound values by kind, registration, the execution sequence with its events
// in their fixed order, write-back, polling, the limits of the fixed tables and the helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gui/page_table.h"
#include "support/gui_fixture.h"

using gui_test::draws;
using gui_test::events;
using gui_test::log_event;
using gui_test::TBox;
using gui_test::TToggle;

// --- Bound values ------------------------------------------------------------------------

TEST(BoundValues, RecordsHaveTheirSizes)
{
    EXPECT_EQ(sizeof(varunion), 64u);
    EXPECT_EQ(sizeof(DRAIN), 128u);
}

TEST(BoundValues, EachKindCopiesChecksumsAndWritesBackItsOwnWidth)
{
    struct kind_case {
        const char* name;
        int kind;
        unsigned char in[8];
        int width;  // bytes copied in and written back
        uint32_t checksum;
    };
    const kind_case cases[] = {
        {"Byte", Byte, {0xFE}, 1, 0xFFFFFFFEu},  // signed: -2
        {"Aux1", Aux1, {0x05}, 1, 5},
        {"Word", Word, {0x00, 0x80}, 2, 0xFFFF8000u},
        {"Aux2", Aux2, {0x34, 0x12}, 2, 0x1234},
        {"Dword", Dword, {1, 2, 3, 4}, 4, 0x04030201u},
        {"Real", Real, {0x00, 0x00, 0x80, 0x3F}, 4, 0x3F800000u},  // 1.0f by its pattern
        {"Aux3", Aux3, {1, 0, 0, 0}, 4, 1},                        // the first word only
    };
    for (const kind_case& c : cases) {
        std::memset(&Var, 0xAA, sizeof Var);
        var_copy_in(c.in, c.kind);
        EXPECT_EQ(std::memcmp(&Var, c.in, static_cast<std::size_t>(c.width)), 0) << c.name;
        EXPECT_EQ(reinterpret_cast<unsigned char*>(&Var)[c.width], 0xAA) << c.name << ": copied too much";
        if (c.kind != Aux3) {
            EXPECT_EQ(var_checksum(c.kind), c.checksum) << c.name;
        }
        unsigned char out[9];
        std::memset(out, 0x55, sizeof out);
        var_write_back(out, c.kind);
        EXPECT_EQ(std::memcmp(out, c.in, static_cast<std::size_t>(c.width)), 0) << c.name;
        EXPECT_EQ(out[c.width], 0x55) << c.name << ": wrote too much";
    }
    // Aux3's second word is whatever was there: it does not count.
    std::memset(&Var, 0xAA, sizeof Var);
    const unsigned char one[4] = {1, 0, 0, 0};
    var_copy_in(one, Aux3);
    EXPECT_EQ(var_checksum(Aux3), 1u);
}

TEST(BoundValues, Aux4ExchangesItsHalvesBothWays)
{
    const unsigned char v[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    var_copy_in(v, Aux4);
    const unsigned char swapped[8] = {5, 6, 7, 8, 1, 2, 3, 4};
    EXPECT_EQ(std::memcmp(&Var, swapped, 8), 0);
    EXPECT_EQ(var_checksum(Aux4), 0x08070605u ^ 0x04030201u);
    unsigned char out[8] = {};
    var_write_back(out, Aux4);
    EXPECT_EQ(std::memcmp(out, v, 8), 0);
}

TEST(BoundValues, KindsWithoutAValueClearTheFirstWordAndChecksumToZero)
{
    for (int kind : {static_cast<int>(Object), static_cast<int>(NONE), 12, 200}) {
        std::memset(&Var, 0x11, sizeof Var);
        const int32_t v = 77;
        var_copy_in(&v, kind);
        EXPECT_EQ(Var.Dword, 0) << kind;
        EXPECT_EQ(var_checksum(kind), 0u) << kind;
        int32_t out = 5;
        var_write_back(&out, kind);
        EXPECT_EQ(out, 5) << kind;
    }
}

TEST(BoundValues, StringsStayTerminatedInsideVarAndWriteBackAtMostWhatWasTaken)
{
    // The string checksum: sum of s[i]·2^i plus the length.
    var_copy_in("AB", String);
    EXPECT_EQ(var_checksum(String), static_cast<uint32_t>('A' + 2 * 'B' + 2));
    var_copy_in("\xC3\xA9", Label);  // bytes above 127 count as negative
    EXPECT_EQ(var_checksum(Label), static_cast<uint32_t>(-61 + 2 * -87 + 2));

    char longer[100];
    std::memset(longer, 'x', sizeof longer - 1);
    longer[99] = '\0';
    std::memset(&Var, 'y', sizeof Var);
    var_copy_in(longer, String);
    EXPECT_EQ(std::strlen(Var.String), static_cast<std::size_t>(VAR_STRING_COPY));

    // A widget that filled all of Var leaves no terminator: the write-back still stops.
    std::memset(&Var, 'z', sizeof Var);
    char dst[100];
    std::memset(dst, '#', sizeof dst);
    var_write_back(dst, String);
    EXPECT_EQ(std::strlen(dst), static_cast<std::size_t>(VAR_STRING_COPY));
    EXPECT_EQ(dst[VAR_STRING_COPY + 1], '#');
}

// --- Events in their fixed order -------------------------------------------------------------

namespace {
int8_t probe_value;

// Logs what the engine calls, raises the touch events, and changes its bound byte when it is
// pressed (after ondraw, before the write-back).
void TProbe()
{
    _dx = me->width;
    _dy = me->height;
    if (_keyactive) sub_onclick();
    sub_ondraw();
    if (_keydown && _abilita_azione_click) Var.Byte = static_cast<int8_t>(Var.Byte + 1);
    if (!_abilita_azione) return;
    ++draws[obj_num];
    _dx = me->width;
    _dy = me->height;
    sub_onend();
}

void ev_onfirst()
{
    log_event("onfirst");
}
void ev_oncreate()
{
    log_event("oncreate");
}
void ev_onentry()
{
    log_event("onentry");
}
void ev_onclick()
{
    log_event("onclick");
}
void ev_onmousedown()
{
    log_event("onmousedown");
}
void ev_onmousepress()
{
    log_event("onmousepress");
}
void ev_onmouseup()
{
    log_event("onmouseup");
}
void ev_ondraw()
{
    log_event("ondraw");
}
void ev_onexit()
{
    log_event(("onexit=" + std::to_string(probe_value)).c_str());
}
void kid_onentry()
{
    log_event("onentry");
}
}  // namespace

struct ev_Struct {
    OBJ Body;
    OBJ* Form;
    OBJ* probe;
    OBJ* kid;
};
ev_Struct* ev;
// clang-format off
#define EV_OBJECTS(ROOT, ROW, COMP) \
/*    name   kind    in     left top  width height caption  variable      kind  tag fill border text font     flags state  align dec digits border freq image     hooks */ \
ROOT( page,  TPage,  none,  0,   0,   1024, 600,   "PAGE",  &Null,        NONE, 1,  73,  0,     0,   NO_FONT, 0,    SHOWN, 0,    0,  0,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  probe, TProbe, page,  100, 100, 80,   40,    "probe", &probe_value, Byte, 1,  224, 0,     0,   NO_FONT, 0,    SHOWN, 0,    0,  0,     0,     1,   NO_IMAGE, HOOKS(.onfirst = ev_onfirst, .oncreate = ev_oncreate, .onentry = ev_onentry, .onclick = ev_onclick, .onmousedown = ev_onmousedown, .onmousepress = ev_onmousepress, .onmouseup = ev_onmouseup, .ondraw = ev_ondraw, .onexit = ev_onexit)) \
ROW(  kid,   TBox,   probe, 5,   5,   10,   10,    "kid",   &Null,        NONE, 1,  28,  0,     0,   NO_FONT, 0,    SHOWN, 0,    0,  0,     0,     0,   NO_IMAGE, HOOKS(.onentry = kid_onentry))
// clang-format on
QUESMAR_PAGE(ev, ev_Struct, EV_OBJECTS)

TEST(Events, OneObjectsEventsComeInTheirFixedOrderInEveryKindOfPass)
{
    gui_test::gui_fixture gui;
    probe_value = 0;
    struct step {
        const char* name;
        void (*act)(gui_test::gui_fixture&);
        std::vector<std::string> expected;
    };
    const step steps[] = {
        {"initial pass of a loaded page",
         [](gui_test::gui_fixture& g) { g.start(form_ev); },
         {"2:onfirst", "2:ondraw"}},
        {"no touch", [](gui_test::gui_fixture& g) { g.pass(); }, {"2:onentry", "2:ondraw", "2:onexit=0", "3:onentry"}},
        {"press",
         [](gui_test::gui_fixture& g) {
             g.press(120, 120);
             g.pass();
         },
         // The value the widget changed is written back before onexit.
         {"2:onentry", "2:onclick", "2:onmousedown", "2:ondraw", "2:onexit=1", "3:onentry"}},
        {"hold",
         [](gui_test::gui_fixture& g) { g.pass(); },
         {"2:onentry", "2:onclick", "2:onmousepress", "2:ondraw", "2:onexit=1", "3:onentry"}},
        {"release",
         [](gui_test::gui_fixture& g) {
             g.release();
             g.pass();
         },
         {"2:onentry", "2:onclick", "2:onmouseup", "2:ondraw", "2:onexit=1", "3:onentry"}},
        {"refresh request",
         [](gui_test::gui_fixture& g) {
             set_page_refresh = 1;
             g.pass();
         },
         {"2:oncreate", "2:onentry", "2:ondraw", "2:onexit=1", "3:onentry"}},
    };
    gui.load(form_ev);
    for (const step& s : steps) {
        events.clear();
        s.act(gui);
        EXPECT_EQ(events, s.expected) << s.name;
    }
}

// --- Loadpage and Gopage ----------------------------------------------------------------------

namespace {
int8_t canary;
int8_t lp_seen;
int lp_entries, lp_exits, lp_firsts;
void TWriter()
{
    lp_seen = Var.Byte;
    Var.Byte = 99;
    _dx = me->width;
    _dy = me->height;
    sub_onend();
}
void lp_onentry()
{
    ++lp_entries;
}
void lp_onexit()
{
    ++lp_exits;
}
void lp_onfirst()
{
    ++lp_firsts;
}
}  // namespace

struct lp_Struct {
    OBJ Body;
    OBJ* Form;
    OBJ* writer;
    OBJ* box;
};
lp_Struct* lp;
// clang-format off
#define LP_OBJECTS(ROOT, ROW, COMP) \
/*    name    kind     in    left top  width height caption   variable kind  tag fill border text font     flags state  align dec digits border freq image     hooks */ \
ROOT( page,   TPage,   none, 0,   0,   1024, 600,   "PAGE",   &Null,   NONE, 1,  73,  0,     0,   NO_FONT, 0,    SHOWN, 0,    0,  0,     0,     0,   NO_IMAGE, HOOKS(.onfirst = lp_onfirst)) \
ROW(  writer, TWriter, page, 10,  10,  50,   20,    "writer", &canary, Byte, 1,  224, 0,     0,   NO_FONT, 0,    SHOWN, 0,    0,  0,     0,     0,   NO_IMAGE, HOOKS(.onentry = lp_onentry, .onexit = lp_onexit)) \
ROW(  box,    TBox,    page, 100, 10,  50,   20,    "box",    &Null,   NONE, 1,  28,  0,     0,   NO_FONT, 0,    SHOWN, 0,    0,  0,     0,     0,   NO_IMAGE, NO_HOOKS)
// clang-format on
QUESMAR_PAGE(lp, lp_Struct, LP_OBJECTS)

TEST(Pages, LoadpageMakesTheRecordsButTouchesNoProgramVariableAndRunsNoHook)
{
    gui_test::gui_fixture gui;
    canary = 42;
    lp_entries = lp_exits = lp_firsts = 0;
    gui.load(form_lp);
    ASSERT_NE(lp, nullptr);
    ASSERT_NE(lp->writer, nullptr);
    EXPECT_EQ(canary, 42);     // not written ...
    EXPECT_NE(lp_seen, 42);    // ... and not read: the widget saw the scratch variable
    EXPECT_EQ(page_reset, 0);  // back to 0 after the pass
    EXPECT_EQ(lp_entries, 0);
    EXPECT_EQ(lp_exits, 0);
    EXPECT_EQ(lp_firsts, 0);

    gui.start(form_lp);  // Gopage on a loaded page: onfirst, still no program variable
    EXPECT_EQ(lp_firsts, 1);
    EXPECT_EQ(canary, 42);
    EXPECT_EQ(lp_entries, 0);
    gui.pass();
    EXPECT_EQ(lp_seen, 42);
    EXPECT_EQ(canary, 99);
    EXPECT_EQ(lp_entries, 1);
    EXPECT_EQ(lp_exits, 1);
}

TEST(Pages, RunningAPageAgainRestoresDefaultStatusAndKeepsWhatHandlersWroteIntoRecords)
{
    gui_test::gui_fixture gui;
    gui.load(form_lp);
    gui.start(form_lp);
    gui.pass();
    visible(lp->box, 0);
    enable(lp->writer, 0);
    lp->box->left = 300;
    gui.pass();
    page_end = 1;  // as a handler would: the pass completes, then the page ends
    gui.pass();
    EXPECT_EQ(page_invalidate, 1);
    EXPECT_EQ(num_cam, 0);  // nothing can be hit while a page is ending
    gui.start(form_lp);
    EXPECT_EQ(*lp->box->visible, 1);
    EXPECT_EQ(*lp->writer->enabled, 1);
    EXPECT_EQ(lp->box->left, 300);
}

struct fresh_Struct {
    OBJ Body;
    OBJ* Form;
    OBJ* box;
};
fresh_Struct* fresh;  // run by no other case: never loaded before
// clang-format off
#define FRESH_OBJECTS(ROOT, ROW, COMP) \
/*    name  kind   in    left top width height caption variable kind  tag fill border text font     flags state  align dec digits border freq image     hooks */ \
ROOT( page, TPage, none, 0,   0,  1024, 600,   "PAGE", &Null,   NONE, 1,  73,  0,     0,   NO_FONT, 0,    SHOWN, 0,    0,  0,     0,     0,   NO_IMAGE, HOOKS(.onfirst = lp_onfirst)) \
ROW(  box,  TBox,  page, 10,  10, 50,   50,    "box",  &Null,   NONE, 1,  224, 0,     0,   NO_FONT, 0,    SHOWN, 0,    0,  0,     0,     0,   NO_IMAGE, NO_HOOKS)
// clang-format on
QUESMAR_PAGE(fresh, fresh_Struct, FRESH_OBJECTS)

TEST(Pages, GopageWithoutLoadpageAllocatesInItsInitialPass)
{
    gui_test::gui_fixture gui;
    lp_firsts = 0;
    gui.start(form_fresh);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh->box, nullptr);
    EXPECT_EQ(page_reset, 0);
    EXPECT_EQ(num_cam, 2);
    EXPECT_EQ(lp_firsts, 0);  // a page made in this pass is not re-entered
}

// --- Polling and write-back ---------------------------------------------------------------------

namespace {
int16_t w0, w2, w4;
int8_t flag;
int8_t seen_after;
void wb_after_onentry()
{
    seen_after = flag;
}
}  // namespace

struct poll_Struct {
    OBJ Body;
    OBJ* Form;
    OBJ *f0, *f2, *f4, *toggle, *after;
};
poll_Struct* poll;
// clang-format off
#define POLL_OBJECTS(ROOT, ROW, COMP) \
/*    name    kind     in    left top  width height caption  variable kind  tag fill border text font     flags state  align dec digits border freq image     hooks */ \
ROOT( page,   TPage,   none, 0,   0,   1024, 600,   "PAGE",  &Null,   NONE, 1,  73,  0,     0,   NO_FONT, 0,    SHOWN, 0,    0,  0,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  f0,     TBox,    page, 10,  10,  20,   20,    "f0",    &w0,     Word, 1,  224, 0,     0,   NO_FONT, 0,    SHOWN, 0,    0,  0,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  f2,     TBox,    page, 40,  10,  20,   20,    "f2",    &w2,     Word, 1,  224, 0,     0,   NO_FONT, 0,    SHOWN, 0,    0,  0,     0,     2,   NO_IMAGE, NO_HOOKS) \
ROW(  f4,     TBox,    page, 70,  10,  20,   20,    "f4",    &w4,     Word, 1,  224, 0,     0,   NO_FONT, 0,    SHOWN, 0,    0,  0,     0,     4,   NO_IMAGE, NO_HOOKS) \
ROW(  toggle, TToggle, page, 100, 100, 40,   40,    "t",     &flag,   Byte, 1,  28,  0,     0,   NO_FONT, 0,    SHOWN, 0,    0,  0,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  after,  TBox,    page, 200, 100, 40,   40,    "after", &Null,   NONE, 1,  3,   0,     0,   NO_FONT, 0,    SHOWN, 0,    0,  0,     0,     0,   NO_IMAGE, HOOKS(.onentry = wb_after_onentry))
// clang-format on
QUESMAR_PAGE(poll, poll_Struct, POLL_OBJECTS)

TEST(Values, AVariableChangedByTheProgramIsRedrawnOnItsPollingTurn)
{
    gui_test::gui_fixture gui;
    gui.load(form_poll);
    gui.start(form_poll);
    gui.pass(3);
    struct poll_case {
        int number;
        int16_t* var;
        int frequency;
    };
    const poll_case cases[] = {{2, &w0, 0}, {3, &w2, 2}, {4, &w4, 4}};
    int before[3], first_draw[3] = {-1, -1, -1};
    for (int i = 0; i < 3; i++) {
        before[i] = draws[cases[i].number];
        *cases[i].var = static_cast<int16_t>(*cases[i].var + 1000);
    }
    const int changed_after = obj_loop;
    for (int p = 0; p < 8; p++) {
        gui.pass();
        for (int i = 0; i < 3; i++)
            if (first_draw[i] < 0 && draws[cases[i].number] > before[i]) first_draw[i] = obj_loop;
    }
    for (int i = 0; i < 3; i++) {
        int expected = changed_after + 1;
        const int f = cases[i].frequency;
        if (f >= 2)
            while (expected % (f + 1) != 0) ++expected;
        EXPECT_EQ(first_draw[i], expected) << "frequency " << f;
    }
}

TEST(Values, AValueChangedByAWidgetIsWrittenBackAtOnceAndRepaintedOnePassLater)
{
    gui_test::gui_fixture gui;
    flag = 0;
    gui.load(form_poll);
    gui.start(form_poll);
    gui.pass(3);
    const int toggle = 5;
    const int drawn = draws[toggle];
    gui.press(110, 110);
    gui.pass();
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(seen_after, 1);  // an object registered later in the same pass sees it
    EXPECT_EQ(draws[toggle], drawn);
    gui.pass();
    EXPECT_EQ(draws[toggle], drawn + 1);
    gui.release();
    gui.pass(2);
    EXPECT_EQ(flag, 1);  // toggles once per press
}

// --- More than 199 changes in one pass ------------------------------------------------------------

namespace {
bool show_all;
void many_onentry()
{
    if (show_all) me2->visible = 1;
}
}  // namespace

struct many_Struct {
    OBJ Body;
    OBJ* Form;
    OBJ* m;
};
many_Struct* many;
// clang-format off
#define MANY_OBJECTS(ROOT, ROW, COMP) \
/*    name  kind   in    left top width height caption variable kind  tag fill border text font     flags state              align dec digits border freq image     hooks */ \
ROOT( page, TPage, none, 0,   0,  1024, 600,  "PAGE",  &Null,   NONE, 1,  73,  0,     0,   NO_FONT, 0,    SHOWN,             0,    0,  0,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  m,    TBox,  page, 10,  10, 8,    8,    "m",     &Null,   NONE, 1,  224, 0,     0,   NO_FONT, 0,    HIDDEN | TIMES(250), 0,  0,  0,     0,     0,   NO_IMAGE, HOOKS(.onentry = many_onentry))
// clang-format on
QUESMAR_PAGE(many, many_Struct, MANY_OBJECTS)

TEST(Values, MoreThan199ChangesInOnePassAreDeferredNotLost)
{
    gui_test::gui_fixture gui;
    show_all = false;
    gui.load(form_many);
    gui.start(form_many);
    gui.pass(2);
    auto settled = [] {
        int n = 0;
        for (int i = 2; i < 2 + 250; i++) n += obj_stat[i].vishold == obj_stat[i].visible && obj_stat[i].visible;
        return n;
    };
    auto drawn = [] {
        int n = 0;
        for (int i = 2; i < 2 + 250; i++) n += draws[i] > 0;
        return n;
    };
    EXPECT_EQ(drawn(), 0);
    show_all = true;
    gui.pass();
    EXPECT_EQ(_red, REDRAW_PENDING_LIMIT);
    EXPECT_EQ(settled(), REDRAW_PENDING_LIMIT);
    gui.pass();
    EXPECT_EQ(settled(), 250);
    gui.pass();
    EXPECT_EQ(drawn(), 250);
}

// --- Hidden subtrees -----------------------------------------------------------------------------

namespace {
bool hide_panel;
int child_downs;
void hs_panel_onentry()
{
    me2->visible = hide_panel ? 0 : 1;
}
void hs_child_onmousedown()
{
    ++child_downs;
}
}  // namespace

struct hs_Struct {
    OBJ Body;
    OBJ* Form;
    OBJ *panel, *child;
};
hs_Struct* hs;
// clang-format off
#define HS_OBJECTS(ROOT, ROW, COMP) \
/*    name   kind   in     left top  width height caption  variable kind  tag fill border text font     flags state  align dec digits border freq image     hooks */ \
ROOT( page,  TPage, none,  0,   0,   1024, 600,   "PAGE",  &Null,   NONE, 1,  73,  0,     0,   NO_FONT, 0,    SHOWN, 0,    0,  0,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  panel, TBox,  page,  100, 100, 200,  200,   "panel", &Null,   NONE, 1,  146, 0,     0,   NO_FONT, 0,    SHOWN, 0,    0,  0,     0,     0,   NO_IMAGE, HOOKS(.onentry = hs_panel_onentry)) \
ROW(  child, TBox,  panel, 20,  20,  50,   50,    "child", &Null,   NONE, 1,  224, 0,     0,   NO_FONT, 0,    SHOWN, 0,    0,  0,     0,     0,   NO_IMAGE, HOOKS(.onmousedown = hs_child_onmousedown))
// clang-format on
QUESMAR_PAGE(hs, hs_Struct, HS_OBJECTS)

TEST(Visibility, AHiddenSubtreeIsNeitherDrawnNorTouchableAndLeavesNoPixel)
{
    gui_test::gui_fixture gui;
    hide_panel = false;
    child_downs = 0;
    gui.load(form_hs);
    gui.start(form_hs);
    gui.pass(2);
    EXPECT_EQ(gui.pixel(130, 130), gui_test::palette(224));
    EXPECT_EQ(gui.pixel(250, 250), gui_test::palette(146));
    hide_panel = true;
    gui.pass(3);
    const int child_draws = draws[3];
    EXPECT_EQ(gui.count(100, 100, 200, 200, gui_test::palette(73)), 200 * 200);  // the page's colour only
    EXPECT_EQ(xcampi_dx[2], 0);
    EXPECT_EQ(xcampi_dx[3], 0);
    gui.press(130, 130);
    gui.pass();
    EXPECT_EQ(child_downs, 0);
    EXPECT_EQ(obj_click, 1);  // the page under it
    gui.release();
    gui.pass(3);
    EXPECT_EQ(draws[3], child_draws);
    hide_panel = false;
    gui.pass(3);
    EXPECT_EQ(gui.pixel(130, 130), gui_test::palette(224));
    gui.press(130, 130);
    gui.pass();
    EXPECT_EQ(child_downs, 1);
    gui.release();
    gui.pass();
}

// --- Captions -------------------------------------------------------------------------------------

TEST(Captions, ARepointedCaptionStaysUntilTheLanguageChangesAndItsContainerRepaints)
{
    gui_test::gui_fixture gui;
    gui.load(form_hs);
    gui.start(form_hs);
    gui.pass(3);
    static const char other[] = "another text";
    hs->child->caption = other;  // as a handler would
    const int page_draws = draws[2];
    gui.pass();
    EXPECT_EQ(_red, 1);  // the geometry checksum changed: the container asks for its area
    gui.pass(2);
    EXPECT_EQ(hs->child->caption, other);
    EXPECT_GT(draws[2], page_draws);
    Lang = 1;
    gui.pass();
    EXPECT_STREQ(hs->child->caption, "child");
    EXPECT_EQ(hs->child->lang, 1);
    Lang = 0;
}

// --- Limits of the fixed tables ------------------------------------------------------------------

namespace {
OBJ flat_record;
OBJ deep_records[LEVEL_MAX + 2];
void* flat_page;
void flat_body(void**)
{
    me = &flat_record;
}
void flat_form()
{
    for (int i = 0; i < OBJ_MAX + 100; i++) object(TBox, &flat_page, flat_body, 0, 0, &Null, NONE, 1, 0, nullptr);
}
void deep_fork(void** page);
void deep_body(void**)
{
    me = &deep_records[obj_level];
    me->fork = deep_fork;
    me->width = me->height = 1;
}
void deep_fork(void** page)
{
    object(TBox, page, deep_body, 1, 1, &Null, NONE, 1, 0, "deep");
}
void deep_form()
{
    object(TBox, &flat_page, deep_body, 0, 0, &Null, NONE, 1, 0, "deep");
}
}  // namespace

TEST(Limits, PastTheTablesTheEngineStopsRegisteringAndSaysSoOnce)
{
    gui_test::gui_fixture gui;
    ::testing::internal::CaptureStderr();
    gui.load(flat_form);  // null captions too: checksums and drawing cope
    EXPECT_EQ(num_cam, OBJ_MAX - 1);
    gui.load(flat_form);
    gui.load(deep_form);
    EXPECT_EQ(num_cam, LEVEL_MAX - 1);
    gui.load(deep_form);
    const std::string said = ::testing::internal::GetCapturedStderr();
    auto occurrences = [&](const char* what) {
        int n = 0;
        for (std::size_t at = said.find(what); at != std::string::npos; at = said.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(occurrences("status table"), 1) << said;
    EXPECT_EQ(occurrences("level tables"), 1) << said;
}

// --- Helpers -------------------------------------------------------------------------------------

TEST(Helpers, SwitchPageShowsThePanelWhoseTagTheSelectorHolds)
{
    struct tab_case {
        int selector;
        uint16_t tag;
        unsigned char held;
        uint8_t before, after;
    };
    const tab_case cases[] = {
        {1, 1, 0, 0, 1},       {2, 1, 0, 1, 0}, {-1, 1, 0, 1, 0},
        {-1, 0xFFFF, 0, 1, 0}, {3, 3, 0, 0, 1}, {2, 1, 1, 1, 1},  // held: unchanged
    };
    OBJ o{};
    STATUS st{};
    for (const tab_case& c : cases) {
        me = &o;
        me2 = &st;
        o.tag = c.tag;
        st.visible = c.before;
        Var.Byte = static_cast<int8_t>(c.selector);
        _keypress = c.held;
        switch_page();
        EXPECT_EQ(st.visible, c.after) << c.selector << " " << c.tag;
    }
    _keypress = 0;
    me = nullptr;
    me2 = nullptr;
}

TEST(Helpers, StatusWritersAlignmentAndTransparency)
{
    OBJ o{};
    STATUS st{1, 2, 3, 1, 1, 1, 0};
    o.visible = &st.visible;
    o.enabled = &st.enabled;
    o.vishold = &st.vishold;
    visible(&o, 0);
    enable(&o, 0);
    repaint(&o);
    EXPECT_EQ(st.visible, 0);
    EXPECT_EQ(st.enabled, 0);
    EXPECT_EQ(st.vishold, 0);
    visible(nullptr, 1);  // no record yet: nothing happens

    struct form {
        OBJ Body;
        OBJ* Form;
    } f{};
    f.Form = &o;
    st.vishold = 1;
    me1 = &f.Body;
    ridisegna_pagina();
    EXPECT_EQ(st.vishold, 0);
    me1 = nullptr;

    me = &o;
    Centered();
    EXPECT_EQ(o.tag, 2);
    Left_Aligned();
    EXPECT_EQ(o.tag, 1);
    Right_Aligned();
    EXPECT_EQ(o.tag, 3);
    me = nullptr;

    obj_level = 2;
    TRASPA[1] = 0;
    trasparent(51);
    EXPECT_EQ(TRASPA[1], 255);
    EXPECT_EQ(TRASPA[2], 255 * 204 / 255);
    EXPECT_EQ(TRASPARENT.load(), TRASPA[2]);
    TRASPARENT.store(255);
    obj_level = 0;
}

TEST(Helpers, CompatibilityWindowCallsClearTheCanvasAndKeepTheirSpeed)
{
    gui_test::gui_fixture gui;
    v_color(224, 224);
    v_cls();
    window(640, 480);
    EXPECT_EQ(gui.pixel(1000, 590), 0u);
    EXPECT_EQ(_baud, 312);
    fastwindow(1, 1, 77);
    EXPECT_EQ(_baud, 77);
    assi_fast = 1;
    startwindow(1024, 600, 312, 1);
    EXPECT_EQ(_baud, 312);
    EXPECT_EQ(assi_fast, 0);
}

// The display library asks for the application body; these tests have none.
int winmain()
{
    return 0;
}
