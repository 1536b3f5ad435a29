// x11_display.h — the X11 back end's own state, for platform/ and the x11 tests only.
//
// dpy and win are the connection and the application window (null / 0 when closed). Every use
// of the connection holds x11_lock, which also orders the connection's closing against the
// presenting threads and the event thread.
//
//   x11_shm_allowed = 0;            // before the first fb_refresh: present with XPutImage only
//   x11_presentation() == X11_PRESENT_SHM  // after it: frames go through MIT-SHM
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <mutex>

extern Display* dpy;
extern Window win;
extern std::recursive_mutex x11_lock;

constexpr int X11_PRESENT_NONE = 0, X11_PRESENT_PUT = 1, X11_PRESENT_SHM = 2;
extern std::atomic<int> x11_shm_allowed;  // 1 (default): use MIT-SHM when the server offers it
int x11_presentation();                   // how the last frame was presented

// The window was destroyed from outside: timers off, framebuffer unmapped, connection closed.
// Called by the event thread with x11_lock held.
void x11_window_destroyed();
