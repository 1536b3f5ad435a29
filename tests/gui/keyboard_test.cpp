// The on-screen keyboard: its layouts, where it is drawn and which key a touch hits, the
// debounced reading of the finger, the message bar, and the page put back when it goes.
//
// The canvas is the design size 1024 × 600 (56-pixel keys, standard metrics). Touches are
// written through the input handlers of platform/input.h, as the event thread would.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "graphics/canvas.h"
#include "graphics/canvas_fixture.h"
#include "graphics/images.h"
#include "graphics/palette.h"
#include "gui/keyboard.h"
#include "platform/input.h"
#include "runtime/faults.h"
#include "runtime/locks.h"
#include "support/eventually.h"

// The display back end's start-up calls the application body; these cases never start it.
int winmain()
{
    return 0;
}

namespace {

constexpr uint32_t PAGE = 0x336699;  // what the page under the keyboard looks like
constexpr int KEY = 56;

// Top-left corner of a keyboard shown by key_autoshow, in pixels.
struct corner {
    int x, y;
};
constexpr corner NUM_KEYS{8 * (50 - 1), 8 * (19 - 1)};    // column 50, row 19
constexpr corner ALPHA_KEYS{8 * (22 - 1), 8 * (19 - 1)};  // column 22, row 19

// Centre of key (row j, column k) of a keyboard whose corner is c.
int key_x(corner c, int k)
{
    return c.x + KEY * k + KEY / 2;
}
int key_y(corner c, int j)
{
    return c.y + KEY * (j + 1) + KEY / 2;
}

void finger_down(int x, int y)
{
    input_motion(x, y);
    input_button_press(x, y);
}

void finger_up()
{
    input_button_release();
}

void sleep_ms(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Each case starts with no keyboard, no touch and no key.
class Keyboard : public ::testing::Test {
protected:
    canvas_test::test_canvas canvas{1024, 600, PAGE};

    void SetUp() override
    {
        tasti_on = 0;
        _tastiera = 0;
        tasto_custom = 0;
        key_msg_font = 0;
        t_inkeX();
        finger_up();
        Premuto = 0;
        Shutdown = 0;
    }
    void TearDown() override
    {
        finger_up();
        keyoff();
        Shutdown = 0;
    }

    // A built-in image painted alone on a page, as a reference for what the keyboard shows.
    static std::vector<uint32_t> reference(const unsigned char* image, int size)
    {
        canvas_test::test_canvas scratch(size, size, PAGE);
        v_locate(0, 0);
        _color(0, 255);
        v_paint(image);
        std::vector<uint32_t> px;
        for (int y = 0; y < size; y++)
            for (int x = 0; x < size; x++) px.push_back(scratch.at(x, y));
        return px;
    }
    int differing(const std::vector<uint32_t>& ref, int x0, int y0, int size) const
    {
        int n = 0;
        for (int y = 0; y < size; y++)
            for (int x = 0; x < size; x++) n += canvas.at(x0 + x, y0 + y) != ref[y * size + x];
        return n;
    }
    int changed_outside(int x0, int y0, int w, int h) const
    {
        int n = 0;
        for (int y = 0; y < canvas.h; y++)
            for (int x = 0; x < canvas.w; x++) {
                const bool inside = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
                if (!inside) n += canvas.at(x, y) != PAGE;
            }
        return n;
    }
    int dark_pixels(int x0, int y0, int w, int h) const
    {
        int n = 0;
        for (int y = y0; y < y0 + h; y++)
            for (int x = x0; x < x0 + w; x++) n += canvas.at(x, y) == 0;
        return n;
    }
    void write_png(const std::string& name) const
    {
        const char* dir = std::getenv("QUESMAR_TEST_PNG_DIR");
        if (dir == nullptr) return;
        std::vector<unsigned char> rgb;
        for (int y = 0; y < canvas.h; y++)
            for (int x = 0; x < canvas.w; x++) {
                const uint32_t p = canvas.at(x, y);
                rgb.push_back(static_cast<unsigned char>(p >> 16));
                rgb.push_back(static_cast<unsigned char>(p >> 8));
                rgb.push_back(static_cast<unsigned char>(p));
            }
        stbi_write_png((std::string(dir) + "/" + name).c_str(), canvas.w, canvas.h, 3, rgb.data(), canvas.w * 3);
    }
};

TEST(KeyboardLayouts, EveryLayoutHoldsItsRowsAsTheTablesGiveThem)
{
    struct row_case {
        const char* layout;
        int row, nx;
        std::string keys;
    };
    const row_case cases[] = {
        {tastiera_num, 0, 4, "1234"},
        {tastiera_num, 2, 4, "90.-"},
        {tastiera_num, 3, 4, {KEY_BS, KEY_BLANK, KEY_ESC_LABEL, KEY_ENT}},
        {tastiera_alpha2, 0, 12, std::string("1234567890") + char(KEY_SHIFT) + char(KEY_BS)},
        {tastiera_alpha2, 1, 12, "qwertyuiop: "},
        {tastiera_alpha2, 2, 12, "asdfghjkl@/\\"},
        {tastiera_alpha2, 3, 12, std::string("zxcvbnm  .") + char(KEY_ESC_LABEL) + char(KEY_ENT)},
        {tastiera_alpha, 0, 12, std::string("+-_$%()[]=") + char(KEY_SHIFT) + char(KEY_BS)},
        {tastiera_alpha, 2, 12, "ASDFGHJKL*/\\"},
        {tastiera_alpha_ridotta2, 1, 8, "qwertyu9"},
        {tastiera_alpha_ridotta2, 4, 8, std::string("iop ") + char(KEY_BS) + "kl" + char(KEY_ENT)},
        {tastiera_alpha_ridotta, 4, 8, std::string("IOP ") + char(KEY_BS) + "KL" + char(KEY_ENT)},
        {tastiera_fun, 0, 6, std::string("12345") + char(KEY_ESC_LABEL)},
        {tastiera_logic, 0, 3, std::string("YN") + char(KEY_ESC_LABEL)},
    };
    for (const row_case& c : cases) EXPECT_EQ(std::string(c.layout + c.row * c.nx, c.nx), c.keys) << c.row;
    for (const keyboard_layout& l : keyboard_layouts) {
        EXPECT_EQ(layout_keys(l.keys), l.nx * l.ny) << l.name;
        EXPECT_EQ(std::strlen(l.keys), static_cast<size_t>(l.nx * l.ny)) << l.name;
    }
    EXPECT_EQ(layout_keys(nullptr), 0);
    EXPECT_EQ(layout_keys("1234"), 0);  // not a layout of the table
    EXPECT_STREQ(key_label(KEY_SHIFT), "Aa");
    EXPECT_STREQ(key_label(KEY_ESC_LABEL), "Esc");
    EXPECT_STREQ(key_label(KEY_BLANK), " ");
    EXPECT_EQ(key_label('a'), nullptr);
}

TEST_F(Keyboard, NumericKeyboardIsCentredWithItsImagesAndLabelsAndGoesWithoutATrace)
{
    const std::vector<uint32_t> face = reference(T1B_ICO, KEY), left = reference(T2B_ICO, KEY),
                                middle = reference(T3B_ICO, KEY), right = reference(T4B_ICO, KEY);
    canvas.attach();
    key_autoshow(4, 4, tastiera_num);
    ASSERT_EQ(tasti_on.load(), 1);
    EXPECT_EQ(_lin_, 19);
    EXPECT_EQ(_col_, 50);
    EXPECT_EQ(TASTI_X, 50);
    EXPECT_EQ(TASTI_Y, 19 + 7);
    EXPECT_EQ(changed_outside(NUM_KEYS.x, NUM_KEYS.y, 4 * KEY, 5 * KEY), 0);
    // Message bar: left end, two middle pieces, right end, exactly as the images are.
    EXPECT_EQ(differing(left, NUM_KEYS.x, NUM_KEYS.y, KEY), 0);
    EXPECT_EQ(differing(middle, NUM_KEYS.x + KEY, NUM_KEYS.y, KEY), 0);
    EXPECT_EQ(differing(middle, NUM_KEYS.x + 2 * KEY, NUM_KEYS.y, KEY), 0);
    EXPECT_EQ(differing(right, NUM_KEYS.x + 3 * KEY, NUM_KEYS.y, KEY), 0);
    // Keys: the face image, a label from 16 px right of the left edge with its baseline 28 px
    // below the top (the glyph rows above it), and nothing of it elsewhere; the blank key none.
    for (int j = 0; j < 4; j++)
        for (int k = 0; k < 4; k++) {
            const int x0 = NUM_KEYS.x + KEY * k, y0 = NUM_KEYS.y + KEY * (j + 1);
            int label = 0, elsewhere = 0;
            for (int y = 0; y < KEY; y++)
                for (int x = 0; x < KEY; x++) {
                    const bool differs = canvas.at(x0 + x, y0 + y) != face[y * KEY + x];
                    const bool in_label_box = x >= 16 && y >= 28 - 24 && y < 28;
                    (in_label_box ? label : elsewhere) += differs;
                }
            EXPECT_EQ(elsewhere, 0) << j << k;
            if (j == 3 && k == 1)
                EXPECT_EQ(label, 0) << "the blank key";
            else
                EXPECT_GT(label, 2) << j << k;
        }
    write_png("keyboard_num.png");
    keyoff();
    EXPECT_EQ(tasti_on.load(), 0);
    EXPECT_EQ(v_tast, 0);
    EXPECT_EQ(changed_outside(0, 0, 0, 0), 0) << "the page under the keyboard is back";
}

TEST_F(Keyboard, LetterKeyboardShiftsToCapitalsInPlace)
{
    key_autoshow(12, 4, tastiera_alpha2);
    EXPECT_EQ(_col_, 22);
    EXPECT_EQ(_lin_, 19);
    EXPECT_EQ(changed_outside(ALPHA_KEYS.x, ALPHA_KEYS.y, 12 * KEY, 5 * KEY), 0);
    write_png("keyboard_alpha2.png");
    const int q_label = dark_pixels(ALPHA_KEYS.x, ALPHA_KEYS.y + 2 * KEY, KEY, KEY);
    key_reshow(tastiera_alpha, tastiera_alpha);
    EXPECT_EQ(tasti_on.load(), 1);
    EXPECT_EQ(_keyboard, tastiera_alpha);
    EXPECT_NE(dark_pixels(ALPHA_KEYS.x, ALPHA_KEYS.y + 2 * KEY, KEY, KEY), q_label) << "Q drawn over q";
    write_png("keyboard_alpha.png");
    finger_down(key_x(ALPHA_KEYS, 0), key_y(ALPHA_KEYS, 1));
    EXPECT_EQ(t_inke0(), 'Q');
    finger_up();
    keyoff();
    EXPECT_EQ(changed_outside(0, 0, 0, 0), 0);
}

TEST_F(Keyboard, ATouchFindsTheKeyUnderItUpToTheKeyEdgesAndNothingBeyondTheLayout)
{
    key_autoshow(4, 4, tastiera_num);
    struct touch_case {
        int x, y, code;
    };
    const touch_case cases[] = {
        {NUM_KEYS.x, NUM_KEYS.y + KEY, '1'},                    // top-left pixel of the first key
        {NUM_KEYS.x + KEY - 1, NUM_KEYS.y + 2 * KEY - 1, '1'},  // its bottom-right pixel
        {NUM_KEYS.x + KEY, NUM_KEYS.y + KEY, '2'},
        {key_x(NUM_KEYS, 2), key_y(NUM_KEYS, 2), '.'},
        {key_x(NUM_KEYS, 3), key_y(NUM_KEYS, 3), KEY_ENT},
        {NUM_KEYS.x - 1, key_y(NUM_KEYS, 0), 0},        // left of the keys
        {key_x(NUM_KEYS, 0), NUM_KEYS.y + KEY - 1, 0},  // in the message bar
        {NUM_KEYS.x + 4 * KEY, key_y(NUM_KEYS, 0), 0},  // right of the last column
        {key_x(NUM_KEYS, 0), NUM_KEYS.y + 5 * KEY, 0},  // below the last row
        {KEY_TABLE_X, 5, '6'},                          // the table read by index
        {KEY_TABLE_X, 15, KEY_ENT},
        {KEY_TABLE_X, 16, 0},  // past the 16 keys in use
        {KEY_TABLE_X, 255, 0},
        {KEY_TABLE_X, 256 + 2, '3'},  // index mod 256
    };
    for (const touch_case& c : cases) {
        finger_down(c.x, c.y);
        EXPECT_EQ(t_inke0(), c.code) << c.x << "," << c.y;
        finger_up();
    }
    EXPECT_EQ(t_inke0(), 0) << "no touch, no key";
    keyoff();
    finger_down(key_x(NUM_KEYS, 0), key_y(NUM_KEYS, 0));
    EXPECT_EQ(t_inke0(), 0) << "keyboard hidden";
    finger_down(KEY_TABLE_X, 1);
    EXPECT_EQ(t_inke0(), '2') << "the table is read with the keyboard hidden too";
}

TEST_F(Keyboard, AKeyCountsOnceHeldSteadyAndASlideOntoAnotherKeyCountsNothingUntilLifted)
{
    key_autoshow(4, 4, tastiera_num);
    finger_down(key_x(NUM_KEYS, 0), key_y(NUM_KEYS, 1));  // '5'
    EXPECT_EQ(t_inke(), '5');
    EXPECT_EQ(t_inke(), '5') << "reported while held";
    input_motion(key_x(NUM_KEYS, 1), key_y(NUM_KEYS, 1));  // slid onto '6'
    EXPECT_EQ(t_inke(), 0);
    EXPECT_EQ(fold, FOLD_SLID);
    EXPECT_EQ(t_inke(), 0);
    finger_up();
    EXPECT_EQ(t_inke(), 0);
    EXPECT_EQ(fold, 0);
    finger_down(key_x(NUM_KEYS, 1), key_y(NUM_KEYS, 1));
    EXPECT_EQ(t_inke(), '6') << "pressed again";
}

TEST_F(Keyboard, MessageIsCutToTheBarAndStaysUntilTheFirstTouch)
{
    key_autoshow(4, 4, tastiera_num);
    std::atomic<int> ink_right_of_bar{-1}, shown_at_start{-1};
    std::thread operator_([&] {
        // Looked at once the message waits for its touch (all drawn, nothing drawn until it).
        ASSERT_TRUE(test::eventually([] { return key_waiting.load() == 1; }));
        // The message start is 16 px right of and 32 px below the corner, 16-pixel cells.
        shown_at_start = dark_pixels(NUM_KEYS.x + 16, NUM_KEYS.y + 16, 8, 16);
        ink_right_of_bar = dark_pixels(NUM_KEYS.x + 16 + 200, NUM_KEYS.y, 4 * KEY - 16 - 200, KEY);
        write_png("keyboard_message.png");
        finger_down(key_x(NUM_KEYS, 0), key_y(NUM_KEYS, 0));
        sleep_ms(100);
        finger_up();
    });
    key_msg("A caption longer than the twenty-five places");
    operator_.join();
    EXPECT_EQ(key_msg_size, 25);
    EXPECT_GT(shown_at_start.load(), 0) << "the message's first character";
    EXPECT_EQ(ink_right_of_bar.load(), 0);
    EXPECT_EQ(key_waiting.load(), 0);
    EXPECT_EQ(dark_pixels(NUM_KEYS.x + 16, NUM_KEYS.y + 16, 200, 16), 0) << "erased once touched";
    EXPECT_EQ(touch_premuto.load(), 0);
}

// The finger still down when the keyboard goes (the confirming one) is waited out and taken:
// its release goes on at once, and no later reading reports it to the page as a touch.
TEST_F(Keyboard, TheTouchKeyoffWaitsOutIsTakenAndNeverReachesThePage)
{
    key_autoshow(4, 4, tastiera_num);
    finger_down(key_x(NUM_KEYS, 3), key_y(NUM_KEYS, 3));  // on Ent, read by nobody yet
    std::thread lift([] {
        ASSERT_TRUE(test::eventually([] { return tasti_on.load() == 0; }));  // keyoff is waiting
        finger_up();
    });
    keyoff();
    lift.join();
    EXPECT_EQ(input_touch(), 0) << "the page would see a tap";
}

TEST_F(Keyboard, KeyboardModeDrawsNothingAndTakesNoLock)
{
    _tastiera = 1;
    key_autoshow(4, 4, tastiera_num);
    EXPECT_EQ(tasti_on.load(), 0);
    EXPECT_EQ(changed_outside(0, 0, 0, 0), 0);
    std::atomic<int> busy{-1};
    std::thread other([&] {
        busy = pthread_mutex_trylock(&mutex_lock[LOCK_KEYBOARD]);
        if (busy == 0) pthread_mutex_unlock(&mutex_lock[LOCK_KEYBOARD]);
    });
    other.join();
    EXPECT_EQ(busy.load(), 0);
}

TEST_F(Keyboard, TheKeyboardLockIsHeldFromShowToHide)
{
    auto busy_elsewhere = [] {
        std::atomic<int> r{-1};
        std::thread other([&] {
            r = pthread_mutex_trylock(&mutex_lock[LOCK_KEYBOARD]);
            if (r == 0) pthread_mutex_unlock(&mutex_lock[LOCK_KEYBOARD]);
        });
        other.join();
        return r.load() != 0;
    };
    key_autoshow(4, 4, tastiera_num);
    EXPECT_TRUE(busy_elsewhere());
    keyoff();
    EXPECT_FALSE(busy_elsewhere());
}

TEST_F(Keyboard, ShutdownEndsEveryWait)
{
    key_autoshow(4, 4, tastiera_num);
    finger_down(key_x(NUM_KEYS, 0), key_y(NUM_KEYS, 0));  // a finger that never lifts
    std::thread stop([] {
        sleep_ms(100);
        Shutdown = 1;
    });
    key_msg("held");  // would wait for the release, then for a touch
    stop.join();
    keyoff();  // would wait for the release
    EXPECT_EQ(tasti_on.load(), 0);
}

TEST_F(Keyboard, RectangleKeyboardIsDrawnWithOutlinesAndWhiteFaces)
{
    tasto_custom = 48;  // 6-cell pitch
    key_autoshow(4, 4, tastiera_num);
    // Column (1024 − 4·48) / 16 = 52, row (600 − 5·48) / 16 − 1 = 21.
    const int x0 = 8 * 51, y0 = 8 * 20, pitch = 48;
    EXPECT_EQ(canvas.at(x0, y0), 0u) << "outline";
    EXPECT_EQ(canvas.at(x0 + 2, y0 + 2), 0x808080u) << "grey body";
    const uint32_t white = palette_rgb(255);
    EXPECT_EQ(canvas.at(x0 + 10, y0 + 10), white) << "message area";
    EXPECT_EQ(canvas.at(x0 + pitch + 35, y0 + pitch + 38), white) << "a key face";
    EXPECT_EQ(canvas.at(x0 + pitch + 3, y0 + pitch + 38), 0x6e6e6eu) << "the key's third inset outline";
    finger_down(x0 + pitch + 20, y0 + pitch + 20);
    EXPECT_EQ(t_inke0(), '2');
    write_png("keyboard_rectangles.png");
    finger_up();
    keyoff();
    tasto_custom = 0;
    EXPECT_EQ(changed_outside(0, 0, 0, 0), 0);
}

}  // namespace
