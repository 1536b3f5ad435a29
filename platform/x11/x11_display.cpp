// The X11 window and frame presentation.
#include "platform/x11/x11_display.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <bit>
#include <cstdlib>
#include <cstring>

#include "graphics/canvas.h"
#include "platform/backend.h"
#include "platform/display.h"
#include "platform/framebuffer_device.h"
#include "platform/pixel_format.h"
#include "runtime/timers.h"

Display* dpy = nullptr;
Window win = 0;
std::recursive_mutex x11_lock;
std::atomic<int> x11_shm_allowed{1};

namespace {
constexpr int OPEN_ATTEMPTS = 19;
constexpr int OPEN_RETRY_MS = 20;
constexpr long WINDOW_EVENTS = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                               Button1MotionMask | Button2MotionMask | ExposureMask | StructureNotifyMask |
                               FocusChangeMask;
static_assert(WINDOW_EVENTS == 0x22834F);
constexpr long MWM_HINTS_DECORATIONS = 2;
constexpr int MWM_HINTS_FIELDS = 5;

// The presentation image: created once per connection over image32 (depth 24) or image16.
XImage* image = nullptr;
XShmSegmentInfo shm_info{};
bool image_shm = false;
int image_depth = 0;
std::atomic<int> presented_by{X11_PRESENT_NONE};
bool threads_ready = false;
Cursor pointer = 0;

uint32_t* image32 = nullptr;       // 32-bit presentation pixels (depth 24)
unsigned char* image16 = nullptr;  // 16-bit presentation pixels (other depths)

bool shm_failed = false;
int trap_shm_error(Display*, XErrorEvent*)
{
    shm_failed = true;
    return 0;
}

// A shared-memory image the server has attached to, or null (no extension, a remote
// server, or any failure on the way).
XImage* create_shm_image(Visual* visual, int depth, int w, int h)
{
    if (!x11_shm_allowed.load() || !XShmQueryExtension(dpy)) return nullptr;
    XImage* img = XShmCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &shm_info,
                                  static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (img == nullptr) return nullptr;
    shm_info.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(img->bytes_per_line) * img->height, IPC_CREAT | 0600);
    if (shm_info.shmid < 0) {
        XDestroyImage(img);
        return nullptr;
    }
    void* addr = shmat(shm_info.shmid, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
        shmctl(shm_info.shmid, IPC_RMID, nullptr);
        XDestroyImage(img);
        return nullptr;
    }
    shm_info.shmaddr = img->data = static_cast<char*>(addr);
    shm_info.readOnly = False;
    shm_failed = false;
    XSync(dpy, False);
    XErrorHandler old = XSetErrorHandler(trap_shm_error);
    Status ok = XShmAttach(dpy, &shm_info);
    XSync(dpy, False);
    XSetErrorHandler(old);
    // Marked for removal now: the segment goes away with the last detach, even on a crash.
    shmctl(shm_info.shmid, IPC_RMID, nullptr);
    if (!ok || shm_failed) {
        shmdt(shm_info.shmaddr);
        img->data = nullptr;
        XDestroyImage(img);
        return nullptr;
    }
    return img;
}

void release_image()
{
    if (image == nullptr) return;
    if (image_shm) {
        XShmDetach(dpy, &shm_info);
        XSync(dpy, False);
        shmdt(shm_info.shmaddr);
        image->data = nullptr;
    } else {
        image->data = nullptr;  // image32 / image16 are ours
    }
    XDestroyImage(image);
    image = nullptr;
    image_shm = false;
}

