// The edit field: a confirmed text converted into the bound value by kind (saturating at the
// kind's range), and fields on a running page edited through the on-screen keyboard and in
// keyboard mode, by an operator on another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "gui/edit_field.h"
#include "gui/engine_state.h"
#include "gui/keyboard.h"
#include "gui/page_table.h"
#include "gui/text_entry.h"
#include "support/entry_operator.h"
#include "support/eventually.h"
#include "support/gui_fixture.h"

// The display back end's start-up calls the application body; these cases never start it.
int winmain()
{
    return 0;
}

namespace {

// Calls the conversion directly, without a page: the text goes in through the global edit_string
// and the result comes out in the union.
TEST(EditStore, TypedTextBecomesTheValueOfItsKindAndSaturatesInsteadOfWrapping)
{
    struct case_ {
        uint8_t kind;
        // Decimals of the field. Integer kinds store the value scaled by ten to this power, so
        // "3.14" with 2 gives 314; Real and Aux4 are rounded to that many places instead.
        int d;
        const char* typed;
        long long integer;  // Byte/Word/Dword and the Aux integers, as stored
        double real;        // Real and Aux4
    };
    static const std::string nines(EDIT_MAX_CHARS, '9');
    // 65937 is 65536 + 401, so plain truncation to 16 bits would give a believable 401; the
    // expected result is the limit, 32767. The row 1.26 to 1.3 shows rounding rather than cutting.
    const case_ cases[] = {
        {Word, 2, "3.14", 314, 0},
        {Word, 0, "401", 401, 0},
        {Word, 0, "65937", INT16_MAX, 0},  // not 401
        {Word, 0, "-99999", INT16_MIN, 0},
        {Word, 0, "-12", -12, 0},
        {Byte, 0, "300", INT8_MAX, 0},
        {Byte, 1, "-1.5", -15, 0},
        {Aux1, 0, "300", UINT8_MAX, 0},
        {Aux1, 0, "-5", 0, 0},
        {Aux2, 0, "70000", UINT16_MAX, 0},
        {Dword, 0, "99999999999", INT32_MAX, 0},
        {Dword, 3, "1.5", 1500, 0},
        {Aux3, 0, "5000000000", UINT32_MAX, 0},
        {Word, 0, "", 0, 0},  // nothing parses: 0
        {Real, 1, "2.345", 0, 2.3f},
        {Real, 2, "-1.234", 0, -1.23f},
        {Real, 0, nines.c_str(), 0, FLT_MAX},  // past the float range
        {Aux4, 1, "1.26", 0, 1.3f},
    };
    OBJ field{};
    for (const case_& c : cases) {
        field.vartype = c.kind;
        me = &field;
        std::snprintf(edit_string, sizeof edit_string, "%s", c.typed);
        // A fresh zeroed union for each row, so a value left by the row before cannot pass for
        // this one's result.
        varunion v{};
        // The result 1 means a value was stored, which holds for the empty text too: it stores 0.
        EXPECT_EQ(edit_store_entry(v, c.kind, c.d, 1.0f), 1);
        switch (c.kind) {
            case Byte:
                EXPECT_EQ(v.Byte, c.integer) << c.typed;
                break;
            case Aux1:
                // Aux1 shares the signed Byte member; without the cast a stored 255 would read as
                // -1. Aux2 and Aux3 need the same with Word and Dword.
                EXPECT_EQ(static_cast<uint8_t>(v.Byte), c.integer) << c.typed;
                break;
            case Word:
                EXPECT_EQ(v.Word, c.integer) << c.typed;
                break;
            case Aux2:
                EXPECT_EQ(static_cast<uint16_t>(v.Word), c.integer) << c.typed;
                break;
            case Dword:
                EXPECT_EQ(v.Dword, c.integer) << c.typed;
                break;
            case Aux3:
                EXPECT_EQ(static_cast<uint32_t>(v.Dword), c.integer) << c.typed;
                break;
            case Real:
                EXPECT_FLOAT_EQ(v.Real, static_cast<float>(c.real)) << c.typed;
                break;
            case Aux4:
                // The expected 1.3f was widened to double, about 1.29999995, so this holds for a
                // value rounded in float precision and not for the double 1.3.
                EXPECT_DOUBLE_EQ(v.Double, c.real) << c.typed;
                break;
        }
    }
}

TEST(EditStore, TextsAreCutAndTerminatedInsideTheValueAndObjectsStoreNothing)
{
    OBJ field{};
    me = &field;
    varunion v;
    // Filled with a non-zero byte so that a missing terminator shows: strlen would run on past the
    // copied characters.
    std::memset(&v, 'Z', sizeof v);
    std::snprintf(edit_string, sizeof edit_string, "%s", std::string(EDIT_MAX_CHARS, 'n').c_str());
    EXPECT_EQ(edit_store_entry(v, String, 0, 1.0f), 1);
    EXPECT_EQ(std::strlen(v.String), static_cast<size_t>(VAR_STRING_COPY));
    std::snprintf(edit_string, sizeof edit_string, "vna.cal");
    EXPECT_EQ(edit_store_entry(v, Label, 0, 1.0f), 1);
    EXPECT_STREQ(v.String, "vna.cal");
    // Filled again so that a write by the two kinds that store nothing would be seen in the first
    // byte.
    std::memset(&v, 'Z', sizeof v);
    EXPECT_EQ(edit_store_entry(v, Object, 0, 1.0f), 0);
    EXPECT_EQ(edit_store_entry(v, NONE, 0, 1.0f), 0);
    EXPECT_EQ(v.String[0], 'Z');
}

}  // namespace

