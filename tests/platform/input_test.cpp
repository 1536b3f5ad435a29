// The rules that turn pointer and key events into the input variables.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "graphics/canvas.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/touch.h"
#include "runtime/faults.h"

namespace {
class input_rules : public ::testing::Test {
protected:
    void SetUp() override
    {
        crtx = 1024;
        crty = 600;
        touch = TOUCH{0, 0, 0, 1.0f, 1.0f};
        Shutdown.store(0);
        tasti_on.store(0);
        in_edit.store(0);
        Premuto.store(0);
        PremT.store(0);
        touch_premuto.store(0);
        input_touch();  // the reader's view starts level with the touch
        input_touch();
    }
    void TearDown() override
    {
        Shutdown.store(0);
        tasti_on.store(0);
        in_edit.store(0);
    }
};
}  // namespace

TEST_F(input_rules, PressMoveRelease)
{
    input_button_press(100, 50);
    EXPECT_EQ(touch_premuto.load(), 1);
    EXPECT_EQ(touch_x.load(), 100);
    EXPECT_EQ(touch_y.load(), 50);
    input_motion(130, 70);
    EXPECT_EQ(touch_premuto.load(), 1);
    EXPECT_EQ(touch_x.load(), 130);
    EXPECT_EQ(touch_y.load(), 70);
    input_button_release();
    EXPECT_EQ(touch_premuto.load(), 0);
    EXPECT_EQ(touch_x.load(), 130);  // a release does not move the touch
    input_motion(10, 20);            // hovering moves it without pressing
    EXPECT_EQ(touch_premuto.load(), 0);
    EXPECT_EQ(touch_x.load(), 10);
}

TEST_F(input_rules, PressGoesThroughTheCalibration)
{
    touch = TOUCH{1, 10, -5, 1.1f, 1.1f};
    input_button_press(100, 50);
    EXPECT_EQ(touch_x.load(), 47);
    EXPECT_EQ(touch_y.load(), 30);
}

TEST_F(input_rules, KeyPressAndRelease)
{
    _touch.store(0);
    _doubleclick.store(1);
    EXPECT_EQ(input_key_press('a'), 1);
    EXPECT_EQ(Premuto.load(), 'a');
    EXPECT_EQ(PremT.load(), 20);
    EXPECT_EQ(_touch.load(), 1);
    EXPECT_EQ(_doubleclick.load(), 0);
    input_key_release();
    EXPECT_EQ(Premuto.load(), 0);
    EXPECT_EQ(input_key_press(8), 1);  // backspace is the lowest key taken
    EXPECT_EQ(Premuto.load(), 8);
}

TEST_F(input_rules, CodesOneToSevenAreIgnored)
{
    input_key_press('x');
    PremT.store(3);
    for (int k = 0; k <= 7; ++k) {
        EXPECT_EQ(input_key_press(k), 0) << k;
        EXPECT_EQ(Premuto.load(), 'x') << k;
        EXPECT_EQ(PremT.load(), 3) << k;
    }
}

