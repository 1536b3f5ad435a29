// The display back end without X: the same geometry, presentation that counts frames, the
// event thread's life, and the whole StartWindow sequence with its end notice.
//
// Every case works on the process-wide display; ctest runs each case in its own process.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "graphics/canvas.h"
#include "graphics/palette.h"
#include "platform/display.h"
#include "platform/framebuffer_device.h"
#include "platform/headless.h"
#include "platform/input.h"
#include "runtime/faults.h"
#include "runtime/tasks.h"
#include "runtime/timers.h"

namespace {
std::function<void()> application;  // what winmain runs in this case

bool first_display_in_process()
{
    fb_device_path[0] = '\0';  // the geometry comes from the headless screen even on a panel
    static bool used = false;
    bool first = !used;
    used = true;
    return first;
}

#define NEED_FRESH_PROCESS() \
    if (!first_display_in_process()) GTEST_SKIP() << "the display is process-wide: run each case alone (ctest does)"

uint32_t rgb(int palette)
{
    return static_cast<uint32_t>(palette_rgb(palette));
}

// Ink pixels of the notice text: inside the inner outline, right of the text start.
int notice_ink(const uint32_t* f, int cx, int cy)
{
    int n = 0;
    for (int y = cy - 30; y < cy + 37; ++y)
        for (int x = cx - 70; x < cx + 77; ++x) n += f[x + y * 1024] == rgb(252);
    return n;
}
}  // namespace

int winmain()
{
    if (application) application();
    return 0;
}

TEST(HeadlessDisplay, CentredOnALargeScreen)
{
    NEED_FRESH_PROCESS();
    headless_set_screen(1920, 1080);
    ASSERT_NE(Create_Window(), 0u);
    headless_window w = headless_window_state();
    EXPECT_EQ(FullScreen.load(), 0);
    EXPECT_EQ(w.x, 448);
    EXPECT_EQ(w.y, 240);
    EXPECT_EQ(w.width, 1024);
    EXPECT_EQ(w.height, 600);
    EXPECT_EQ(w.decorated, 1);
    EXPECT_STREQ(w.title, "Quesmar.64.App");
    EXPECT_EQ(crtx, 1024);
    EXPECT_EQ(crty, 600);
    EXPECT_EQ(ScreenWidth.load(), 1920);
    EXPECT_EQ(bpp, 32);
    // The stand-in framebuffer is one 32-bit frame of the screen.
    EXPECT_EQ(screensizebytes.load(), 1920L * 1080 * 4);
    EXPECT_EQ(screensize, 1920L * 1080);
    EXPECT_NE(CRTCanvas.load(), FB_UNMAPPED);
    EXPECT_EQ(Create_Window(), 1u);  // a second call keeps the window
    Destroy_Window();
}

TEST(HeadlessDisplay, FullScreenOnThePanelWithoutDecorations)
{
    NEED_FRESH_PROCESS();
    headless_set_screen(1024, 600);
    ASSERT_NE(Create_Window(), 0u);
    headless_window w = headless_window_state();
    EXPECT_EQ(FullScreen.load(), 1);
    EXPECT_EQ(w.x, 0);
    EXPECT_EQ(w.y, 0);
    EXPECT_EQ(w.decorated, 0);
    EXPECT_EQ(WindowWidth, 1024);
    EXPECT_EQ(WindowHeight, 600);
    Destroy_Window();
}

TEST(HeadlessDisplay, SmallScreenStillGetsAWholeCanvas)
{
    NEED_FRESH_PROCESS();
    headless_set_screen(320, 240);
    ASSERT_NE(Create_Window(), 0u);
    EXPECT_EQ(FullScreen.load(), 1);
    // The whole design-size canvas is drawable although the screen is smaller.
    v_color(0, 255);
    v_rectfillc(0, 0, 1024, 600, 224);
    EXPECT_EQ(Canvas[1023 + 599 * 1024], rgb(224));
    Destroy_Window();
}

TEST(HeadlessDisplay, AFramebufferThatAnswersNoQueriesEndsTheStart)
{
    NEED_FRESH_PROCESS();
    // Only a missing device makes way for the stand-in; one that opens has to work.
    char tmpl[] = "/tmp/fb-start-XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    std::snprintf(fb_device_path, sizeof fb_device_path, "%s", tmpl);
    headless_set_screen(1920, 1080);
    EXPECT_EQ(Create_Window(), 0u);
    EXPECT_EQ(CRTCanvas.load(), FB_UNMAPPED);
    EXPECT_EQ(Canvas, CANVAS_NONE);  // the canvas comes only after the device was mapped
    unlink(tmpl);
    fb_device_path[0] = '\0';
}

TEST(HeadlessDisplay, TitleFromTheCommandLineAndBlanksForUnderscores)
{
    NEED_FRESH_PROCESS();
    headless_set_screen(1920, 1080);
    std::strcpy(WindowName, "Quesmar_64_App");
    std::strcpy(WINDOWNAME, "");
    ASSERT_NE(Create_Window(), 0u);
    EXPECT_STREQ(headless_window_state().title, "Quesmar 64 App");
    EXPECT_STREQ(WindowName, "Quesmar 64 App");
    Destroy_Window();
}