// --- Fields on a running page ------------------------------------------------------------

int16_t word2 = 0;     // Word, 2 decimals
float real1 = 0;       // Real, 1 decimal
int16_t points = 401;  // Word, like the number of sweep points
char name_text[64];    // String
char secret[64];       // Label
// What a two-character Label must look like, shown by a plain String field as the reference for
// esecret.
char stars[64] = "**";
// Reference picture for eword2: a Real of 3.14 must look the same as the Word 314 with 2 decimals.
float ref314 = 3.14f;
int16_t shown = 5;
int16_t periodic = 9;
char right_text[64] = "abc";

// clang-format off
#define EDIT_OBJECTS(ROOT, ROW, COMP) \
/*    name      kind   in    left top  width height caption   variable    kind    tag fill           border text font                   flags state  align dec digits border freq image     hooks */ \
ROOT( page,     TPage, none, 0,   0,   1024, 600,   "PAGE",   &Null,      NONE,   1,  rgb(0xC0C0C0), 0,     0,   NO_FONT,               0,    SHOWN, 0,    0,  0,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  eword2,   TEdit, page, 100, 20,  63,   22,    "scaled", &word2,     Word,   1,  255,           0,     0,   BUILTIN_FONT(0, 1, 2), 6,    SHOWN, 6,    2,  7,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  eref,     TEdit, page, 100, 50,  63,   22,    "ref",    &ref314,    Real,   1,  255,           0,     0,   BUILTIN_FONT(0, 1, 2), 0,    SHOWN, 6,    2,  7,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  ereal1,   TEdit, page, 100, 80,  63,   22,    "real",   &real1,     Real,   1,  255,           0,     0,   BUILTIN_FONT(0, 1, 2), 6,    SHOWN, 6,    1,  7,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  epoints,  TEdit, page, 100, 110, 63,   22,    "points", &points,    Word,   1,  255,           0,     0,   BUILTIN_FONT(0, 1, 2), 6,    SHOWN, 6,    0,  7,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  ename,    TEdit, page, 100, 440, 162,  22,    "name",   name_text,  String, 1,  255,           0,     0,   BUILTIN_FONT(0, 1, 2), 6,    SHOWN, 6,    0,  18,    0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  esecret,  TEdit, page, 100, 470, 162,  22,    "secret", secret,     Label,  1,  255,           0,     0,   BUILTIN_FONT(0, 1, 2), 6,    SHOWN, 6,    0,  18,    0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  estars,   TEdit, page, 100, 500, 162,  22,    "stars",  stars,      String, 1,  255,           0,     0,   BUILTIN_FONT(0, 1, 2), 0,    SHOWN, 6,    0,  18,    0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  eshown,   TEdit, page, 700, 20,  63,   22,    "shown",  &shown,     Word,   1,  255,           0,     0,   BUILTIN_FONT(0, 1, 2), 0,    SHOWN, 6,    0,  7,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  eperiod,  TEdit, page, 700, 50,  63,   22,    "period", &periodic,  Word,   1,  255,           0,     0,   BUILTIN_FONT(0, 1, 2), 7,    SHOWN, 6,    0,  7,     0,     0,   NO_IMAGE, NO_HOOKS) \
ROW(  eright,   TEdit, page, 700, 80,  162,  22,    "right",  right_text, String, 1,  255,           0,     0,   BUILTIN_FONT(0, 1, 2), 0,    SHOWN, 6,    0,  18,    0,     3,   NO_IMAGE, NO_HOOKS)
// clang-format on