// The image for the screen's depth, made on first use.
XImage* presentation_image(Visual* visual, int depth)
{
    if (image != nullptr && image_depth == depth) return image;
    release_image();
    int w = static_cast<int>(crtx), h = static_cast<int>(crty);
    image_depth = depth;
    image = create_shm_image(visual, depth, w, h);
    image_shm = image != nullptr;
    if (image == nullptr) {
        if (depth == 24) {
            if (image32 == nullptr) image32 = static_cast<uint32_t*>(std::calloc(static_cast<std::size_t>(w) * h, 4));
            image = XCreateImage(dpy, visual, 24, ZPixmap, 0, reinterpret_cast<char*>(image32),
                                 static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
        } else {
            if (image16 == nullptr) {
                long bytes = bpp >= 16 ? bpp / 8 : 2;
                image16 = static_cast<unsigned char*>(std::calloc(static_cast<std::size_t>(w) * h, bytes));
            }
            image =
                XCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, 0, reinterpret_cast<char*>(image16),
                             static_cast<unsigned>(w), static_cast<unsigned>(h), 8, 0);
        }
        if (image == nullptr) return nullptr;
    }
    // The pixels are written in the host's order (32-bit) or little-endian (16-bit); Xlib
    // converts for a server of the other order.
    if (depth == 24)
        image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    else
        image->byte_order = LSBFirst;
    return image;
}

void fill_image(XImage* img, int depth)
{
    const uint32_t* src = Canvas;
    int w = static_cast<int>(crtx), h = static_cast<int>(crty);
    for (int y = 0; y < h; ++y) {
        char* row = img->data + static_cast<std::size_t>(y) * img->bytes_per_line;
        if (depth == 24)
            std::memcpy(row, src + static_cast<std::size_t>(y) * w, static_cast<std::size_t>(w) * 4);
        else
            canvas_to_565(src + static_cast<std::size_t>(y) * w, reinterpret_cast<unsigned char*>(row),
                          static_cast<std::size_t>(w));
    }
}

void close_connection()
{
    release_image();
    if (pointer != 0) {
        XFreeCursor(dpy, pointer);
        pointer = 0;
    }
    XCloseDisplay(dpy);
    dpy = nullptr;
    win = 0;
}
}  // namespace

std::recursive_mutex& presentation_lock()
{
    return x11_lock;
}

int x11_presentation()
{
    return presented_by.load();
}

int backend_screen_size(int* w, int* h)
{
    std::lock_guard<std::recursive_mutex> hold(x11_lock);
    if (dpy == nullptr) return 0;
    int screen = DefaultScreen(dpy);
    *w = DisplayWidth(dpy, screen);
    *h = DisplayHeight(dpy, screen);
    return 1;
}

void full_screen()
{
    std::lock_guard<std::recursive_mutex> hold(x11_lock);
    if (dpy == nullptr || win == 0) return;
    Atom hints = XInternAtom(dpy, "_MOTIF_WM_HINTS", False);
    long value[MWM_HINTS_FIELDS] = {MWM_HINTS_DECORATIONS, 0, 0, 0, 0};
    XChangeProperty(dpy, win, hints, hints, 32, PropModeReplace, reinterpret_cast<unsigned char*>(value),
                    MWM_HINTS_FIELDS);
    if (FullScreen.load()) XMoveWindow(dpy, win, 0, 0);
}