TEST(HeadlessDisplay, PresentsExactlyTheCanvasAndCountsFrames)
{
    NEED_FRESH_PROCESS();
    headless_set_screen(1920, 1080);
    ASSERT_NE(Create_Window(), 0u);
    EXPECT_EQ(headless_frames(), 0);
    for (long i = 0; i < crtx * crty; ++i) Canvas[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
    fb_refresh();
    _refresh_();
    _refresh_timer_();
    EXPECT_EQ(headless_frames(), 3);
    ASSERT_NE(headless_frame(), nullptr);
    EXPECT_EQ(std::memcmp(headless_frame(), Canvas, static_cast<size_t>(crtx * crty) * 4), 0);
    Destroy_Window();
    fb_refresh();  // no window: nothing presented
    EXPECT_EQ(headless_frames(), 3);
}

TEST(HeadlessDisplay, EventThreadEndsWhenTheWindowIsDestroyedFromOutside)
{
    NEED_FRESH_PROCESS();
    headless_set_screen(1024, 600);
    ASSERT_NE(Create_Window(), 0u);
    std::atomic<bool> ended{false};
    std::thread events([&] {
        ProcessTask();
        ended = true;
    });
    headless_destroy_from_outside();
    events.join();
    EXPECT_TRUE(ended.load());
    EXPECT_EQ(CRTCanvas.load(), FB_UNMAPPED);
    EXPECT_EQ(TimersStop.load(), 1u);
    EXPECT_EQ(headless_window_state().created, 0);
}

TEST(HeadlessStart, RunsTheApplicationAndEndsWithTheNotice)
{
    NEED_FRESH_PROCESS();
    headless_set_screen(1024, 600);
    long frames_in_app = 0;
    fb_notice_fn hook_in_app = nullptr;
    int task0_registered = 0;
    application = [&] {
        hook_in_app = fb_close_notice_hook.load();
        task0_registered = task_sub[0].load() != 0 && task[0].load() == static_cast<unsigned long>(pthread_self());
        v_color(0, 255);
        v_cls();
        while (Shutdown.load() == 0) {
            fb_refresh();
            input_key_press(KEY_ESCAPE);  // the operator ends the program
            waitms(5);
        }
        frames_in_app = headless_frames();
    };
    StartWindow();
    EXPECT_GE(frames_in_app, 1);
    EXPECT_EQ(hook_in_app, &draw_fb_close_notice);
    EXPECT_TRUE(task0_registered);
    // The end notice was the last frame presented: a 160 × 80 blue box at (cx−80, cy−40)
    // inside yellow outlines of 162 × 82 and 156 × 76.
    EXPECT_EQ(headless_frames(), frames_in_app + 1);
    const uint32_t* f = headless_frame();
    ASSERT_NE(f, nullptr);
    auto at = [&](int x, int y) { return f[x + y * 1024]; };
    const int cx = 512, cy = 300;
    EXPECT_EQ(at(cx - 80 + 3, cy - 40 + 1), rgb(3));       // fill, inside the outer outline
    EXPECT_EQ(at(cx + 79, cy + 39), rgb(3));               // last fill pixel
    EXPECT_EQ(at(cx - 81, cy - 41), rgb(252));             // outer outline, top-left
    EXPECT_EQ(at(cx - 81 + 162, cy - 41 + 82), rgb(252));  // outer outline, bottom-right
    EXPECT_EQ(at(cx - 78, cy - 30), rgb(252));             // inner outline, left side
    EXPECT_EQ(at(cx + 80, cy), rgb(0));                    // between fill and outer outline: page
    EXPECT_EQ(at(cx - 82, cy), rgb(0));                    // outside the box: page
    EXPECT_GT(notice_ink(f, cx, cy), 100);                 // two lines of yellow text
    EXPECT_EQ(CRTCanvas.load(), FB_UNMAPPED);              // the display was closed afterwards
}

namespace {
int threads_of_process()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

int hidden_threads_unjoined()
{
    int n = 0;
    for (const auto& t : THREADS) n += t.load() != 0;
    return n;
}
}  // namespace

TEST(HeadlessStart, LeavesNoThreadBehind)
{
    NEED_FRESH_PROCESS();
    headless_set_screen(1024, 600);
    // A sanitizer may start a helper thread of its own at the first thread start: that one
    // is started here, so the count below sees only the window's threads.
    std::thread([] {}).join();
    const int before = threads_of_process();
    int during = 0, unjoined_during = 0;
    application = [&] {
        during = threads_of_process();
        unjoined_during = hidden_threads_unjoined();
        input_key_press(KEY_ESCAPE);
    };
    StartWindow();
    EXPECT_EQ(during, before + 1);  // the event thread
    EXPECT_EQ(unjoined_during, 1);
    // Ended and joined: neither running nor waiting in the hidden-thread list.
    EXPECT_EQ(threads_of_process(), before);
    EXPECT_EQ(hidden_threads_unjoined(), 0);
}

TEST(HeadlessStart, FaultNoticeBoxIsWiderAndCentredOnTheWindow)
{
    NEED_FRESH_PROCESS();
    headless_set_screen(1024, 600);
    ASSERT_NE(Create_Window(), 0u);
    v_color(0, 255);
    v_cls();
    long before = headless_frames();
    draw_fb_close_notice(2, "task terminated\n segmnt fault");
    EXPECT_EQ(headless_frames(), before + 1);  // presented
    const uint32_t* f = headless_frame();
    auto at = [&](int x, int y) { return f[x + y * 1024]; };
    const int cx = 512, cy = 300;
    EXPECT_EQ(at(cx + 87, cy - 39), rgb(3));     // 168 wide
    EXPECT_EQ(at(cx - 81 + 170, cy), rgb(252));  // outer outline, 170 wide
    EXPECT_EQ(at(cx - 78 + 164, cy), rgb(252));  // inner outline, 164 wide
    EXPECT_EQ(at(cx + 88, cy), rgb(0));
    EXPECT_GT(notice_ink(f, cx, cy), 100);
    Destroy_Window();
}
