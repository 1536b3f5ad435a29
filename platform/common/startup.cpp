// StartWindow: start-up, run and shutdown of the framework; the screen geometry and canvas
// (fb_create, fb_save) and the two end notices.
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "graphics/bitmap_fonts.h"
#include "graphics/canvas.h"
#include "graphics/text_print.h"
#include "platform/backend.h"
#include "platform/display.h"
#include "platform/field_io.h"
#include "platform/framebuffer_device.h"
#include "platform/input.h"
#include "platform/screen_geometry.h"
#include "platform/touch.h"
#include "runtime/faults.h"
#include "runtime/tasks.h"
#include "runtime/timers.h"

namespace {
constexpr int CANVAS_FRAMES = 6;  // canvas memory = six framebuffer frames
constexpr int EVENT_THREAD_PRIORITY = 1;
constexpr int START_PAUSE_MS = 10;
constexpr int END_NOTICE_MS = 2000;
constexpr int CLOSE_NOTICE_MS = 1000;
constexpr int NOTICE_BACK = 3;   // palette blue
constexpr int NOTICE_INK = 252;  // palette yellow
constexpr const char* END_NOTICE = "task terminated\nby operator";
constexpr int NOTICE_FONT = FIXED_FONT_FIRST;  // the 8-pixel fixed font, doubled in height
constexpr int FAULT_NOTICE_FONT = 15;          // proportional: Courier New 12 Bold

constexpr int EVENT_THREAD_END_MS = 500;  // longest wait for the event thread at the end
std::atomic<int> event_thread_running{0};

void* event_thread(void*)
{
    ProcessTask();
    event_thread_running.store(0);
    return nullptr;
}

// The box both notices use: a fill of w × 80 at (cx−80, cy−40) and two outlines around and
// inside it; then the text position and the 8-pixel font, doubled in height.
void notice_box(int cx, int cy, int w)
{
    v_rectfillc(cx - 80, cy - 40, w, 80, NOTICE_BACK);
    v_rectc(cx - 81, cy - 41, w + 2, 82, NOTICE_INK);
    v_rectc(cx - 78, cy - 38, w - 4, 76, NOTICE_INK);
    v_locate(cx - 70, cy);
    v_font(NOTICE_FONT, 1, 2);
}
}  // namespace

void fb_save()
{
    unsigned char* fb = CRTCanvas.load();
    if (fb == FB_UNMAPPED || Canvas == CANVAS_NONE) return;
    std::memcpy(Canvas, fb, static_cast<std::size_t>(screensizebytes.load()));
}

void* fb_create()
{
    if (XWIN == 0) return nullptr;
    FullScreen.store(0);
    if (CRTCanvas.load() != FB_UNMAPPED) return CRTCanvas.load();
    int device = fb_open_device();
    if (device < 0) {
        set_display_failure("cannot read the framebuffer device ", fb_device_path);
        return nullptr;
    }
    if (device == 0) {
        int w = 0, h = 0;
        if (!backend_screen_size(&w, &h)) {
            set_display_failure("cannot learn the screen size", nullptr);
            return nullptr;
        }
        fb_use_memory(w, h);
    }
    ScreenWidth.store(static_cast<int>(vinfo.xres));
    ScreenHeight.store(static_cast<int>(vinfo.yres));
    window_geometry g = decide_window_geometry(ScreenWidth.load(), ScreenHeight.load(), WindowWidth, WindowHeight,
                                               WindowName, WindowWidthSource, WindowHeightSource);
    WindowWidth = g.window_w;
    WindowHeight = g.window_h;
    FullScreen.store(g.full_screen);
    ScalaX = g.scale_x;
    ScalaY = g.scale_y;
    bpp = vinfo.bits_per_pixel;
    crtx = WindowWidthSource;
    crty = WindowHeightSource;
    if (!fb_map()) {
        set_display_failure("cannot map the framebuffer device ", fb_device_path[0] ? fb_device_path : "(in memory)");
        return nullptr;
    }
    if (Canvas == CANVAS_NONE) {
        std::size_t frame = static_cast<std::size_t>(screensizebytes.load());
        // A screen smaller than the design size would leave the canvas short of its pages:
        // never give it less than six frames of the design size.
        std::size_t design = static_cast<std::size_t>(crtx) * static_cast<std::size_t>(crty) * 4;
        std::size_t bytes = CANVAS_FRAMES * (frame > design ? frame : design);
        auto* canvas = static_cast<uint32_t*>(backend_canvas_memory(bytes));
        if (canvas == nullptr) {
            set_display_failure("cannot allocate the canvas", nullptr);
            return nullptr;
        }
        Canvas = canvas;
        vnc_framebuffer = std::calloc(frame, 1);
        long bits = bpp > 0 ? bpp : FB_STANDIN_BPP;
        screensize = static_cast<long>(frame) / (bits / 8);
        // The screen's contents go to the canvas start; with a frame larger than the canvas
        // page only the first crtx × crty pixels are ever shown.
        fb_save();
        crt_init(WindowWidth, WindowHeight);
    }
    return CRTCanvas.load();
}

void draw_end_notice()
{
    if (Canvas == CANVAS_NONE) return;
    int cx = static_cast<int>(crtx / 2), cy = static_cast<int>(crty / 2);
    notice_box(cx, cy, 160);
    v_color(NOTICE_BACK, NOTICE_INK);
    v_print(END_NOTICE);
}

void draw_fb_close_notice(int, const char* notice)
{
    if (Canvas == CANVAS_NONE) return;  // a fault before the display existed: nothing to draw on
    int cx = WindowWidth / 2, cy = WindowHeight / 2;
    notice_box(cx, cy, 168);
    v_setfont(FAULT_NOTICE_FONT, 1, 1);
    v_color(NOTICE_BACK, NOTICE_INK);
    if (notice != nullptr) v_print(notice);
    fb_refresh();
    waitms(CLOSE_NOTICE_MS);
}

void StartWindow()
{
    waitms(START_PAUSE_MS);
    XWIN = 1;
    read_touch_calibration();
    if (Create_Window() == 0) {
        // Nothing can be shown: say why and end as a failure, not as an operator's stop.
        std::fprintf(stderr, "%s\n", display_failure()[0] ? display_failure() : "cannot create the window");
        std::exit(EXIT_FAILURE);
    }
    register_main_task(reinterpret_cast<unsigned long>(&winmain));  // the application's entry
    waitms(START_PAUSE_MS);
    gpio_map();
    waitms(START_PAUSE_MS);
    bcm_init();
    waitms(START_PAUSE_MS);
    event_thread_running.store(1);
    unsigned long events = exec_task_hidden(event_thread, 0, EVENT_THREAD_PRIORITY);
    if (events == 0) event_thread_running.store(0);
    fb_close_notice_hook.store(&draw_fb_close_notice);
    install_fault_handlers();

    winmain();

    stop_timers();
    {
        // A task ended in the middle of a presentation would leave the display connection
        // locked: let any frame in progress finish, and keep the others out meanwhile.
        std::lock_guard<std::recursive_mutex> hold(presentation_lock());
        for (int n = 1; n <= max_thread_number.load(); ++n) remove_task(static_cast<unsigned long>(n));
    }
    draw_end_notice();
    fb_refresh();
    waitms(END_NOTICE_MS);
    Destroy_Window();
    // The event thread notices the closed display within one poll and returns; joined here,
    // so that no thread outlives the framework. Only one stuck past the limit is cancelled.
    for (int t = 0; t < EVENT_THREAD_END_MS && event_thread_running.load(); ++t) waitms(1);
    if (events != 0) remove_task_hidden(events);
}
