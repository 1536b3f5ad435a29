// Text entry: fixed-place formatting and numbers from the text (tables of the documented
// examples), the steps of an entry, and whole entries typed by an operator on another thread
// through the touch and key variables, on the on-screen keyboard and in keyboard mode.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "graphics/bitmap_fonts.h"
#include "graphics/canvas.h"
#include "graphics/canvas_fixture.h"
#include "graphics/caption_measure.h"
#include "graphics/palette.h"
#include "graphics/text_print.h"
#include "gui/engine_state.h"
#include "gui/keyboard.h"
#include "gui/text_entry.h"
#include "platform/input.h"
#include "runtime/faults.h"
#include "support/entry_operator.h"
#include "support/eventually.h"

// The display back end's start-up calls the application body; these cases never start it.
int winmain()
{
    return 0;
}

namespace {

constexpr uint32_t PAGE = 0x336699;
constexpr int KEY = 56;
constexpr int NUM_X0 = 8 * (50 - 1), NUM_Y0 = 8 * (19 - 1);      // numeric keyboard corner
constexpr int ALPHA_X0 = 8 * (22 - 1), ALPHA_Y0 = 8 * (19 - 1);  // letter keyboard corner
constexpr int MSG_X = NUM_X0 + 16, MSG_Y = NUM_Y0 + 32;          // message start (baseline)

void sleep_ms(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void finger_down(int x, int y)
{
    input_motion(x, y);
    input_button_press(x, y);
}

// The operator: touches keys of the keyboard on show and presses physical keys, each held until
// the entry has taken it and lifted until the entry has seen it go (support/entry_operator.h).
struct operator_hand {
    int x0, y0, nx;
    const char* layout;

    int x_of(int code) const { return x0 + KEY * (index(code) % nx) + KEY / 2; }
    int y_of(int code) const { return y0 + KEY * (index(code) / nx + 1) + KEY / 2; }
    int index(int code) const { return static_cast<int>(std::strchr(layout, code) - layout); }
    // hold_ms 0: a mouse click, whose press and release arrive together (the release waits
    // until the debounced keyboard has taken the touch).
    void tap(int code, int hold_ms = -1) const
    {
        if (hold_ms < 0) {
            EXPECT_TRUE(entry_operator::touch_key(x_of(code), y_of(code))) << "key " << code;
            return;
        }
        finger_down(x_of(code), y_of(code));
        sleep_ms(hold_ms);
        input_button_release();  // waits until the entry has read the press
        EXPECT_TRUE(entry_operator::wait_whole_step());
    }
    void type(const std::string& s) const
    {
        for (char c : s) tap(c);
    }
    static void key(int code) { EXPECT_TRUE(entry_operator::press_key(code)) << "key " << code; }
    // The keyboard up and the entry waiting for its first touch.
    static void wait_for_keyboard()
    {
        ASSERT_TRUE(entry_operator::wait_first_input());
        ASSERT_EQ(tasti_on.load(), 1);
    }
};
const operator_hand NUMERIC{NUM_X0, NUM_Y0, 4, tastiera_num};
const operator_hand LETTERS{ALPHA_X0, ALPHA_Y0, 12, tastiera_alpha2};

OBJ field;  // the object being edited

void use_field(uint8_t kind, int digits, int decimals, const char* caption)
{
    field = OBJ{};
    field.vartype = kind;
    field.digits = static_cast<uint8_t>(digits);
    field.decimals = static_cast<uint8_t>(decimals);
    field.caption = caption;
    field.width = 63;
    field.height = 22;
    field.color = 255;
    field.fontcolor = 0;
    me = &field;
    x_x = 856;
    y_y = 12;
    _dx = field.width;
    _dy = field.height;
    my_scala = 1.0f;
    _fontn = 0;
    _fontx = 1;
    _fonty = 2;
    _fontpnt = nullptr;
    obj_num = 7;
}

// --- Fixed places and numbers --------------------------------------------------------------

std::string spaces(int n)
{
    return std::string(static_cast<size_t>(n), ' ');
}

TEST(FixedPlaces, NumbersAndRealsShowInTheirPlaces)
{
    struct num_case {
        std::string text;
        int skip, w, d;
        const char* shown;
    };
    const num_case nums[] = {
        {spaces(10) + "5", 0, 6, 2, "#  0.05"},               // right-aligned, zero-filled
        {spaces(10) + "-5", 0, 6, 2, "# -0.05"},              // the sign in front of the zeros
        {spaces(12) + "5", 12, 6, 2, "#0.05  "},              // left-aligned, padded
        {spaces(12) + "1234500", 12, 4, 2, "#????"},          // integer part too wide
        {spaces(12) + "12345678900", 12, 8, 2, "#????????"},  // '?' in every place
        {spaces(12) + "100", 12, 7, 2, "#1.00   "},           // f_start 1.0 in keyboard mode
        {spaces(12) + "-5", 12, 7, 2, "#-0.05  "},
        {spaces(9) + "401", 0, 7, 0, "#    401"},  // a Word without decimals
        {"12345", 0, 3, 0, "#345"},                // cut to the last places
        {spaces(9) + "314", 0, 7, 2, "#   3.14"},
    };
    char out[EDIT_TEXT_SIZE];
    for (const num_case& c : nums) {
        format_edit_num(out, sizeof out, c.text.c_str(), c.skip, c.w, c.d);
        EXPECT_STREQ(out, c.shown) << "'" << c.text << "' skip " << c.skip << " w " << c.w << " d " << c.d;
    }
    struct real_case {
        const char* text;
        int w, d;
        const char* shown;
    };
    const real_case reals[] = {
        {"@3.141593         ", 8, 2, "    3.14"},
        {"@12.500000         ", 8, 0, "      12"},
        {"@-1.500000         ", 8, 3, "  -1.500"},
        {"@800.000000         ", 7, 2, " 800.00"},
        {"@123456789.000000         ", 8, 3, "????????"},  // not its first digits
        {"@340282346638528859811704183484516925440.000000         ", 7, 2, "???????"},
        {"@12345678.000000         ", 8, 0, "12345678"},
    };
    for (const real_case& c : reals) {
        format_edit_real(out, sizeof out, c.text, c.w, c.d);
        EXPECT_STREQ(out, c.shown) << c.text << " w " << c.w << " d " << c.d;
    }
    format_edit_real(out, 4, "@3.141593", 8, 2);
    EXPECT_STREQ(out, "   ") << "cut to the buffer";
}

TEST(FixedPlaces, TypedNumbersScaleByTheirDecimalsAndIntegersLandOnTheTypedValue)
{
    struct case_ {
        uint8_t kind;
        const char* text;
        int d;
        float value;
        int truncated;
    };
    const case_ cases[] = {
        {Word, "1.23", 2, 123.1f, 123}, {Real, "1.23", 0, 1.23f, 1},   {Word, "3.14", 2, 314.1f, 314},
        {Byte, "-2", 0, -2.1f, -2},     {Dword, "0.29", 2, 29.1f, 29}, {Word, "-", 0, -0.1f, 0},
        {Real, ".", 0, 0.0f, 0},        {Word, "", 1, -0.1f, 0},       {Real, "2.345", 1, 23.45f, 23},
    };
    for (const case_& c : cases) {
        use_field(c.kind, 7, c.d, "");
        std::snprintf(edit_string, sizeof edit_string, "%s", c.text);
        const float v = input_num(c.d);
        EXPECT_NEAR(v, c.value, 1e-4) << c.text;
        EXPECT_EQ(static_cast<int>(v), c.truncated) << c.text;
        EXPECT_NEAR(input_dnum(c.d), c.value, 1e-4) << c.text;
    }
    EXPECT_FLOAT_EQ(round_n(2.345f, 1), 2.3f);
    EXPECT_FLOAT_EQ(round_n(2.35f, 0), 2.0f);
    EXPECT_FLOAT_EQ(round_n(-1.26f, 1), -1.3f);
}

// --- Steps of an entry -------------------------------------------------------------------

class EntrySteps : public ::testing::Test {
protected:
    void SetUp() override
    {
        tasti_on = 0;
        _tastiera = 0;
        input_button_release();
        Premuto = 0;
        PremT = 0;
        edit_string[0] = '\0';
        in_edit = 7;
        t_inkeX();
        use_field(Word, 7, 2, "points");
        pause();
    }
    // One step with nothing pressed: the repeat guard forgets the last code.
    static int pause() { return input_chars(EDIT_MAX_CHARS); }
    // A physical key read once, as a press whose hold has run out.
    static int key(int code, int max = EDIT_MAX_CHARS)
    {
        Premuto = code;
        PremT = 1;
        const int r = input_chars(static_cast<int16_t>(max));
        pause();
        return r;
    }
    static void keys(const std::string& s, int max = EDIT_MAX_CHARS)
    {
        for (char c : s) key(static_cast<unsigned char>(c), max);
    }
};

TEST_F(EntrySteps, KindsFilterWhatIsTyped)
{
    struct case_ {
        uint8_t kind;
        std::string typed, text;
    };
    const case_ cases[] = {
        {Word, "1.2.3", "1.23"}, {Word, "-5-", "-5"},  {Word, "5-", "5"},
        {Real, "a1b2", "12"},    {Dword, "..7", ".7"}, {String, "a-.b. ", "a-.b. "},
        {Label, "Pw:1", "Pw:1"}, {Byte, "\t9", "9"},   {Word, std::string(1, char(KEY_SHIFT)) + "4", "4"},
    };
    for (const case_& c : cases) {
        use_field(c.kind, 7, 0, "");
        edit_string[0] = '\0';
        keys(c.typed);
        EXPECT_STREQ(edit_string, c.text.c_str()) << c.typed;
        EXPECT_EQ(in_edit.load(), 7);
    }
}

TEST_F(EntrySteps, DeletingConfirmingAndCancelling)
{
    EXPECT_EQ(key('1'), '1');
    EXPECT_EQ(key('2'), '2');
    EXPECT_EQ(key(KEY_BS), KEY_DELETED);
    EXPECT_EQ(key(KEY_ESC_LABEL), KEY_DELETED) << "the key labelled Esc deletes";
    EXPECT_EQ(key(KEY_LEFT), 0) << "nothing left to delete";
    EXPECT_STREQ(edit_string, "");
    EXPECT_EQ(in_edit.load(), 7);
    key(KEY_ENT);
    EXPECT_EQ(in_edit.load(), -1) << "an empty text confirmed cancels";

    in_edit = 7;
    keys("42");
    key(KEY_DEL);  // Del and -> confirm
    EXPECT_EQ(in_edit.load(), 0);
    EXPECT_STREQ(edit_string, "42");

    in_edit = 7;
    key(KEY_CANCEL);
    EXPECT_EQ(in_edit.load(), -1);
    EXPECT_STREQ(edit_string, "") << "Escape drops the text";

    in_edit = 7;
    keys("9");
    key(KEY_RETURN);
    EXPECT_EQ(in_edit.load(), 0);
    EXPECT_EQ(_tastiera.load(), 1) << "Return makes later entries keyboard-mode ones";
}

TEST_F(EntrySteps, AHeldKeyTypesOnceAndAgainOnlyAfterARelease)
{
    Premuto = '7';
    PremT = KEY_HOLD_COUNT;
    EXPECT_EQ(input_chars(EDIT_MAX_CHARS), '7');
    for (int i = 1; i < KEY_HOLD_COUNT; i++) EXPECT_EQ(input_chars(EDIT_MAX_CHARS), 0);
    EXPECT_EQ(Premuto.load(), 0) << "a held key counts as released after its 20 readings";
    EXPECT_EQ(input_chars(EDIT_MAX_CHARS), 0);
    Premuto = '7';
    PremT = KEY_HOLD_COUNT;
    EXPECT_EQ(input_chars(EDIT_MAX_CHARS), '7');
    EXPECT_STREQ(edit_string, "77");
    // A key pressed while the hold counts down is read next, not lost.
    Premuto = '8';
    PremT = KEY_HOLD_COUNT;
    EXPECT_EQ(input_chars(EDIT_MAX_CHARS), '8');
}

TEST_F(EntrySteps, TheTextNeverGrowsPastItsLimitNorPastTheBuffer)
{
    use_field(String, 79, 0, "name");  // the maximised browser asks for 79
    keys(std::string(70, 'x'), 79);
    EXPECT_EQ(std::strlen(edit_string), static_cast<size_t>(EDIT_MAX_CHARS));
    keys("ab", 3);
    EXPECT_EQ(std::strlen(edit_string), static_cast<size_t>(EDIT_MAX_CHARS));

    edit_string[0] = '\0';
    keys("12345", 3);
    EXPECT_STREQ(edit_string, "123");
    key(KEY_CANCEL, 3);
    EXPECT_EQ(in_edit.load(), 7) << "at the limit Escape is ignored";
    EXPECT_EQ(key(KEY_BS, 3), KEY_DELETED) << "deleting still works";
    key('9', 3);
    key(KEY_ENT, 3);
    EXPECT_EQ(in_edit.load(), 0);
    EXPECT_STREQ(edit_string, "129");
}

TEST_F(EntrySteps, ShiftSwitchesTheLetterKeyboardAndBack)
{
    canvas_test::test_canvas canvas(1024, 600, PAGE);
    use_field(String, 18, 0, "name");
    key_autoshow(12, 4, tastiera_alpha2);
    key(KEY_SHIFT);
    EXPECT_EQ(_keys_, tastiera_alpha);
    EXPECT_EQ(_keyboard, tastiera_alpha);
    key(KEY_SHIFT);
    EXPECT_EQ(_keys_, tastiera_alpha2);
    EXPECT_STREQ(edit_string, "");
    keyoff();
    key_autoshow(4, 4, tastiera_num);
    key(KEY_SHIFT);
    EXPECT_EQ(_keys_, tastiera_num) << "other layouts stay";
    keyoff();
    // A shift typed in keyboard mode, after a letter keyboard was shown and hidden.
    key_autoshow(12, 4, tastiera_alpha2);
    keyoff();
    _tastiera = 1;
    key(KEY_SHIFT);
    EXPECT_EQ(tasti_on.load(), 0) << "nothing is shown, so nothing is redrawn";
    EXPECT_EQ(canvas.touched(PAGE).size(), 0u);
}

// --- Whole entries -----------------------------------------------------------------------

class Entry : public ::testing::Test {
protected:
    canvas_test::test_canvas canvas{1024, 600, PAGE};
    std::thread hand;

    void SetUp() override
    {
        tasti_on = 0;
        _tastiera = 0;
        input_button_release();
        Premuto = 0;
        Shutdown = 0;
        multitouch = 0;
        edit_string[0] = '\0';
    }
    void TearDown() override
    {
        if (hand.joinable()) hand.join();
        input_button_release();
        Shutdown = 0;
        keyoff();
    }
    // Runs a whole entry for the current field while `operator_` types on another thread.
    void run(std::function<void()> operator_, int max)
    {
        in_edit = static_cast<short>(obj_num);
        edit_string[0] = '\0';
        hand = std::thread([op = std::move(operator_)] {
            op();
            // An entry still waiting after the last step (a key it never took) is ended by
            // Shutdown: the case fails on its values instead of hanging.
            if (!test::eventually([] { return in_edit.load() <= 0; }, 30000)) Shutdown = 1;
        });
        input_string(static_cast<int16_t>(max));
        hand.join();
    }
    int differing_from(const canvas_test::test_canvas& ref, int x0, int y0, int w, int h) const
    {
        int n = 0;
        for (int y = y0; y < y0 + h; y++)
            for (int x = x0; x < x0 + w; x++) n += canvas.at(x, y) != ref.at(x, y);
        return n;
    }
};

TEST_F(Entry, NumbersAreTypedOnTheNumericKeyboard)
{
    struct case_ {
        uint8_t kind;
        std::string taps;
        const char* text;
    };
    const case_ cases[] = {
        {Word, "3.14", "3.14"},
        {Real, "2.345", "2.345"},
        {Word, "1.2.3", "1.23"},
        {Real, std::string("-9") + char(KEY_BS) + "8", "-8"},
    };
    for (const case_& c : cases) {
        use_field(c.kind, 7, 2, "start MHz.");
        run(
            [&] {
                operator_hand::wait_for_keyboard();
                NUMERIC.type(c.taps);
                NUMERIC.tap(KEY_ENT);
            },
            7);
        EXPECT_EQ(in_edit.load(), 0) << c.taps;
        EXPECT_STREQ(edit_string, c.text);
        EXPECT_EQ(tasti_on.load(), 0);
    }
}

// A mouse click's press and release arrive together: each key is still typed once, because
// the release waits until the debounced keyboard has taken the touch.
TEST_F(Entry, ClicksWithNoHoldTypeEachKey)
{
    use_field(Word, 7, 0, "points");
    run(
        [&] {
            operator_hand::wait_for_keyboard();
            for (char c : std::string("520")) NUMERIC.tap(c, 0);
            NUMERIC.tap(KEY_ENT, 0);
        },
        7);
    EXPECT_EQ(in_edit.load(), 0);
    EXPECT_STREQ(edit_string, "520");
}

TEST_F(Entry, AnEmptyEntryOrEscapeIsCancelled)
{
    use_field(Word, 7, 0, "points");
    run(
        [] {
            operator_hand::wait_for_keyboard();
            NUMERIC.tap(KEY_ENT);
        },
        7);
    EXPECT_EQ(in_edit.load(), -1);
    run(
        [] {
            operator_hand::wait_for_keyboard();
            NUMERIC.type("12");
            operator_hand::key(KEY_CANCEL);
        },
        7);
    EXPECT_EQ(in_edit.load(), -1);
    EXPECT_STREQ(edit_string, "");
    EXPECT_EQ(Shutdown.load(), 0) << "Escape during an entry does not end the program";
}

TEST_F(Entry, AHeldKeyTypesOnceAndASlideTypesNothingUntilLifted)
{
    use_field(Word, 7, 0, "points");
    run(
        [] {
            operator_hand::wait_for_keyboard();
            NUMERIC.tap('7', 600);  // held for many readings
            const unsigned taken = key_touches_taken.load();
            finger_down(NUMERIC.x_of('1'), NUMERIC.y_of('1'));
            EXPECT_TRUE(test::eventually([taken] { return key_touches_taken.load() != taken; }));
            input_motion(NUMERIC.x_of('2'), NUMERIC.y_of('2'));  // slid onto the next key
            EXPECT_TRUE(entry_operator::wait_whole_step());
            input_motion(NUMERIC.x_of('3'), NUMERIC.y_of('3'));
            EXPECT_TRUE(entry_operator::wait_whole_step());
            input_button_release();
            EXPECT_TRUE(entry_operator::wait_whole_step());
            NUMERIC.tap('4');
            NUMERIC.tap('4');  // the same key pressed again types again
            NUMERIC.tap(KEY_ENT);
        },
        7);
    EXPECT_EQ(in_edit.load(), 0);
    EXPECT_STREQ(edit_string, "7144");
}

TEST_F(Entry, TextIsTypedOnTheLetterKeyboardAndALabelEchoesAsterisks)
{
    canvas_test::test_canvas stars(1024, 600, PAGE);  // the bar's first two cells showing "**"
    v_locate(MSG_X, MSG_Y);
    v_font(0, 1, 2);
    _color(0, 255);
    v_print("**");
    canvas.attach();
    use_field(Label, 18, 0, "password");
    std::atomic<int> unlike_stars{-1};
    run(
        [&] {
            operator_hand::wait_for_keyboard();
            LETTERS.type("ab");
            // What the bar shows after "ab": looked at while the entry waits for the next key.
            const int bar_x = ALPHA_X0 + 16, bar_y = ALPHA_Y0 + 16;
            int n = 0;
            for (int y = 0; y < 16; y++)
                for (int x = 0; x < 16; x++)
                    n += canvas.at(bar_x + x, bar_y + y) != stars.at(MSG_X + x, MSG_Y - 16 + y);
            unlike_stars = n;
            LETTERS.tap(KEY_ENT);
        },
        18);
    EXPECT_EQ(in_edit.load(), 0);
    EXPECT_STREQ(edit_string, "ab");
    EXPECT_EQ(unlike_stars.load(), 0);

    use_field(String, 18, 0, "name");
    run(
        [] {
            operator_hand::wait_for_keyboard();
            LETTERS.type("k1");
            LETTERS.tap(KEY_SHIFT);
            LETTERS.tap('a');  // the key in that place: 'A' on the shifted layout
            LETTERS.tap(KEY_ENT);
        },
        18);
    EXPECT_STREQ(edit_string, "k1A");
}

TEST_F(Entry, ReturnConfirmsAndLaterEntriesTypeInPlace)
{
    use_field(Word, 7, 0, "points");
    run(
        [] {
            operator_hand::wait_for_keyboard();
            NUMERIC.type("5");
            operator_hand::key(KEY_RETURN);
        },
        7);
    EXPECT_EQ(in_edit.load(), 0);
    EXPECT_STREQ(edit_string, "5");
    EXPECT_EQ(_tastiera.load(), 1);
    EXPECT_EQ(tasti_on.load(), 0);

    // Keyboard mode: nothing over the page; the field shows its value inverted, keys type in
    // place and a touch confirms (the touch is dropped for the page).
    canvas.fill(PAGE);
    Var.Word = 401;
    std::atomic<uint32_t> box_colour{0};
    std::atomic<int> keyboard_shown{-1};
    run(
        [&] {
            ASSERT_TRUE(entry_operator::wait_first_input());  // the field drawn inverted, waiting
            box_colour = canvas.at(x_x + 1, y_y + 1);
            keyboard_shown = tasti_on.load();
            operator_hand::key('4');
            operator_hand::key('2');
            finger_down(100, 100);
            sleep_ms(150);
            input_button_release();
        },
        7);
    EXPECT_EQ(in_edit.load(), 0);
    EXPECT_STREQ(edit_string, "42");
    EXPECT_EQ(box_colour.load(), static_cast<uint32_t>(palette_rgb(0))) << "background is the field's ink";
    EXPECT_EQ(keyboard_shown.load(), 0);
    EXPECT_EQ(multitouch.load(), 2) << "the confirming touch must not reach the page";
    for (int x = 0; x < 1024; x += 8) ASSERT_EQ(canvas.at(x, 300), PAGE) << "nothing drawn over the page";

    multitouch = 0;
    run(
        [] {
            ASSERT_TRUE(entry_operator::wait_first_input());
            finger_down(100, 100);
            sleep_ms(150);
            input_button_release();
        },
        7);
    EXPECT_EQ(in_edit.load(), -1) << "a touch with nothing typed cancels";
}

TEST_F(Entry, ShutdownEndsTheEntryAsCancelled)
{
    use_field(Word, 7, 0, "points");
    // While the caption waits for the first touch, while typing, and with a finger held.
    const std::function<void()> moments[] = {
        [] { operator_hand::wait_for_keyboard(); },
        [] {
            operator_hand::wait_for_keyboard();
            NUMERIC.type("12");
        },
        [] {
            operator_hand::wait_for_keyboard();
            finger_down(NUMERIC.x_of('3'), NUMERIC.y_of('3'));
            sleep_ms(200);
        },
    };
    for (const auto& before : moments) {
        Shutdown = 0;
        run(
            [&] {
                before();
                sleep_ms(50);
                Shutdown = 1;
            },
            7);
        EXPECT_EQ(in_edit.load(), -1);
        EXPECT_EQ(tasti_on.load(), 0);
        input_button_release();
    }
    _tastiera = 1;  // keyboard mode waits for the first key or touch
    Shutdown = 0;
    run(
        [] {
            sleep_ms(100);
            Shutdown = 1;
        },
        7);
    EXPECT_EQ(in_edit.load(), -1);
}

}  // namespace
