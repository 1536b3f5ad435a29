// The X11 window and frame presentation.
#include "platform/x11/x11_display.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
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
#include "platform/torn_read.h"
#include "runtime/timers.h"

Display* dpy = nullptr;
Window win = 0;
std::recursive_mutex x11_lock;
std::atomic<int> x11_shm_allowed{1};
std::atomic<int> x11_direct_allowed{1};

namespace {
constexpr int OPEN_ATTEMPTS = 19;
constexpr int OPEN_RETRY_MS = 20;
constexpr long WINDOW_EVENTS = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                               Button1MotionMask | Button2MotionMask | ExposureMask | StructureNotifyMask |
                               FocusChangeMask;
static_assert(WINDOW_EVENTS == 0x22834F);
constexpr long MWM_HINTS_DECORATIONS = 2;
constexpr int MWM_HINTS_FIELDS = 5;
constexpr int COMPLETION_WAIT_MS = 200;  // longest wait for a presented frame's completion

// The presentation images, created once per connection.
//   direct  a 24-bit TrueColor screen whose pixels are the canvas's 0x00RRGGBB words, and a
//           canvas in shared memory the server could attach: one image over the canvas
//           itself, nothing copied; at most X11_PRESENT_IMAGES frames in flight.
//   shared  X11_PRESENT_IMAGES MIT-SHM images: the server reads one while the next frame is
//           copied into another.
//   put     one image over image32 (depth 24) or image16, copied into the request by XPutImage.
// A completion event gives back each shared frame, so a frame waits for the server only when
// it is still reading every image (or, direct, the last X11_PRESENT_IMAGES frames).
struct present_image {
    XImage* image;
    XShmSegmentInfo shm;
    int pending;  // frames the server has not yet confirmed (MIT-SHM only)
};
present_image images[X11_PRESENT_IMAGES]{};
int image_count = 0;
bool image_shm = false;
bool image_direct = false;
int pending_limit = 1;  // frames in flight per image

// The canvas's shared segment (backend_canvas_memory); shmid -1 when the canvas is ordinary memory.
int canvas_shmid = -1;
void* canvas_shm = nullptr;
int image_depth = 0;
int completion_type = -1;  // event type of ShmCompletion on this connection
std::atomic<int> presented_by{X11_PRESENT_NONE};
bool threads_ready = false;
Cursor pointer = 0;

uint32_t* image32 = nullptr;       // 32-bit presentation pixels (depth 24, without MIT-SHM)
unsigned char* image16 = nullptr;  // 16-bit presentation pixels (other depths, without MIT-SHM)

bool shm_failed = false;
int trap_shm_error(Display*, XErrorEvent*)
{
    shm_failed = true;
    return 0;
}

// Attaches the server to a segment; true when the server took it.
bool attach_shm(XShmSegmentInfo& info)
{
    shm_failed = false;
    XSync(dpy, False);
    XErrorHandler old = XSetErrorHandler(trap_shm_error);
    Status ok = XShmAttach(dpy, &info);
    XSync(dpy, False);
    XSetErrorHandler(old);
    return ok && !shm_failed;
}

void destroy_shm_image(present_image& p)
{
    shmdt(p.shm.shmaddr);
    p.image->data = nullptr;
    XDestroyImage(p.image);
    p.image = nullptr;
}

// A shared-memory image the server has attached to, or false (no extension, a remote
// server, or any failure on the way).
bool create_shm_image(present_image& p, Visual* visual, int depth, int w, int h)
{
    if (!x11_shm_allowed.load() || !XShmQueryExtension(dpy)) return false;
    p.image = XShmCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &p.shm,
                              static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (p.image == nullptr) return false;
    p.shm.shmid =
        shmget(IPC_PRIVATE, static_cast<std::size_t>(p.image->bytes_per_line) * p.image->height, IPC_CREAT | 0600);
    if (p.shm.shmid < 0) {
        XDestroyImage(p.image);
        p.image = nullptr;
        return false;
    }
    void* addr = shmat(p.shm.shmid, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
        shmctl(p.shm.shmid, IPC_RMID, nullptr);
        XDestroyImage(p.image);
        p.image = nullptr;
        return false;
    }
    p.shm.shmaddr = p.image->data = static_cast<char*>(addr);
    p.shm.readOnly = False;
    bool ok = attach_shm(p.shm);
    // Marked for removal now: the segment goes away with the last detach, even on a crash.
    shmctl(p.shm.shmid, IPC_RMID, nullptr);
    if (!ok) {
        destroy_shm_image(p);
        return false;
    }
    p.pending = 0;
    return true;
}

// The image over the canvas, when the screen takes its pixels as they are: 32 bits per
// pixel, unpadded lines, red, green and blue where the canvas has them, the host's order.
bool create_direct_image(present_image& p, Visual* visual, int w, int h)
{
    if (canvas_shmid < 0 || Canvas != canvas_shm || !x11_shm_allowed.load() || !x11_direct_allowed.load() ||
        !XShmQueryExtension(dpy))
        return false;
    if (visual->c_class != TrueColor || visual->red_mask != 0xFF0000 || visual->green_mask != 0x00FF00 ||
        visual->blue_mask != 0x0000FF)
        return false;
    const int host = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    if (ImageByteOrder(dpy) != host) return false;
    p.image =
        XShmCreateImage(dpy, visual, 24, ZPixmap, nullptr, &p.shm, static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (p.image == nullptr) return false;
    if (p.image->bits_per_pixel != 32 || p.image->bytes_per_line != w * 4) {
        XDestroyImage(p.image);
        p.image = nullptr;
        return false;
    }
    p.shm.shmid = canvas_shmid;
    p.shm.shmaddr = p.image->data = static_cast<char*>(canvas_shm);
    p.shm.readOnly = True;
    if (!attach_shm(p.shm)) {
        p.image->data = nullptr;
        XDestroyImage(p.image);
        p.image = nullptr;
        return false;
    }
    p.image->byte_order = host;
    p.pending = 0;
    return true;
}

void release_images()
{
    if (image_count == 0) return;
    if (image_direct) {
        XShmDetach(dpy, &images[0].shm);
        XSync(dpy, False);
        images[0].image->data = nullptr;  // the canvas stays
        XDestroyImage(images[0].image);
        images[0].image = nullptr;
    } else if (image_shm) {
        for (int i = 0; i < image_count; ++i) XShmDetach(dpy, &images[i].shm);
        XSync(dpy, False);
        for (int i = 0; i < image_count; ++i) destroy_shm_image(images[i]);
    } else {
        images[0].image->data = nullptr;  // image32 / image16 are ours
        XDestroyImage(images[0].image);
        images[0].image = nullptr;
    }
    image_count = 0;
    image_shm = false;
    image_direct = false;
}

// The images for the screen's depth, made on first use; false when there are none.
bool presentation_images(Visual* visual, int depth)
{
    if (image_count > 0 && image_depth == depth) return true;
    release_images();
    int w = static_cast<int>(crtx), h = static_cast<int>(crty);
    image_depth = depth;
    image_direct = depth == 24 && create_direct_image(images[0], visual, w, h);
    if (image_direct) {
        image_count = 1;
        pending_limit = X11_PRESENT_IMAGES;
    } else {
        pending_limit = 1;
        while (image_count < X11_PRESENT_IMAGES && create_shm_image(images[image_count], visual, depth, w, h))
            ++image_count;
    }
    image_shm = image_count > 0;
    if (image_shm) {
        completion_type = XShmGetEventBase(dpy) + ShmCompletion;
    } else {
        XImage* img;
        if (depth == 24) {
            if (image32 == nullptr) image32 = static_cast<uint32_t*>(std::calloc(static_cast<std::size_t>(w) * h, 4));
            img = XCreateImage(dpy, visual, 24, ZPixmap, 0, reinterpret_cast<char*>(image32), static_cast<unsigned>(w),
                               static_cast<unsigned>(h), 32, 0);
        } else {
            if (image16 == nullptr) {
                long bytes = bpp >= 16 ? bpp / 8 : 2;
                image16 = static_cast<unsigned char*>(std::calloc(static_cast<std::size_t>(w) * h, bytes));
            }
            img = XCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, 0, reinterpret_cast<char*>(image16),
                               static_cast<unsigned>(w), static_cast<unsigned>(h), 8, 0);
        }
        if (img == nullptr) return false;
        images[0].image = img;
        image_count = 1;
    }
    // The pixels are written in the host's order (32-bit) or little-endian (16-bit); Xlib
    // converts for a server of the other order.
    for (int i = 0; i < image_count; ++i)
        images[i].image->byte_order =
            depth == 24 ? (std::endian::native == std::endian::little ? LSBFirst : MSBFirst) : LSBFirst;
    return true;
}

// Gives back the image a completion event names.
void image_completed(const XEvent& ev)
{
    const auto& done = reinterpret_cast<const XShmCompletionEvent&>(ev);
    for (int i = 0; i < image_count; ++i)
        if (images[i].shm.shmseg == done.shmseg && images[i].pending > 0) --images[i].pending;
}

// An image the server has finished reading: completions already queued give theirs back;
// when every image is still out, the frame waits for the next completion. Should none come
// within COMPLETION_WAIT_MS (a frame the server refused sends none), one synchronisation
// makes sure the server is through with all of them.
present_image* free_image()
{
    if (!image_shm) return &images[0];
    XEvent ev;
    for (int waited = 0;; ++waited) {
        while (XCheckTypedEvent(dpy, completion_type, &ev)) image_completed(ev);
        for (int i = 0; i < image_count; ++i)
            if (images[i].pending < pending_limit) return &images[i];
        if (waited == COMPLETION_WAIT_MS) break;
        pollfd reply{ConnectionNumber(dpy), POLLIN, 0};
        poll(&reply, 1, 1);
    }
    XSync(dpy, False);
    while (XCheckTypedEvent(dpy, completion_type, &ev)) {}
    for (int i = 0; i < image_count; ++i) images[i].pending = 0;
    return &images[0];
}

// The canvas into the image: on a 24-bit screen its 0x00RRGGBB pixels already are the
// image's layout, so a copy, in one piece when the lines are unpadded. A refresh timer presents
// while a long pass is still drawing, so the frame may be half drawn (the next one corrects it);
// only the canvas is read in the torn-read scope.
void fill_image(XImage* img, int depth)
{
    torn_read_scope torn;
    const uint32_t* src = Canvas;
    int w = static_cast<int>(crtx), h = static_cast<int>(crty);
    const std::size_t line = static_cast<std::size_t>(w) * 4;
    if (depth == 24 && static_cast<std::size_t>(img->bytes_per_line) == line) {
        std::memcpy(img->data, src, line * static_cast<std::size_t>(h));
        return;
    }
    for (int y = 0; y < h; ++y) {
        char* row = img->data + static_cast<std::size_t>(y) * img->bytes_per_line;
        if (depth == 24)
            std::memcpy(row, src + static_cast<std::size_t>(y) * w, line);
        else
            canvas_to_565(src + static_cast<std::size_t>(y) * w, reinterpret_cast<unsigned char*>(row),
                          static_cast<std::size_t>(w));
    }
}

void close_connection()
{
    release_images();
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

void* backend_canvas_memory(std::size_t bytes)
{
    if (canvas_shmid < 0 && x11_shm_allowed.load()) {
        int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id >= 0) {
            void* addr = shmat(id, nullptr, 0);
            // Marked for removal at once: the segment ends with the process, whatever happens;
            // the local server can still attach to it.
            shmctl(id, IPC_RMID, nullptr);
            if (addr != reinterpret_cast<void*>(-1)) {
                canvas_shmid = id;
                canvas_shm = addr;
                return addr;  // zero-filled by the kernel
            }
        }
    }
    return std::calloc(bytes, 1);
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
    GC gc = DefaultGC(dpy, 0);
    Visual* visual = DefaultVisual(dpy, 0);
    int depth = DefaultDepth(dpy, 0);
    if (!presentation_images(visual, depth)) return;
    // XPutImage copies the pixels into the request: its one image is free once the server has
    // taken the previous request. A shared image is free once its completion event is back.
    if (!image_shm) XSync(dpy, False);
    present_image* p = free_image();
    unsigned t1 = micro_timer();  // the conversion alone, without the wait for the server
    if (!image_direct) fill_image(p->image, depth);
    t_fullscreen.store(static_cast<int>(micro_timer() - t1));
    // The request is clipped to the image: a window larger than the canvas shows it top-left.
    // A size below zero (--w-3) presents nothing; sent as is it would be an invalid request,
    // and the X error would end the program.
    long wl = WindowWidth < crtx ? WindowWidth : crtx, hl = WindowHeight < crty ? WindowHeight : crty;
    unsigned w = static_cast<unsigned>(wl > 0 ? wl : 0), h = static_cast<unsigned>(hl > 0 ? hl : 0);
    if (image_shm) {
        XShmPutImage(dpy, win, gc, p->image, 0, 0, 0, 0, w, h, True);
        ++p->pending;
        presented_by.store(image_direct ? X11_PRESENT_DIRECT : X11_PRESENT_SHM);
    } else {
        XPutImage(dpy, win, gc, p->image, 0, 0, 0, 0, w, h);
        presented_by.store(X11_PRESENT_PUT);
    }
    XFlush(dpy);
    t_fullscreen2.store(static_cast<int>(micro_timer() - t0));
}

bool x11_presentation_event(const XEvent& ev)
{
    if (!image_shm || ev.type != completion_type) return false;
    image_completed(ev);
    return true;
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
