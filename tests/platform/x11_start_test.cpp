// The whole start-up under Xvfb: StartWindow runs the application, Escape through XTest ends
// it, and the "task terminated" notice reaches the window before it closes.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "graphics/canvas.h"
#include "graphics/palette.h"
#include "platform/display.h"
#include "platform/framebuffer_device.h"
#include "runtime/faults.h"
#include "runtime/timers.h"
#include "tests/platform/x11_fixture.h"

namespace {
std::function<void()> application;
using start_test = x11_case;
constexpr uint32_t NOTICE_BLUE = static_cast<uint32_t>(palette_rgb(3));
constexpr uint32_t NOTICE_YELLOW = static_cast<uint32_t>(palette_rgb(252));
}  // namespace

int winmain()
{
    if (application) application();
    return 0;
}

TEST_F(start_test, EscapeEndsTheProgramWithTheNotice)
{
    ASSERT_TRUE(start_screen(1920, 1080));
    std::atomic<bool> saw_page{false}, saw_notice{false};
    std::atomic<unsigned long> outline{0};
    // The operator: waits for the page, presses Escape, watches the notice appear.
    std::thread operator_thread([&] {
        x11_probe op(getenv("DISPLAY"));
        Window w = op.wait_for_window("Quesmar.64.App", std::chrono::seconds(20));
        if (w == 0) return;
        saw_page = eventually([&] { return op.pixel(w, 5, 5) == 0x00FC00u; });
        op.focus(w);
        op.move_to(w, 20, 20);
        op.key("Escape");
        saw_notice = eventually([&] { return op.pixel(w, 512 - 79, 300 - 39) == NOTICE_BLUE; });
        outline = op.pixel(w, 512 - 81, 300 - 41);
    });
    application = [] {
        v_color(28, 255);  // green page
        v_cls();
        while (Shutdown.load() == 0) {
            fb_refresh();
            waitms(20);
        }
    };
    StartWindow();
    operator_thread.join();
    EXPECT_TRUE(saw_page.load());
    EXPECT_TRUE(saw_notice.load());
    EXPECT_EQ(outline.load(), NOTICE_YELLOW);
    EXPECT_EQ(Shutdown.load(), 1);
    EXPECT_EQ(dpy, nullptr);  // closed at the end
    EXPECT_EQ(Canvas[(512 - 79) + (300 - 39) * crtx], NOTICE_BLUE);
}

TEST_F(start_test, FaultNoticeIsPresented)
{
    ASSERT_TRUE(start_screen(1024, 600));
    ASSERT_NE(Create_Window(), 0u);
    v_color(0, 255);
    v_cls();
    draw_fb_close_notice(6, "task terminated\n   (Killed)   ");
    XSync(dpy, False);
    EXPECT_EQ(probe().pixel(win, 512 + 87, 300), NOTICE_BLUE);  // 168 wide
    EXPECT_EQ(probe().pixel(win, 512 - 81 + 170, 300), NOTICE_YELLOW);
    EXPECT_EQ(probe().pixel(win, 512 + 88, 300), 0u);
}