struct edits_Struct {
    OBJ Body;
    OBJ* Form;
    QUESMAR_PAGE_SLOTS(EDIT_OBJECTS)
};
// The tests reach their fields through this pointer, so they may use it only after SetUp has
// started the page.
edits_Struct* edits;
QUESMAR_PAGE(edits, edits_Struct, EDIT_OBJECTS)

namespace {

constexpr int KEY = 56;
// Cells are 8 pixels and counted from 1: column 50 starts at x = 392 and row 19 at y = 144. The
// letter keyboard starts at column 22, x = 168.
constexpr int NUM_X0 = 8 * (50 - 1), NUM_Y0 = 8 * (19 - 1);
constexpr int ALPHA_X0 = 8 * (22 - 1), ALPHA_Y0 = 8 * (19 - 1);

// The operator's finger on the keyboard shown, and the physical keys: each held until the
// entry has taken it and lifted until the entry has seen it go (support/entry_operator.h).
struct hand {
    int x0, y0, nx;
    const char* layout;
    // Turns a key code into the centre of its key. The row gets one added because the message bar
    // takes the first 56 pixels. For '5' on the numeric keyboard, index 4 is column 0 of the
    // second key row: x = 392 + 28 = 420, y = 144 + 112 + 28 = 284.
    void tap(int code) const
    {
        // The code must be in the layout, since strchr gives null for one that is not; for a code
        // that occurs twice the first key is touched.
        const int i = static_cast<int>(std::strchr(layout, code) - layout);
        const int x = x0 + KEY * (i % nx) + KEY / 2, y = y0 + KEY * (i / nx + 1) + KEY / 2;
        EXPECT_TRUE(entry_operator::touch_key(x, y)) << "key " << code;
    }
    void type(const std::string& s) const
    {
        for (char c : s) tap(static_cast<unsigned char>(c));
    }
};
const hand NUMERIC{NUM_X0, NUM_Y0, 4, tastiera_num};
const hand LETTERS{ALPHA_X0, ALPHA_Y0, 12, tastiera_alpha2};

void key(int code)
{
    EXPECT_TRUE(entry_operator::press_key(code)) << "key " << code;
}

// After the operator's last step: an entry still waiting (a key it never took) is ended by
// Shutdown, so the case fails on its values instead of hanging.
void end_entry_left_waiting()
{
    if (!test::eventually([] { return in_edit.load() <= 0; }, 30000)) Shutdown = 1;
}

// The keyboard up and the entry waiting for its first touch.
void wait_for_keyboard()
{
    // Must come before the look at tasti_on, because the keyboard is put up by the other thread. A
    // failed ASSERT leaves just this function, and the calling operator goes on with its steps.
    ASSERT_TRUE(entry_operator::wait_first_input());
    ASSERT_EQ(tasti_on.load(), 1);
}

class EditPage : public ::testing::Test {
protected:
    gui_test::gui_fixture gui;

