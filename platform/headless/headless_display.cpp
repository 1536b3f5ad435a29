// The display without X: a canvas in memory, a "window" record and a presented copy.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "graphics/canvas.h"
#include "platform/backend.h"
#include "platform/display.h"
#include "platform/framebuffer_device.h"
#include "platform/headless.h"
#include "platform/input.h"
#include "platform/torn_read.h"
#include "runtime/timers.h"

namespace {
constexpr int EVENT_POLL_MS = 20;
// Recursive, because a thread that holds it through presentation_lock(), as StartWindow does while
// ending tasks, may call functions here that take it again.
std::recursive_mutex display_lock;
// Equal to the default window size, so by the size rule (1024 ≥ 1024 − 7) the window opens full
// screen unless one of the two is changed.
int screen_w = DESIGN_WINDOW_WIDTH, screen_h = DESIGN_WINDOW_HEIGHT;
headless_window window{};
std::atomic<long> frames{0};
uint32_t* presented = nullptr;

// The presentation's read of the canvas. A refresh timer presents while a long pass is still
// drawing, so this copy may take a frame half drawn (the next one corrects it).
void present_canvas_copy(uint32_t* dst, std::size_t n)
{
    torn_read_scope torn;
    std::memcpy(dst, Canvas, n * sizeof(uint32_t));
}
std::atomic<int> alive{0};
}  // namespace

std::recursive_mutex& presentation_lock()
{
    return display_lock;
}

// Takes effect when fb_create asks for the size, so it has to be called before Create_Window; a
// window already open keeps its geometry.
void headless_set_screen(int w, int h)
{
    std::lock_guard<std::recursive_mutex> hold(display_lock);
    screen_w = w;
    screen_h = h;
}

long headless_frames()
{
    return frames.load();
}

// Points at the live buffer, which the next fb_refresh overwrites; null until the first
// presentation.
const uint32_t* headless_frame()
{
    return presented;
}

headless_window headless_window_state()
{
    std::lock_guard<std::recursive_mutex> hold(display_lock);
    return window;
}

void* backend_canvas_memory(std::size_t bytes)
{
    return std::calloc(bytes, 1);
}

int backend_screen_size(int* w, int* h)
{
    std::lock_guard<std::recursive_mutex> hold(display_lock);
    *w = screen_w;
    *h = screen_h;
    return 1;
}

void full_screen()
{
    std::lock_guard<std::recursive_mutex> hold(display_lock);
    if (!window.created) return;
    window.decorated = 0;
    if (FullScreen.load()) window.x = window.y = 0;
}

unsigned long Create_Window()
{
    if (XWIN == 0) return 0;
    if (alive.load()) return 1;
    // fb_create comes first: it settles FullScreen, the screen and window sizes and crtx × crty,
    // which the record below is filled from.
    if (fb_create() == nullptr) return 0;
    {
        std::lock_guard<std::recursive_mutex> hold(display_lock);
        window = headless_window{};
        window.created = 1;
        window.decorated = 1;
        if (FullScreen.load()) {
            window.width = ScreenWidth.load();
            window.height = ScreenHeight.load();
        } else {
            window.x = (ScreenWidth.load() - WindowWidth) / 2;
            window.y = (ScreenHeight.load() - WindowHeight) / 2;
            window.width = static_cast<int>(crtx);
            window.height = static_cast<int>(crty);
        }
    }
    alive.store(1);
    // A one-character name also drops the decorations, but full_screen moves the window to (0, 0)
    // only when FullScreen is set.
    if (FullScreen.load() || std::strlen(WindowName) == 1) full_screen();
    for (char* c = WindowName; *c != '\0'; ++c)
        if (*c == '_') *c = ' ';
    std::lock_guard<std::recursive_mutex> hold(display_lock);
    std::snprintf(window.title, sizeof window.title, "%s", WINDOWNAME[0] != '\0' ? WINDOWNAME : WindowName);
    return 1;
}

void fb_refresh()
{
    std::lock_guard<std::recursive_mutex> hold(display_lock);
    if (!alive.load() || Canvas == CANVAS_NONE) return;
    unsigned t0 = micro_timer();
    std::size_t n = static_cast<std::size_t>(crtx) * static_cast<std::size_t>(crty);
    // Allocated once and kept even after Destroy_Window, so it relies on crtx × crty staying the
    // same.
    if (presented == nullptr) presented = static_cast<uint32_t*>(std::calloc(n, sizeof(uint32_t)));
    if (presented == nullptr) return;
    present_canvas_copy(presented, n);
    t_fullscreen.store(static_cast<int>(micro_timer() - t0));
    frames.fetch_add(1);
    t_fullscreen2.store(static_cast<int>(micro_timer() - t0));
}

void _refresh_()
{
    fb_refresh();
}

void _refresh_timer_()
{
    fb_refresh();
}

void set_window_pointer(int) {}

void Destroy_Window()
{
    stop_timers();
    std::lock_guard<std::recursive_mutex> hold(display_lock);
    fb_unmap();
    // Ends the loops in ProcessTask and turns later fb_refresh calls into no-ops.
    alive.store(0);
    window.created = 0;
}

void headless_destroy_from_outside()
{
    Destroy_Window();
}

// Returns at once when no window is alive. Otherwise it sees the cleared flag at the next 20 ms
// poll, well inside the 500 ms StartWindow waits for the event thread.
void ProcessTask()
{
    while (CRTCanvas.load() == FB_UNMAPPED && alive.load()) waitms(EVENT_POLL_MS);
    while (alive.load()) waitms(EVENT_POLL_MS);
}
