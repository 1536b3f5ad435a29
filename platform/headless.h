// headless.h — the display back end without X (library platform_headless).
//
// The same calls as display.h: Create_Window "opens" a window of the requested geometry on a
// screen of headless_screen_width × headless_screen_height, fb_refresh copies the canvas into
// the presented frame and counts it, ProcessTask idles until the window is destroyed. Input is
// injected with the handlers of input.h (or by writing the input variables).
//
//   headless_set_screen(1920, 1080);
//   Create_Window();
//   v_cls(); fb_refresh();
//   EXPECT_EQ(headless_frames(), 1);
//   EXPECT_EQ(headless_frame()[0], Canvas[0]);
//   input_button_press(100, 50); ...
#pragma once

#include <cstdint>

struct headless_window {
    int created;        // 1 while the window exists
    int x, y;           // position
    int width, height;  // size
    int decorated;      // 0 after full_screen()
    char title[80];
};

void headless_set_screen(int w, int h);
long headless_frames();            // frames presented so far
const uint32_t* headless_frame();  // the last presented crtx × crty pixels, or null
headless_window headless_window_state();
// As if the window had been destroyed from outside: what the X11 event thread would do.
void headless_destroy_from_outside();
