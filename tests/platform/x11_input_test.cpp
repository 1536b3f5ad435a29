// Pointer and keys through XTest, read back from the input variables the event thread writes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "graphics/canvas.h"
#include "platform/display.h"
#include "platform/framebuffer_device.h"
#include "platform/input.h"
#include "platform/touch.h"
#include "runtime/faults.h"
#include "runtime/timers.h"
#include "tests/platform/x11_fixture.h"

namespace {
class input_test : public x11_case {
protected:
    // A window on a large screen and the event thread running.
    bool open()
    {
        if (!start_screen(1920, 1080)) return false;
        if (Create_Window() == 0) return false;
        events_ = std::thread([this] {
            ProcessTask();
            ended_ = true;
        });
        probe().wait_for_window("Quesmar.64.App", std::chrono::seconds(10));
        probe().focus(win);
        return true;
    }
    void TearDown() override
    {
        Destroy_Window();
        if (events_.joinable()) events_.join();
        x11_case::TearDown();
        Shutdown.store(0);
    }
    std::thread events_;
    std::atomic<bool> ended_{false};
};
}  // namespace

TEST_F(input_test, PressMotionReleaseReachTheTouchVariables)
{
    ASSERT_TRUE(open());
    probe().press_at(win, 100, 50);
    EXPECT_TRUE(eventually([] { return touch_premuto.load() == 1 && touch_x.load() == 100 && touch_y.load() == 50; }));
    probe().move_to(win, 300, 200);
    EXPECT_TRUE(eventually([] { return touch_x.load() == 300 && touch_y.load() == 200; }));
    EXPECT_EQ(touch_premuto.load(), 1);
    probe().release();
    EXPECT_TRUE(eventually([] { return touch_premuto.load() == 0; }));
    EXPECT_EQ(touch_x.load(), 300);
    EXPECT_EQ(touch_y.load(), 200);
}

TEST_F(input_test, CalibrationAppliesToTheWindowCoordinates)
{
    ASSERT_TRUE(open());
    touch = TOUCH{1, 10, -5, 1.1f, 1.1f};
    probe().press_at(win, 100, 50);
    EXPECT_TRUE(eventually([] { return touch_premuto.load() == 1 && touch_x.load() == 47 && touch_y.load() == 30; }));
    probe().release();
    touch = TOUCH{0, 0, 0, 1.0f, 1.0f};
}

TEST_F(input_test, KeyPressAndReleaseReachPremuto)
{
    ASSERT_TRUE(open());
    PremT.store(0);
    probe().move_to(win, 10, 10);
    probe().key_event("a", true);
    EXPECT_TRUE(eventually([] { return Premuto.load() == 'a'; }));
    EXPECT_EQ(PremT.load(), 20);
    EXPECT_EQ(_touch.load(), 1);
    probe().key_event("a", false);
    EXPECT_TRUE(eventually([] { return Premuto.load() == 0; }));
    probe().key_event("Return", true);  // the 7-bit code of its key symbol
    EXPECT_TRUE(eventually([] { return Premuto.load() == 13; }));
    probe().key_event("Return", false);
    EXPECT_EQ(Shutdown.load(), 0);
}

TEST_F(input_test, ModifierKeysAreNoCharacters)
{
    ASSERT_TRUE(open());
    probe().move_to(win, 10, 10);
    probe().key_event("a", true);
    EXPECT_TRUE(eventually([] { return Premuto.load() == 'a'; }));
    // Shift's key symbol 0xFFE1 would fold to 'a', Control's to 'c': neither may type, and
    // their releases may not end the key held. Events are taken in order, so once the
    // pointer motion after them has arrived, they have been handled.
    probe().key_event("Shift_L", true);
    probe().key_event("Shift_L", false);
    probe().move_to(win, 55, 66);
    EXPECT_TRUE(eventually([] { return touch_x.load() == 55; }));
    EXPECT_EQ(Premuto.load(), 'a');
    probe().key_event("Control_L", true);
    probe().move_to(win, 77, 88);
    EXPECT_TRUE(eventually([] { return touch_x.load() == 77; }));
    EXPECT_EQ(Premuto.load(), 'a');
    probe().key_event("Control_L", false);
    probe().key_event("a", false);
    EXPECT_TRUE(eventually([] { return Premuto.load() == 0; }));
}

TEST_F(input_test, EscapeRaisesShutdownOnlyOnTheBarePage)
{
    ASSERT_TRUE(open());
    probe().move_to(win, 10, 10);
    tasti_on.store(1);  // on-screen keyboard shown
    probe().key_event("Escape", true);
    EXPECT_TRUE(eventually([] { return Premuto.load() == 27; }));
    probe().key_event("Escape", false);
    EXPECT_TRUE(eventually([] { return Premuto.load() == 0; }));
    tasti_on.store(0);
    in_edit.store(7);  // a field being edited
    probe().key("Escape");
    probe().key_event("b", true);  // events are taken in order: once b is seen, Escape was handled
    EXPECT_TRUE(eventually([] { return Premuto.load() == 'b'; }));
    EXPECT_EQ(Shutdown.load(), 0);
    probe().key_event("b", false);
    in_edit.store(0);
    probe().key("Escape");
    EXPECT_TRUE(eventually([] { return Shutdown.load() == 1; }));
}

TEST_F(input_test, WindowDestroyedFromOutsideEndsTheEventThread)
{
    ASSERT_TRUE(open());
    XDestroyWindow(probe().display(), win);
    XSync(probe().display(), False);
    EXPECT_TRUE(eventually([this] { return ended_.load(); }));
    events_.join();
    EXPECT_EQ(dpy, nullptr);
    EXPECT_EQ(win, 0u);
    EXPECT_EQ(CRTCanvas.load(), FB_UNMAPPED);
    EXPECT_EQ(TimersStop.load(), 1u);
    fb_refresh();  // presenting afterwards is harmless
    Destroy_Window();
}

// Two quick taps while the main thread is busy (it reads nothing between the first tap's
// press and the second's): read afterwards, the touch goes up once before the second press,
// so a page sees two taps, not one long touch.
TEST_F(input_test, TwoTapsDuringABusyPassReadAsTwoTouches)
{
    ASSERT_TRUE(open());
    probe().press_at(win, 100, 50);
    ASSERT_TRUE(eventually([] { return input_touch() == 1; }));  // the page sees the first tap
    probe().release();
    probe().press_at(win, 120, 60);
    probe().move_to(win, 130, 70);  // events come in order: once it is seen, both taps are in
    ASSERT_TRUE(eventually([] { return touch_x.load() == 130; }));
    EXPECT_EQ(touch_premuto.load(), 1);
    EXPECT_EQ(input_touch(), 0);
    EXPECT_EQ(input_touch(), 1);
    probe().release();
    EXPECT_TRUE(eventually([] { return input_touch() == 0; }));
}
