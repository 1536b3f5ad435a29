// x11_display.h — the X11 back end's own state, for platform/ and the x11 tests only.
//
// dpy and win are the connection and the application window (null / 0 when closed). Every use
// of the connection holds x11_lock, which also orders the connection's closing against the
// presenting threads and the event thread.
//
//   x11_shm_allowed = 0;            // before the window exists: present with XPutImage only
//   x11_direct_allowed = 0;         // before it: copy into MIT-SHM images even where the
//                                   // canvas could be presented as it is
//   x11_presentation() == X11_PRESENT_DIRECT  // after a frame: how it went to the server
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <mutex>

extern Display* dpy;
extern Window win;
extern std::recursive_mutex x11_lock;

// How frames go to the server: XPutImage, a copy into MIT-SHM images, or straight from the
// canvas in shared memory (24-bit TrueColor screens).
constexpr int X11_PRESENT_NONE = 0, X11_PRESENT_PUT = 1, X11_PRESENT_SHM = 2, X11_PRESENT_DIRECT = 3;
extern std::atomic<int> x11_shm_allowed;     // 1 (default): use MIT-SHM when the server offers it
extern std::atomic<int> x11_direct_allowed;  // 1 (default): present straight from the canvas when it can
int x11_presentation();                      // how the last frame was presented
constexpr int X11_PRESENT_IMAGES = 2;        // shared images the frames take turns in

// An event that belongs to presentation (an MIT-SHM completion) is taken here: true when it
// was one. The event thread hands every event to it first; x11_lock held.
bool x11_presentation_event(const XEvent& ev);

// The window was destroyed from outside: timers off, framebuffer unmapped, connection closed.
// Called by the event thread with x11_lock held.
void x11_window_destroyed();
