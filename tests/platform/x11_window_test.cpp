// The real window under Xvfb: geometry, decorations, title, and the pixels presented.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "graphics/canvas.h"
#include "graphics/palette.h"
#include "platform/display.h"
#include "platform/framebuffer_device.h"
#include "platform/pixel_format.h"
#include "tests/platform/x11_fixture.h"

namespace {
using window_test = x11_case;

void fill_pattern()
{
    for (long y = 0; y < crty; ++y)
        for (long x = 0; x < crtx; ++x)
            Canvas[x + y * crtx] = static_cast<uint32_t>((x * 7) & 0xFF) << 16 |
                                   static_cast<uint32_t>((y * 3) & 0xFF) << 8 | static_cast<uint32_t>((x + y) & 0xFF);
}

// Every pixel of the window's canvas area against the canvas: as it is on a 24-bit screen,
// in 5-6-5 form on a 16-bit one.
void expect_whole_frame(x11_probe& p, int depth)
{
    XSync(dpy, False);  // the frame has reached the server
    XImage* img =
        XGetImage(p.display(), win, 0, 0, static_cast<unsigned>(crtx), static_cast<unsigned>(crty), AllPlanes, ZPixmap);
    ASSERT_NE(img, nullptr);
    long wrong = 0, first = -1;
    for (long y = 0; y < crty; ++y)
        for (long x = 0; x < crtx; ++x) {
            uint32_t c = Canvas[x + y * crtx] & 0xFFFFFF;
            unsigned long want = depth == 24 ? c : rgb565(c);
            if (XGetPixel(img, static_cast<int>(x), static_cast<int>(y)) != want) {
                if (first < 0) first = x + y * crtx;
                ++wrong;
            }
        }
    XDestroyImage(img);
    EXPECT_EQ(wrong, 0) << "first at " << first % crtx << "," << first / crtx;
}

// Presents the pattern, then a changed frame: both arrive whole.
void expect_frames_whole(x11_probe& p, int depth, int how)
{
    fill_pattern();
    fb_refresh();
    EXPECT_EQ(x11_presentation(), how);
    expect_whole_frame(p, depth);
    for (long i = 0; i < crtx * crty; i += 7) Canvas[i] ^= 0x5A3C96;
    fb_refresh();
    expect_whole_frame(p, depth);
}

void expect_presented(x11_probe& p)
{
    const struct {
        int x, y;
    } spots[] = {{0, 0}, {1023, 0}, {0, 599}, {1023, 599}, {512, 300}, {17, 451}};
    for (const auto& s : spots) {
        SCOPED_TRACE(testing::Message() << "at " << s.x << "," << s.y);
        EXPECT_EQ(p.pixel(win, s.x, s.y), Canvas[s.x + s.y * crtx] & 0xFFFFFF);
    }
}
}  // namespace

TEST_F(window_test, PanelScreenIsCoveredWithoutDecorations)
{
    ASSERT_TRUE(start_screen(1024, 600));
    ASSERT_NE(Create_Window(), 0u);
    EXPECT_EQ(FullScreen.load(), 1);
    window_facts f = probe().facts(win);
    EXPECT_TRUE(f.mapped);
    EXPECT_EQ(f.x, 0);
    EXPECT_EQ(f.y, 0);
    EXPECT_EQ(f.width, 1024);
    EXPECT_EQ(f.height, 600);
    EXPECT_EQ(f.border, 5);
    ASSERT_TRUE(f.has_motif_hints);
    const long none[5] = {2, 0, 0, 0, 0};  // decorations field valid, no decorations
    for (int i = 0; i < 5; ++i) EXPECT_EQ(f.motif[i], none[i]) << i;
    EXPECT_EQ(f.title, "Quesmar.64.App");
    EXPECT_EQ(ScreenWidth.load(), 1024);
    EXPECT_EQ(ScreenHeight.load(), 600);
}

TEST_F(window_test, LargeScreenGetsACentredDecoratedWindow)
{
    ASSERT_TRUE(start_screen(1920, 1080));
    ASSERT_NE(Create_Window(), 0u);
    EXPECT_EQ(FullScreen.load(), 0);
    window_facts f = probe().facts(win);
    EXPECT_EQ(f.x, 448);
    EXPECT_EQ(f.y, 240);
    EXPECT_EQ(f.inner_x, 448 + 5);
    EXPECT_EQ(f.inner_y, 240 + 5);
    EXPECT_EQ(f.width, 1024);
    EXPECT_EQ(f.height, 600);
    EXPECT_FALSE(f.has_motif_hints);
    EXPECT_EQ(f.title, "Quesmar.64.App");
    EXPECT_EQ(Create_Window(), win);  // a second call returns the same window
}

