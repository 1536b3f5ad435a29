// display.h — the display window, frame presentation and framework start-up.
//
// The narrow interface between the application and whatever shows its canvas. Two back ends
// implement it and the program picks one at link time:
//   platform           the X11 window (Xlib, MIT-SHM when offered), for the program and x11 tests
//   platform_headless  a canvas in memory; presenting counts frames (see headless.h)
//
//   int main() { ...; StartWindow(); }   // opens everything, runs winmain(), shows the notice
//   int winmain() {                      // supplied by the application
//       while (!Shutdown) { draw...; fb_refresh(); waitms(50); }
//       return 0;
//   }
//
// Presentation: fb_refresh hands the frame to the server and returns without waiting for it.
// On a 24-bit TrueColor screen the server reads the canvas itself (MIT-SHM), a moment later;
// otherwise the canvas is first copied into an image of the screen's format. Either way a
// frame may show drawing done meanwhile, which the next presentation settles.
//
// Geometry: the canvas is always WindowWidthSource × WindowHeightSource (crtx × crty). The
// window covers the screen (FullScreen) when WindowWidth ≥ ScreenWidth − 7 or
// WindowHeight ≥ ScreenHeight − 19, else it keeps its size and is centred.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int WINDOW_NAME_SIZE = 15;       // WindowName
constexpr int WINDOW_TITLE_SIZE = 80;      // WINDOWNAME
constexpr int DESIGN_WINDOW_WIDTH = 1024;  // built-in window size before the command line
constexpr int DESIGN_WINDOW_HEIGHT = 600;
constexpr int WINDOW_BORDER = 5;    // border width of the window
constexpr int LEFT_PTR_SHAPE = 68;  // cursor-font shape of the standard arrow

extern int XWIN;                                    // X11 presentation in use
extern int WindowWidth, WindowHeight;               // requested window size; screen size when full
extern int WindowWidthSource, WindowHeightSource;   // design size: becomes crtx × crty
extern std::atomic<int> ScreenWidth, ScreenHeight;  // physical screen size
extern std::atomic<int> FullScreen;                 // 1 when the window covers the screen
extern float ScalaX, ScalaY;                        // canvas-to-window scale (1.0)
extern std::atomic<int> view_cursor;                // show the arrow pointer in the window
extern char WindowName[WINDOW_NAME_SIZE];           // default title "Quesmar.64.App"
extern char WINDOWNAME[WINDOW_TITLE_SIZE];          // title from the command line, when not empty
extern std::atomic<int> t_fullscreen;               // µs of the last canvas conversion
extern std::atomic<int> t_fullscreen2;              // µs of the last whole presentation
extern void* vnc_framebuffer;                       // zero-filled, screensizebytes; unused

// Framework start-up, run and shutdown; returns when the program is over (or at once when
// no display could be opened).
void StartWindow();
// Opens the display and creates, decorates and maps the window; the window id, 0 on failure.
// A second call returns the existing window.
unsigned long Create_Window();
// Screen geometry, framebuffer mapping, canvas allocation and crt_init; the mapping or null.
void* fb_create();
void fb_save();          // framebuffer contents → canvas
void full_screen();      // no decorations; at (0, 0) when FullScreen
void fb_refresh();       // presents the canvas
void _refresh_();        // fb_refresh
void _refresh_timer_();  // timer callback: fb_refresh
void Destroy_Window();   // timers off, unmap, window and display closed
// Gives the window the cursor-font pointer `shape` (when view_cursor is set and a window
// exists); the on-screen keyboard restores the arrow (LEFT_PTR_SHAPE) with it.
void set_window_pointer(int shape);
// The notice fb_close shows for a fault or termination code: its box centred on the window,
// the text, a presentation and a 1 s wait. StartWindow installs it as fb_close_notice_hook.
void draw_fb_close_notice(int type, const char* notice);
// The box StartWindow shows when winmain returns ("task terminated\nby operator"), centred
// on the canvas; drawn only (no presentation, no wait).
void draw_end_notice();

// The application body, called once by StartWindow on the main thread.
int winmain();