    void SetUp() override
    {
        // The page and its variables are globals that outlive a case, and one case leaves keyboard
        // mode switched on. They are reset before the start so that the first passes already draw
        // the known values.
        _tastiera = 0;
        word2 = 0;
        real1 = 0;
        points = 401;
        shown = 5;
        std::memset(name_text, 0, sizeof name_text);
        std::snprintf(secret, sizeof secret, "old");
        gui.start(form_edits);
        gui.pass(2);
    }
    void TearDown() override
    {
        // One case ends with the finger down and another with Shutdown set; either would carry
        // over into the next case.
        touch_premuto = 0;
        Shutdown = 0;
    }
    // Table positions serve directly as screen positions here because the page itself lies at 0,
    // 0.
    static int centre_x(const OBJ* o) { return o->left + o->width / 2; }
    static int centre_y(const OBJ* o) { return o->top + o->height / 2; }
    // Touches the field, then runs the pass in which its entry runs while the operator types.
    void edit(const OBJ* field, const std::function<void()>& operator_)
    {
        gui.press(centre_x(field), centre_y(field));
        gui.pass();
        gui.release();
        // The operator must be running before the next pass, which does not return until the entry
        // ends. Joining before the last two passes means the stored value is final when they
        // redraw the field.
        std::thread t([&] {
            operator_();
            end_entry_left_waiting();
        });
        gui.pass();
        t.join();
        gui.pass(2);
    }
    // Pixels of the box of a that differ from the box of b.
    int box_difference(const OBJ* a, const OBJ* b) const
    {
        // Both boxes are walked with a's size, so the two fields must be equally large.
        int n = 0;
        for (int y = 0; y < a->height; y++)
            for (int x = 0; x < a->width; x++)
                n += gui.pixel(a->left + x, a->top + y) != gui.pixel(b->left + x, b->top + y);
        return n;
    }
    // For looking at the page: QUESMAR_TEST_PNG_DIR=dir writes dir/<name>.ppm.
    void snapshot(const char* name) const
    {
        if (const char* dir = std::getenv("QUESMAR_TEST_PNG_DIR"))
            gui.save_ppm((std::string(dir) + "/" + name + ".ppm").c_str());
    }
    // Palette entry 0 is the text colour of all the fields in the table.
    int ink(const OBJ* o) const { return gui.count(o->left, o->top, o->width, o->height, gui_test::palette(0)); }
};

TEST_F(EditPage, TypedValuesAreStoredByKindAndShownInTheFieldsPlaces)
{
    edit(edits->eword2, [this] {
        wait_for_keyboard();
        NUMERIC.type("3.14");
        snapshot("edit_page_typing");
        NUMERIC.tap(KEY_ENT);
    });
    EXPECT_EQ(word2, 314);
    EXPECT_EQ(in_edit.load(), 0);
    EXPECT_EQ(old_edit, 0);
    // Guards the comparison below, which two empty boxes would pass as well.
    EXPECT_GT(ink(edits->eword2), 20);
    EXPECT_EQ(box_difference(edits->eword2, edits->eref), 0) << "314 with 2 decimals shows as 3.14";

    edit(edits->ereal1, [] {
        wait_for_keyboard();
        NUMERIC.type("2.345");
        NUMERIC.tap(KEY_ENT);
    });
    EXPECT_FLOAT_EQ(real1, 2.3f);
    snapshot("edit_page_values");

    edit(edits->epoints, [] {
        wait_for_keyboard();
        NUMERIC.type("1.2.3");
        NUMERIC.tap(KEY_ENT);
    });
    // The second point does not spoil the entry: with 0 decimals 1 is stored, neither 0 nor 123.
    EXPECT_EQ(points, 1);

    edit(edits->epoints, [] {
        wait_for_keyboard();
        NUMERIC.type("65937");
        NUMERIC.tap(KEY_ENT);
    });
    EXPECT_EQ(points, INT16_MAX) << "saturated, not wrapped to 401";
}

TEST_F(EditPage, TextAndLabelFieldsTakeLettersAndALabelShowsAsterisks)
{
    edit(edits->ename, [] {
        wait_for_keyboard();
        LETTERS.type("k1");
        LETTERS.tap(KEY_ENT);
    });
    EXPECT_STREQ(name_text, "k1");
    edit(edits->esecret, [] {
        wait_for_keyboard();
        LETTERS.type("ab");
        LETTERS.tap(KEY_ENT);
    });
    EXPECT_STREQ(secret, "ab");
    EXPECT_GT(ink(edits->esecret), 10);
    // The variable holds the plain "ab"; the masking happens in the drawing alone.
    EXPECT_EQ(box_difference(edits->esecret, edits->estars), 0) << "two asterisks, not the text";
}

TEST_F(EditPage, AnEmptyEntryEscapeOrShutdownLeaveTheValueAsItWas)
{
    edit(edits->epoints, [] {
        wait_for_keyboard();
        // Confirming with nothing typed counts as a cancel. The conversion would turn an empty
        // text into 0, so it must not be reached here.
        NUMERIC.tap(KEY_ENT);
    });
    EXPECT_EQ(points, 401);
    EXPECT_EQ(old_edit, OLD_EDIT_CANCELLED);
    EXPECT_EQ(in_edit.load(), 0);
    edit(edits->epoints, [] {
        wait_for_keyboard();
        NUMERIC.type("12");
        key(KEY_CANCEL);
    });
    EXPECT_EQ(points, 401);
    EXPECT_EQ(Shutdown.load(), 0) << "Escape in an entry does not end the program";
    edit(edits->epoints, [] {
        wait_for_keyboard();
        NUMERIC.type("7");
        // Ends the entry with a typed but unconfirmed 7, which must be dropped and the keyboard
        // taken down.
        Shutdown = 1;
    });
    EXPECT_EQ(points, 401);
    EXPECT_EQ(tasti_on.load(), 0);
}

TEST_F(EditPage, ATextFieldWithFrequency3EndsItsTextAtTheRightEdge)
{
    const OBJ* f = edits->eright;
    const uint32_t black = gui_test::palette(0);
    // Three characters of 8 pixels make 24, so the text fills columns 838 to 861 of the box that
    // starts at 700, and the columns before them must hold no ink.
    const int text_w = 3 * 8;
    EXPECT_GT(gui.count(f->left + f->width - text_w, f->top, text_w, f->height, black), 20);
    EXPECT_EQ(gui.count(f->left, f->top, f->width - text_w, f->height, black), 0);
}

TEST_F(EditPage, DisplayAndPeriodicFieldsNeverStartAnEntry)
{
    // These two differ from the editable fields in their flags, 0 and 7 instead of 6. No operator
    // thread is needed, as no entry may start.
    for (const OBJ* field : {edits->eshown, edits->eperiod}) {
        gui.press(centre_x(field), centre_y(field));
        gui.pass(2);
        gui.release();
        gui.pass(2);
        EXPECT_EQ(in_edit.load(), 0) << field->caption;
        EXPECT_EQ(tasti_on.load(), 0);
    }
}

TEST_F(EditPage, ReturnSwitchesToKeyboardModeWhereTheFieldTakesKeysAndTheConfirmingTouchStaysOffThePage)
{
    edit(edits->epoints, [] {
        wait_for_keyboard();
        NUMERIC.type("5");
        // Return both confirms the 5 and switches the mode, where Ent would just confirm.
        key(KEY_RETURN);
    });
    EXPECT_EQ(points, 5);
    EXPECT_EQ(_tastiera.load(), 1);

    const OBJ* f = edits->epoints;
    // Written on the operator's thread and read here after the join; -1 stays if the wait failed
    // and nothing was measured.
    std::atomic<int> inverted{-1};
    std::atomic<int> keyboard{-1};
    // The steps of edit() are written out because its closing passes would run before the checks,
    // and the confirming finger has to stay down beyond the entry.
    gui.press(centre_x(f), centre_y(f));
    gui.pass();
    gui.release();
    std::thread t([&] {
        ASSERT_TRUE(entry_operator::wait_first_input());                           // the field drawn inverted, waiting
        // The top three rows must be ink across the full width, 63 × 3 = 189 pixels, which a
        // normally drawn field would not give.
        inverted = gui.count(f->left, f->top, f->width, 3, gui_test::palette(0));  // filled in its ink
        keyboard = tasti_on.load();
        key('7');
        key('7');
        gui.press(centre_x(f), centre_y(f));  // confirms, on the field itself
    });
    gui.pass();
    t.join();
    EXPECT_EQ(inverted.load(), f->width * 3);
    EXPECT_EQ(keyboard.load(), 0) << "no keyboard over the page";
    // A touch that merely continues must not count as a new one; the field accepts the next touch
    // after the release below.
    gui.pass(3);  // the finger still down on the field
    EXPECT_EQ(points, 77);
    EXPECT_EQ(in_edit.load(), 0) << "the confirming touch started no new entry";
    gui.release();
    gui.pass(2);
    EXPECT_EQ(in_edit.load(), 0);
    gui.press(centre_x(f), centre_y(f));
    gui.pass();
    // The number is the row in EDIT_OBJECTS with the page as 1, so a row added above epoints
    // changes it. The case stops after one pass, since the next would run the entry with no
    // operator to end it.
    EXPECT_EQ(in_edit.load(), 5) << "a later touch on the field (object 5) starts the next entry";
}

}  // namespace