TEST_F(window_test, FullScreenOptionShowsTheCanvasUnscaledTopLeft)
{
    ASSERT_TRUE(start_screen(1920, 1080));
    WindowHeight = 3000;  // what --f asks for
    ASSERT_NE(Create_Window(), 0u);
    EXPECT_EQ(FullScreen.load(), 1);
    EXPECT_EQ(WindowWidth, 1920);
    EXPECT_EQ(WindowHeight, 1080);
    window_facts f = probe().facts(win);
    EXPECT_EQ(f.x, 0);
    EXPECT_EQ(f.y, 0);
    EXPECT_EQ(f.width, 1920);
    EXPECT_EQ(f.height, 1080);
    EXPECT_TRUE(f.has_motif_hints);
    EXPECT_EQ(crtx, 1024);
    EXPECT_EQ(crty, 600);
    fill_pattern();
    fb_refresh();
    XSync(dpy, False);
    expect_presented(probe());
    EXPECT_EQ(probe().pixel(win, 1500, 900), 0xFFFFFFu);  // beyond the canvas: the white background
    EXPECT_EQ(probe().pixel(win, 1024, 10), 0xFFFFFFu);
}

TEST_F(window_test, TitleFromTheCommandLine)
{
    ASSERT_TRUE(start_screen(1920, 1080));
    std::strcpy(WINDOWNAME, "My title");
    ASSERT_NE(Create_Window(), 0u);
    EXPECT_EQ(probe().facts(win).title, "My title");
}

TEST_F(window_test, UnderscoresOfTheDefaultTitleShowAsBlanks)
{
    ASSERT_TRUE(start_screen(1920, 1080));
    std::strcpy(WindowName, "Quesmar_64_App");
    ASSERT_NE(Create_Window(), 0u);
    EXPECT_EQ(probe().facts(win).title, "Quesmar 64 App");
}

TEST_F(window_test, SharedMemoryPresentationShowsTheCanvas)
{
    ASSERT_TRUE(start_screen(1920, 1080));
    ASSERT_NE(Create_Window(), 0u);
    fill_pattern();
    fb_refresh();
    EXPECT_EQ(x11_presentation(), X11_PRESENT_DIRECT);  // a 24-bit screen takes the canvas as it is
    expect_presented(probe());
    Canvas[17 + 451 * crtx] = 0x123456;  // the next frame carries the change
    fb_refresh();
    XSync(dpy, False);
    EXPECT_EQ(probe().pixel(win, 17, 451), 0x123456u);
    EXPECT_GE(t_fullscreen2.load(), t_fullscreen.load());
}

TEST_F(window_test, ConversionTimeLeavesOutTheWaitForTheServer)
{
    ASSERT_TRUE(start_screen(1920, 1080));
    ASSERT_NE(Create_Window(), 0u);
    fb_refresh();  // the image exists from here on
    // While another client holds the server, the frame waits in its first synchronisation:
    // that wait belongs to the whole presentation, not to the conversion of the canvas.
    // Frames do not wait while the server may still read some image; one more frame than
    // there are images in flight has to.
    constexpr int HELD_US = 2000000;
    Display* other = probe().display();
    XGrabServer(other);
    XSync(other, False);
    int whole = 0, conversion = 0;
    std::thread frames([&] {
        for (int i = 0; i <= X11_PRESENT_IMAGES; ++i) {
            fb_refresh();
            whole = std::max(whole, t_fullscreen2.load());
            conversion = std::max(conversion, t_fullscreen.load());
        }
    });
    std::this_thread::sleep_for(std::chrono::microseconds(HELD_US));
    XUngrabServer(other);
    XSync(other, False);
    frames.join();
    EXPECT_GT(whole, HELD_US / 2);
    EXPECT_LT(conversion, HELD_US / 2);
}

TEST_F(window_test, PutImagePresentationShowsTheCanvas)
{
    ASSERT_TRUE(start_screen(1920, 1080));
    x11_shm_allowed = 0;
    ASSERT_NE(Create_Window(), 0u);
    fill_pattern();
    fb_refresh();
    XSync(dpy, False);
    EXPECT_EQ(x11_presentation(), X11_PRESENT_PUT);
    expect_presented(probe());
}

TEST_F(window_test, RequestedSizeCentresTheCanvasWindowAndShowsThatMuchOfIt)
{
    ASSERT_TRUE(start_screen(1920, 1080));
    WindowWidth = 800;  // what --w800 --h480 ask for
    WindowHeight = 480;
    ASSERT_NE(Create_Window(), 0u);
    EXPECT_EQ(FullScreen.load(), 0);
    window_facts f = probe().facts(win);
    EXPECT_EQ(f.x, (1920 - 800) / 2);  // centred by the requested size...
    EXPECT_EQ(f.y, (1080 - 480) / 2);
    EXPECT_EQ(f.width, 1024);  // ...but as big as the canvas
    EXPECT_EQ(f.height, 600);
    fill_pattern();
    fb_refresh();
    XSync(dpy, False);
    EXPECT_EQ(probe().pixel(win, 799, 479), Canvas[799 + 479 * crtx] & 0xFFFFFF);
    EXPECT_EQ(probe().pixel(win, 800, 10), 0xFFFFFFu);  // beyond the requested width: background
    EXPECT_EQ(probe().pixel(win, 10, 480), 0xFFFFFFu);
}