unsigned long Create_Window()
{
    std::lock_guard<std::recursive_mutex> hold(x11_lock);
    if (XWIN == 0) return 0;
    if (win != 0) return win;
    if (!threads_ready) {
        XInitThreads();
        threads_ready = true;
    }
    if (dpy == nullptr) {
        for (int i = 0; i < OPEN_ATTEMPTS && dpy == nullptr; ++i) {
            dpy = XOpenDisplay(nullptr);
            if (dpy == nullptr) waitms(OPEN_RETRY_MS);
        }
        if (dpy == nullptr) {
            const char* name = XDisplayName(nullptr);
            set_display_failure("cannot open display ", name[0] ? name : "(DISPLAY is not set)");
            return 0;
        }
    }
    if (fb_create() == nullptr) {
        close_connection();
        return 0;
    }
    int screen = DefaultScreen(dpy);
    Window root = RootWindow(dpy, screen);
    XSetWindowAttributes attrs{};
    attrs.background_pixel = WhitePixel(dpy, screen);
    int x = 0, y = 0;
    unsigned w, h;
    if (FullScreen.load()) {
        w = static_cast<unsigned>(ScreenWidth.load());
        h = static_cast<unsigned>(ScreenHeight.load());
    } else {
        x = (ScreenWidth.load() - WindowWidth) / 2;
        y = (ScreenHeight.load() - WindowHeight) / 2;
        w = static_cast<unsigned>(crtx);
        h = static_cast<unsigned>(crty);
    }
    win = XCreateWindow(dpy, root, x, y, w, h, WINDOW_BORDER, DefaultDepth(dpy, screen), InputOutput,
                        DefaultVisual(dpy, screen), CWBackPixel, &attrs);
    pointer = XCreateFontCursor(dpy, LEFT_PTR_SHAPE);
    if (win == 0) {
        set_display_failure("cannot create the window on display ", XDisplayString(dpy));
        return 0;
    }
    if (view_cursor.load()) XDefineCursor(dpy, win, pointer);
    if (FullScreen.load() || std::strlen(WindowName) == 1) full_screen();
    XSelectInput(dpy, win, WINDOW_EVENTS);
    XMapWindow(dpy, win);
    for (char* c = WindowName; *c != '\0'; ++c)
        if (*c == '_') *c = ' ';
    XStoreName(dpy, win, WINDOWNAME[0] != '\0' ? WINDOWNAME : WindowName);
    XWindowAttributes attributes;
    XGetWindowAttributes(dpy, win, &attributes);  // a round trip: the window exists from here on
    XMoveWindow(dpy, win, x, y);
    XFlush(dpy);
    return win;
}

void fb_refresh()
{
    std::lock_guard<std::recursive_mutex> hold(x11_lock);
    if (dpy == nullptr || win == 0 || Canvas == CANVAS_NONE) return;
    unsigned t0 = micro_timer();
    XSync(dpy, False);
    GC gc = DefaultGC(dpy, 0);
    Visual* visual = DefaultVisual(dpy, 0);
    int depth = DefaultDepth(dpy, 0);
    XImage* img = presentation_image(visual, depth);
    if (img == nullptr) return;
    unsigned t1 = micro_timer();  // the conversion alone, without the wait for the server
    fill_image(img, depth);
    t_fullscreen.store(static_cast<int>(micro_timer() - t1));
    // The request is clipped to the image: a window larger than the canvas shows it top-left.
    // A size below zero (--w-3) presents nothing; sent as is it would be an invalid request,
    // and the X error would end the program.
    long wl = WindowWidth < crtx ? WindowWidth : crtx, hl = WindowHeight < crty ? WindowHeight : crty;
    unsigned w = static_cast<unsigned>(wl > 0 ? wl : 0), h = static_cast<unsigned>(hl > 0 ? hl : 0);
    if (image_shm) {
        XShmPutImage(dpy, win, gc, img, 0, 0, 0, 0, w, h, False);
        presented_by.store(X11_PRESENT_SHM);
    } else {
        XPutImage(dpy, win, gc, img, 0, 0, 0, 0, w, h);
        presented_by.store(X11_PRESENT_PUT);
    }
    XFlush(dpy);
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

void set_window_pointer(int shape)
{
    std::lock_guard<std::recursive_mutex> hold(x11_lock);
    if (dpy == nullptr || win == 0 || !view_cursor.load()) return;
    Cursor c = XCreateFontCursor(dpy, static_cast<unsigned>(shape));
    XDefineCursor(dpy, win, c);
    XFreeCursor(dpy, c);
    XFlush(dpy);
}

void Destroy_Window()
{
    stop_timers();
    std::lock_guard<std::recursive_mutex> hold(x11_lock);
    fb_unmap();
    if (dpy == nullptr) return;
    if (win != 0) XDestroyWindow(dpy, win);
    close_connection();
}

void x11_window_destroyed()
{
    stop_timers();
    std::lock_guard<std::recursive_mutex> hold(x11_lock);
    fb_unmap();
    // The window is already gone: destroying it again would be a fatal X error.
    win = 0;
    if (dpy != nullptr) close_connection();
}