TEST_F(input_rules, EscapeEndsOnlyTheBarePage)
{
    struct {
        unsigned char keyboard;
        short edit;
        int shutdown;
    } const cases[] = {{0, 0, 1}, {1, 0, 0}, {2, 0, 0}, {0, 5, 0}, {0, -1, 0}, {1, 5, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tasti_on " << int(c.keyboard) << " in_edit " << c.edit);
        Shutdown.store(0);
        tasti_on.store(c.keyboard);
        in_edit.store(c.edit);
        EXPECT_EQ(input_key_press(KEY_ESCAPE), 1);
        EXPECT_EQ(Shutdown.load(), c.shutdown);
        EXPECT_EQ(Premuto.load(), KEY_ESCAPE);  // taken as a key either way
        EXPECT_EQ(PremT.load(), 20);
    }
}

TEST_F(input_rules, EveryEscapeCounts)
{
    input_key_press(KEY_ESCAPE);
    input_key_press(KEY_ESCAPE);
    EXPECT_EQ(Shutdown.load(), 2);
}

// A click's press and release arrive together; the page reads the touch once a pass. The
// release waits until the press has been read, so no click is lost; a key is held the same
// way while an entry reads keys, and a release nobody waits for is not held.
TEST_F(input_rules, ReleaseWaitsUntilThePressWasRead)
{
    struct {
        const char* what;
        bool key;
        short edit;
    } const cases[] = {{"touch", false, 0}, {"key during an entry", true, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        in_edit.store(c.edit);
        std::atomic<bool> released{false};
        std::thread events([&] {
            if (c.key) {
                input_key_press('5');
                input_key_release();
            } else {
                input_button_press(200, 100);
                input_button_release();
            }
            released = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        EXPECT_FALSE(released.load());
        if (c.key)
            EXPECT_EQ(input_key(), '5');
        else
            EXPECT_EQ(input_touch(), 1);
        events.join();
        EXPECT_EQ(c.key ? long(Premuto.load()) : touch_premuto.load(), 0);
    }
}

TEST_F(input_rules, UnreadReleaseIsHeldAtMostTheLatchTime)
{
    // Keys with no entry up are never held; an unread touch is released after the latch time.
    input_key_press('a');
    input_key_release();
    EXPECT_EQ(Premuto.load(), 0);
    const auto t0 = std::chrono::steady_clock::now();
    input_button_press(10, 10);
    input_button_release();
    const auto held = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(touch_premuto.load(), 0);
    EXPECT_GE(held, std::chrono::milliseconds(INPUT_LATCH_MS - 10));
}

// The page reads the touch once a pass; a pass that takes long may see neither the release of
// a tap nor the press of the next. The reader that last saw the touch held is told it went up
// before it sees the new press, so the second tap does not merge with the first into one hold.
TEST_F(input_rules, ReleaseAndPressUnseenAreReadAsTwoTouches)
{
    struct {
        const char* what;
        bool read_between;  // the main thread reads between the release and the next press
        bool press_again;
        std::vector<long> reads;  // what the main thread reads after the events
    } const cases[] = {
        {"release and press unseen", false, true, {0, 1, 1}},
        {"release seen, then a press", true, true, {1, 1}},
        {"release unseen, no new press", false, false, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        input_button_press(100, 20);
        ASSERT_EQ(input_touch(), 1);  // the first tap, held: its release is not held back
        input_button_release();
        if (c.read_between) {
            EXPECT_EQ(input_touch(), 0);
        }
        if (c.press_again) input_button_press(100, 20);
        std::vector<long> reads;
        for (size_t i = 0; i < c.reads.size(); ++i) reads.push_back(input_touch());
        EXPECT_EQ(reads, c.reads);
        if (touch_premuto.load() != 0) input_button_release();
        input_touch();
    }
}

// A press the main thread did not read for the whole latch time (a stalled pass) is released
// anyway; a reading soon after still sees it, once, then the touch up; a reading that comes
// later than the latch time after the release drops it as stale.
TEST_F(input_rules, PressLetGoUnreadIsReportedOnceSoonAfter)
{
    struct {
        const char* what;
        int read_after_ms;
        bool press_again;  // a new press comes before the reading
        std::vector<long> reads;
    } const cases[] = {
        {"read soon after", 20, false, {1, 0, 0}},
        {"read too late", INPUT_LATCH_MS + 100, false, {0, 0}},
        {"a new press before the reading", 20, true, {1, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        input_button_press(100, 20);
        input_button_release();  // unread: after the latch time
        ASSERT_EQ(touch_premuto.load(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(c.read_after_ms));
        if (c.press_again) input_button_press(100, 20);
        std::vector<long> reads;
        for (size_t i = 0; i < c.reads.size(); ++i) reads.push_back(input_touch());
        EXPECT_EQ(reads, c.reads);
        if (touch_premuto.load() != 0) input_button_release();
        input_touch();
        input_touch();
    }
}