TEST_F(window_test, NegativeWindowSizePresentsNothing)
{
    ASSERT_TRUE(start_screen(1920, 1080));
    WindowWidth = -3;  // what --w-3 --h-50 ask for: a centred window, nothing to present
    WindowHeight = -50;
    ASSERT_NE(Create_Window(), 0u);
    fill_pattern();
    fb_refresh();  // an X error here would end the test process
    XSync(dpy, False);
    EXPECT_EQ(x11_presentation(), X11_PRESENT_DIRECT);
    EXPECT_EQ(probe().pixel(win, 17, 451), 0xFFFFFFu);  // the white background only
}

namespace {
void expect_565(x11_probe& p)
{
    Canvas[0] = 0xFFFFFF;                               // (255, 255, 255)
    Canvas[1] = 0xFC0000;                               // (252, 0, 0)
    Canvas[2] = static_cast<uint32_t>(palette_rgb(3));  // (0, 0, 252)
    Canvas[3] = 0x000000;
    Canvas[1023 + 599 * 1024] = 0xFFFFFF;
    fb_refresh();
    XSync(dpy, False);
    EXPECT_EQ(p.pixel(win, 0, 0), 0xFFFFu);
    EXPECT_EQ(p.pixel(win, 1, 0), 0xF800u);
    EXPECT_EQ(p.pixel(win, 2, 0), 0x001Fu);
    EXPECT_EQ(p.pixel(win, 3, 0), 0x0000u);
    EXPECT_EQ(p.pixel(win, 1023, 599), 0xFFFFu);
}
}  // namespace

TEST_F(window_test, SixteenBitScreenGets565Pixels)
{
    ASSERT_TRUE(start_screen(1920, 1080, 16));
    ASSERT_NE(Create_Window(), 0u);
    expect_565(probe());
    EXPECT_EQ(x11_presentation(), X11_PRESENT_SHM);
}

TEST_F(window_test, SixteenBitScreenWithoutSharedMemory)
{
    ASSERT_TRUE(start_screen(1920, 1080, 16));
    x11_shm_allowed = 0;
    ASSERT_NE(Create_Window(), 0u);
    expect_565(probe());
    EXPECT_EQ(x11_presentation(), X11_PRESENT_PUT);
}

// What reaches the window is the canvas, pixel for pixel, whichever way it is presented
// (on a screen that shows the whole window: the server reads back only what is visible).
TEST_F(window_test, WholeFrameStraightFromTheCanvas)
{
    ASSERT_TRUE(start_screen(1920, 1080));
    ASSERT_NE(Create_Window(), 0u);
    expect_frames_whole(probe(), 24, X11_PRESENT_DIRECT);
}

TEST_F(window_test, WholeFrameCopiedIntoSharedImages)
{
    ASSERT_TRUE(start_screen(1920, 1080));
    x11_direct_allowed = 0;
    ASSERT_NE(Create_Window(), 0u);
    expect_frames_whole(probe(), 24, X11_PRESENT_SHM);
    // More frames than images: each waits for its image to come back, none shows another's.
    for (int i = 0; i < 3 * X11_PRESENT_IMAGES; ++i) {
        Canvas[i * 1031] = 0x10203u * static_cast<uint32_t>(i + 1);
        fb_refresh();
    }
    expect_whole_frame(probe(), 24);
}

TEST_F(window_test, WholeFrameThroughPutImage)
{
    ASSERT_TRUE(start_screen(1920, 1080));
    x11_shm_allowed = 0;
    ASSERT_NE(Create_Window(), 0u);
    expect_frames_whole(probe(), 24, X11_PRESENT_PUT);
}

TEST_F(window_test, WholeFrameOnASixteenBitScreen)
{
    ASSERT_TRUE(start_screen(1920, 1080, 16));
    ASSERT_NE(Create_Window(), 0u);
    expect_frames_whole(probe(), 16, X11_PRESENT_SHM);
}

TEST_F(window_test, WholeFrameOnASixteenBitScreenThroughPutImage)
{
    ASSERT_TRUE(start_screen(1920, 1080, 16));
    x11_shm_allowed = 0;
    ASSERT_NE(Create_Window(), 0u);
    expect_frames_whole(probe(), 16, X11_PRESENT_PUT);
}

TEST_F(window_test, DestroyWindowClosesEverything)
{
    ASSERT_TRUE(start_screen(1024, 600));
    ASSERT_NE(Create_Window(), 0u);
    Window w = win;
    Destroy_Window();
    EXPECT_EQ(dpy, nullptr);
    EXPECT_EQ(win, 0u);
    EXPECT_EQ(CRTCanvas.load(), FB_UNMAPPED);
    XSync(probe().display(), False);
    XWindowAttributes a;
    // The window is gone from the server.
    XErrorHandler old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    EXPECT_EQ(XGetWindowAttributes(probe().display(), w, &a), 0);
    XSetErrorHandler(old);
    fb_refresh();  // harmless without a display
    Destroy_Window();
}

TEST_F(window_test, NoDisplayMeansNoWindow)
{
    ASSERT_TRUE(start_screen(1024, 600));
    setenv("DISPLAY", ":65000", 1);  // nothing listens there
    EXPECT_EQ(Create_Window(), 0u);
    EXPECT_EQ(dpy, nullptr);
}
